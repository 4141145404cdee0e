/*
 * Finds which local user is at the other end of a loopback TCP connection, and names the user this
 * process runs as. The socket's two addresses are turned into the text form the kernel uses in its
 * /proc/net tables, and the row that matches both yields the owner's uid. A result without a value
 * means that no owner could be determined, so callers must handle that case.
 */
#include "server/PeerUser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace rowfeed::server {
namespace {

// The address stays in network byte order and the port is in host order. IPv4 uses only the first
// four bytes of addr.
struct Endpoint {
    bool v6 = false;
    unsigned char addr[16]{};
    std::uint16_t port = 0;
};

std::optional<Endpoint> endpoint_of(const sockaddr_storage& ss) {
    Endpoint e;
    if (ss.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
        std::memcpy(e.addr, &a.sin_addr, 4);
        e.port = ntohs(a.sin_port);
        return e;
    }
    if (ss.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
        e.v6 = true;
        std::memcpy(e.addr, &a.sin6_addr, 16);
        e.port = ntohs(a.sin6_port);
        return e;
    }
    return std::nullopt;
}

bool is_v4_mapped(const Endpoint& e) {
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return e.v6 && std::memcmp(e.addr, prefix, 12) == 0;
}

Endpoint as_v4(const Endpoint& e) {
    Endpoint v4;
    std::memcpy(v4.addr, e.addr + 12, 4);
    v4.port = e.port;
    return v4;
}

bool is_loopback(const Endpoint& e) {
    if (!e.v6)
        return e.addr[0] == 127;
    if (is_v4_mapped(e))
        return e.addr[12] == 127;
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(e.addr, one, 16) == 0;
}

// The kernel prints each 32-bit word of the address as a native-endian number in hex,
// then the port in hex.
std::string table_form(const Endpoint& e) {
    std::string out;
    int words = e.v6 ? 4 : 1;
    char buf[16];
    for (int w = 0; w < words; ++w) {
        std::uint32_t word;
        std::memcpy(&word, e.addr + 4 * w, 4);
        std::snprintf(buf, sizeof buf, "%08X", word);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, ":%04X", e.port);
    return out + buf;
}

// A file that cannot be opened gives an empty string, which the table search treats as having no
// rows.
std::string read_file(const char* path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Both arguments must be in table_form's format and are seen from the side of the socket sought:
// local is that socket's own address.
std::optional<uid_t> find_socket_owner(const std::string& table, const std::string& local,
                                       const std::string& remote) {
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);                  // the column titles
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string slot, l, r, state, queues, timer, retransmits;
        long uid = -1;
        // The uid is the eighth column. Rows too short to reach it are skipped.
        if (!(f >> slot >> l >> r >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (l == local && r == remote && uid >= 0)
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> loopback_peer_uid(int fd) {
    sockaddr_storage mine{}, theirs{};
    socklen_t n1 = sizeof mine, n2 = sizeof theirs;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &n1) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &n2) != 0)
        return std::nullopt;
    auto server = endpoint_of(mine);
    auto peer = endpoint_of(theirs);
    // A peer on another machine has no socket in this kernel's tables, so the search is limited to
    // loopback.
    if (!server || !peer || !is_loopback(*peer))
        return std::nullopt;
    // A client reaching a dual-stack socket over IPv4 shows as a mapped address here but
    // is listed in the IPv4 table.
    if (is_v4_mapped(*peer) && is_v4_mapped(*server)) {
        // Without a match here the search goes on in the IPv6 table, where a client that itself
        // uses an IPv6 socket is listed with mapped addresses.
        if (auto uid = find_socket_owner(read_file("/proc/net/tcp"), table_form(as_v4(*peer)),
                                         table_form(as_v4(*server))))
            return uid;
    }
    const char* table = peer->v6 ? "/proc/net/tcp6" : "/proc/net/tcp";
    // The peer goes first because the row wanted is the client's; the reverse order would find the
    // server's own socket.
    return find_socket_owner(read_file(table), table_form(*peer), table_form(*server));
}

std::string current_user_name() {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // The call can succeed and still find no entry, hence the second test. The name points into
    // buf, so it is copied into the result before buf is freed.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found)
        return found->pw_name;
    return "uid" + std::to_string(geteuid());
}

}  // namespace rowfeed::server

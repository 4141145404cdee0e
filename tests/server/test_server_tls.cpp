// Encryption over the real wire: FreeTDS's three encryption settings against a server that
// offers TLS, seen through a loopback proxy that records what the client sends, and the
// server's refusals (a clear login where encryption is required, a key others may read).
#include "server/protocol/Packet.h"
#include "tests/server/DbLib.h"
#include "tests/server/TdsClient.h"
#include "tests/server/TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

namespace rowfeed::server::test {
namespace {

int listen_loopback(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("cannot listen");
    port = ntohs(a.sin_port);
    return fd;
}

int connect_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("cannot connect");
    return fd;
}

// Forwards one connection to the server and keeps every byte the client sent.
class RecordingProxy {
public:
    explicit RecordingProxy(std::uint16_t server_port) : server_port_(server_port) {
        listen_fd_ = listen_loopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    ~RecordingProxy() {
        stop_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
        ::close(listen_fd_);
    }
    std::uint16_t port() const { return port_; }
    std::string sent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

private:
    void run() {
        int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        int server = connect_loopback(server_port_);
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buf[16384];
        while (!stop_) {
            if (::poll(fds, 2, 100) <= 0)
                continue;
            bool done = false;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    done = true;
                    break;
                }
                if (i == 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    sent_.append(buf, static_cast<std::size_t>(n));
                }
                ::send(fds[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            }
            if (done)
                break;
        }
        ::close(client);
        ::close(server);
    }

    std::uint16_t server_port_;
    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string sent_;
};

std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// LOGIN7 hides the password by swapping each byte's halves and XOR-ing it with 0xA5: a
// reversible scramble, so finding that form on the wire means the password was readable.
std::string scrambled(const std::string& ascii) {
    std::string out;
    for (unsigned char c : utf16(ascii))
        out += static_cast<char>((((c & 0x0F) << 4) | (c >> 4)) ^ 0xA5);
    return out;
}

// FreeTDS takes its encryption setting from its configuration file; a [global] one applies
// to the host:port names the tests use.
class FreeTdsEncryption {
public:
    explicit FreeTdsEncryption(const std::string& level, const std::filesystem::path& dir) {
        path_ = dir / "freetds.conf";
        std::ofstream(path_) << "[global]\n    encryption = " << level << "\n";
        ::setenv("FREETDSCONF", path_.c_str(), 1);
    }
    ~FreeTdsEncryption() { ::unsetenv("FREETDSCONF"); }

private:
    std::filesystem::path path_;
};

struct EncryptionCase {
    const char* level;
    bool password_visible;
    bool query_visible;
};

TEST(ServerTls, FreeTdsEncryptionSettingsDecideWhatTravelsInClear) {
    const EncryptionCase cases[] = {
        {"off", true, true},        // no TLS at all: the proxy reads everything
        {"request", false, true},   // the login alone is encrypted, as SQL Server does it
        {"require", false, false},  // the whole session is encrypted
    };
    TestServer server(false, [](ServerOptions& o) { o.tls = true; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        FreeTdsEncryption setting(c.level, server.dir);
        RecordingProxy proxy(server.port());
        DBPROCESS* db = db_open(proxy.port(), "sa", server.password);
        ASSERT_NE(db, nullptr);
        const std::string query = "SELECT 'marker-' + 'text' AS seen";
        auto results = db_results(db, query);
        dbclose(db);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], (Rows{{"marker-text"}}));
        const std::string wire = proxy.sent();
        EXPECT_EQ(wire.find(scrambled(server.password)) != std::string::npos, c.password_visible);
        EXPECT_EQ(wire.find(utf16(server.password)), std::string::npos);
        EXPECT_EQ(wire.find(utf16("marker-")) != std::string::npos, c.query_visible);
    }
}

TEST(ServerTls, RequiredTlsRefusesAClearLoginAndServesFreeTdsEncrypted) {
    TestServer server(false, [](ServerOptions& o) { o.tls_required = true; });
    {
        // A client that says it cannot encrypt and logs in anyway is told why it is refused.
        std::string prelogin = recorded_prelogin();
        prelogin[32] = 2;  // the encryption option's value: not supported
        RawConnection raw(server.port());
        raw.send(frame(protocol::PacketType::PreLogin, prelogin));
        raw.receive();
        LoginRequest login;
        login.password = server.password;
        raw.send(frame(protocol::PacketType::Login7, login7_payload(login)));
        const std::string answer = raw.receive();
        Response r = read_tokens(answer);
        EXPECT_FALSE(r.login_ack);
        EXPECT_EQ(r.errors, std::vector<std::int32_t>{18456});
        EXPECT_NE(answer.find(utf16("requires encryption")), std::string::npos);
        EXPECT_TRUE(raw.closed_by_server());
    }
    // FreeTDS told that encryption is required encrypts even when set to off.
    FreeTdsEncryption setting("off", server.dir);
    RecordingProxy proxy(server.port());
    DBPROCESS* db = db_open(proxy.port(), "sa", server.password);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_results(db, "SELECT 'marker-' + 'x'")[0], (Rows{{"marker-x"}}));
    dbclose(db);
    EXPECT_EQ(proxy.sent().find(utf16("marker-")), std::string::npos);
}

TEST(ServerTls, ABrokenHandshakeClosesOnlyItsConnection) {
    TestServer server(false, [](ServerOptions& o) { o.tls = true; });
    // Whole records the handshake cannot take: text, an empty ClientHello, data before it.
    using namespace std::string_literals;
    const std::string flights[] = {
        "\x16\x03\x01\x00\x05" "hello"s,
        "\x16\x03\x03\x00\x04\x01\x00\x00\x00"s,
        "\x17\x03\x03\x00\x02" "ab"s,
    };
    for (const std::string& flight : flights) {
        SCOPED_TRACE(flight.size());
        RawConnection raw(server.port());
        raw.send(frame(protocol::PacketType::PreLogin, recorded_prelogin()));
        raw.receive();
        raw.send(frame(protocol::PacketType::PreLogin, flight));
        EXPECT_TRUE(raw.closed_by_server());
    }
    FreeTdsEncryption setting("require", server.dir);
    DBPROCESS* db = db_open(server.port(), "sa", server.password);
    ASSERT_NE(db, nullptr);
    dbclose(db);
}

TEST(ServerTls, SelfSignedPairIsPrivateAndKeptAcrossStarts) {
    std::string first_cert;
    std::filesystem::path dir;
    {
        TestServer server(false, [](ServerOptions& o) { o.tls = true; });
        struct stat st{};
        ASSERT_EQ(::stat((server.dir / "tls-key.pem").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream in(server.dir / "tls-cert.pem");
        first_cert.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(first_cert.find("BEGIN CERTIFICATE"), std::string::npos);
        // The same directory started again presents the same certificate.
        dir = server.dir;
        server.server.reset();
        ServerOptions again;
        again.data_dir = dir;
        again.logins = {{"sa", server.password}};
        again.tls = true;
        Server restarted(again);
        std::ifstream in2(dir / "tls-cert.pem");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in2), {}), first_cert);
    }
}

TEST(ServerTls, KeyReadableByOthersOrMissingItsPairIsRefused) {
    TestServer plain;
    const auto files_dir = plain.dir / "given";
    std::filesystem::create_directory(files_dir);
    {
        TestServer maker(false, [&](ServerOptions& o) { o.data_dir = files_dir; o.tls = true; });
    }
    ::chmod((files_dir / "tls-key.pem").c_str(), 0644);
    struct Case {
        const char* what;
        std::filesystem::path cert, key;
        const char* says;
    };
    const Case cases[] = {
        {"key readable by others", files_dir / "tls-cert.pem", files_dir / "tls-key.pem", "chmod 600"},
        {"certificate without key", files_dir / "tls-cert.pem", "", "needs its key"},
        {"missing key", files_dir / "tls-cert.pem", files_dir / "none.pem", "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerOptions o;
        o.data_dir = plain.dir;
        o.logins = {{"sa", "x"}};
        o.tls_cert = c.cert;
        o.tls_key = c.key;
        try {
            Server s(o);
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace rowfeed::server::test

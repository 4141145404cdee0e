// Starting the local server inside the process, once per data directory.
#include "dblib/embedded_server.h"

#include "dblib/options.h"

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#ifdef ROWFEED_DBLIB_EMBEDDED
#include "server/Server.h"
#endif

namespace rowfeed::dblib {

namespace {

constexpr const char* embedded_login = "rowfeed_embedded";

std::string hex_secret() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop runs
    // until all 32 are filled; they become 64 hex digits.
    while (filled < sizeof bytes) {
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("no random secret: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string secret;
    for (unsigned char b : bytes) {
        secret += digits[b >> 4];
        secret += digits[b & 15];
    }
    return secret;
}

// Creates each missing component private to the user, then insists that the directory is
// a directory of the process's own user.
void prepare_directory(const std::filesystem::path& dir) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        // EEXIST also covers an existing component that is a plain file; the next mkdir or the
        // stat below then fails.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + partial.string() + ": " +
                                     std::strerror(errno));
    }
    struct stat info {};
    // stat follows symbolic links, so the type and owner checked are those of the link's target.
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error(dir.string() + " is not a directory");
    if (info.st_uid != ::geteuid())
        throw std::runtime_error(dir.string() + " belongs to another user");
}

std::string home_directory() {
    // An empty HOME counts as unset, and the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    throw std::runtime_error("no home directory for the embedded server's data");
}

#ifdef ROWFEED_DBLIB_EMBEDDED
struct Running {
    std::unique_ptr<server::Server> server;
    EmbeddedEndpoint endpoint;
};

// Guards the map below and is held through a whole start, so that two threads asking for one
// directory get one server.
std::mutex servers_lock;

// Entries are never removed: a server, once started, stays in the map until the process's static
// objects are destroyed.
std::map<std::filesystem::path, Running>& servers() {
    static std::map<std::filesystem::path, Running> running;
    return running;
}
#endif

}  // namespace

std::filesystem::path default_data_dir() {
    // A relative or empty XDG_DATA_HOME is ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::filesystem::path(data) / "rowfeed";
    return std::filesystem::path(home_directory()) / ".local" / "share" / "rowfeed";
}

EmbeddedEndpoint embedded_server(const std::filesystem::path& data_dir) {
    // The absolute, normalized path is the map's key: /a/./b and /a/c/../b both become /a/b and
    // share a server. A relative path depends on the current directory at the time of the call.
    const std::filesystem::path dir =
        std::filesystem::absolute(data_dir.empty() ? default_data_dir() : data_dir)
            .lexically_normal();
#ifdef ROWFEED_DBLIB_EMBEDDED
    std::lock_guard guard(servers_lock);
    auto& running = servers();
    // A running server's endpoint is returned with the password made at its start, so later
    // connections log in with the same one.
    if (const auto it = running.find(dir); it != running.end())
        return it->second.endpoint;
    prepare_directory(dir);
    Running started;
    started.endpoint.login = embedded_login;
    started.endpoint.password = hex_secret();
    server::ServerOptions options;
    options.listen_address = "127.0.0.1";
    // Port 0 lets the system pick a free port; the real one is read back once the server exists.
    options.port = 0;
    options.data_dir = dir;
    options.logins.push_back({started.endpoint.login, started.endpoint.password});
    options.trusted_same_user = false;  // only this process, through the secret
    const auto encryption = embedded_encryption(std::getenv("ROWFEED_ENCRYPTION"));
    // TLS is on for every setting but off, and mandatory only for require.
    options.tls = encryption != EmbeddedEncryption::off;
    options.tls_required = encryption == EmbeddedEncryption::require;
    started.server = std::make_unique<server::Server>(std::move(options));
    started.endpoint.address =
        started.server->address() + ":" + std::to_string(started.server->port());
    // The entry is added only after everything above has succeeded, so a failed start leaves no
    // trace in the map and the next call tries again with a new secret.
    return running.emplace(dir, std::move(started)).first->second.endpoint;
#else
    (void)prepare_directory;
    (void)hex_secret;
    // dbopen catches this and passes the text on to the client error handler.
    throw std::runtime_error("the local server is not built into this library (" +
                             dir.string() + ")");
#endif
}

}  // namespace rowfeed::dblib

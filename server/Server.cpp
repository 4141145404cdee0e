// The listener: accepts connections and gives each its own thread, Connection and Session.
// A stop closes the listener, shuts every connection's socket (which ends its reads and any
// running request at its next cancellation check) and joins them all.
//
// What the machine or the operator limits is refused one connection at a time, and the
// server goes on: past max_connections a client is answered 17809 at its login; when no
// thread can be started, or no descriptor is left, the new connection is closed at once and
// standard error says why.
#include "server/Server.h"

#include "server/protocol/TlsContext.h"

#include "server/PeerUser.h"
#include "server/SocketTransport.h"
#include "server/protocol/Connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <list>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace rowfeed::server {
namespace {

// Connections being refused at once; past this a refused client is closed without a word.
constexpr std::size_t max_refusals = 16;
// How long a refused client has to send the login it is refused at.
constexpr std::chrono::seconds refusal_timeout{5};
// The pause of the accept loop while no descriptor is left.
constexpr int descriptor_backoff_ms = 100;

void warn(const std::string& what) { std::cerr << "rowfeed server: " << what << std::endl; }

Message too_many_connections(std::size_t limit) {
    Message m;
    m.number = 17809;
    m.severity = 20;
    m.text = "Could not connect because the maximum number of '" + std::to_string(limit) +
             "' user connections has already been reached. The system administrator can use "
             "sp_configure to increase the maximum value. The connection has been closed.";
    return m;
}

// Probes a quiet connection after 30 s, then every second, so a client that vanished
// without closing gives up its session and its locks within about 40 s.
void keep_alive(int fd) {
    int one = 1, idle = 30, interval = 1, probes = 10;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// Users' data lives here: a directory the server makes is its owner's alone, whatever the
// umask. One that already exists is left as its owner set it.
void make_data_directory(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::exists(dir, ec))
        return;
    if (dir.has_parent_path())
        std::filesystem::create_directories(dir.parent_path(), ec);
    if (mkdir(dir.c_str(), 0700) == 0)
        chmod(dir.c_str(), 0700);
}

std::runtime_error system_error(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

bool is_loopback_address(const sockaddr* sa) {
    if (sa->sa_family == AF_INET) {
        auto a = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
        return (a >> 24) == 127;
    }
    if (sa->sa_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&a) ||
               (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
    }
    return false;
}

void check_options(const ServerOptions& o) {
    if (o.logins.empty())
        throw std::runtime_error("no login configured");
    for (const auto& l : o.logins) {
        if (l.name.empty())
            throw std::runtime_error("a login has no name");
        if (l.password.empty())
            throw std::runtime_error("login '" + l.name + "' has no password");
    }
    if (o.data_dir.empty())
        throw std::runtime_error("no data directory");
    if (o.max_connections == 0)
        throw std::runtime_error("the connection limit must be at least 1");
    if (o.login_timeout.count() <= 0)
        throw std::runtime_error("the login time-out must be positive");
}

int open_listener(const ServerOptions& o) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    std::string port = std::to_string(o.port);
    if (int rc = getaddrinfo(o.listen_address.c_str(), port.c_str(), &hints, &found); rc != 0)
        throw std::runtime_error("cannot resolve listen address '" + o.listen_address +
                                 "': " + gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
    if (!is_loopback_address(found->ai_addr) && !o.allow_remote)
        throw std::runtime_error("listen address '" + o.listen_address +
                                 "' is not loopback; remote listening must be allowed explicitly");
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw system_error("socket");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 128) != 0) {
        auto e = system_error("cannot listen on " + o.listen_address + ":" + port);
        close(fd);
        throw e;
    }
    return fd;
}

std::uint16_t bound_port(int fd) {
    sockaddr_storage ss{};
    socklen_t n = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &n);
    if (ss.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6&>(ss).sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in&>(ss).sin_port);
}

}  // namespace

struct Server::Impl {
    struct Live {
        int fd = -1;
        bool refusing = false;                  // answered 17809 at its login
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    ServerOptions options;
    protocol::ConnectionConfig config;
    int listen_fd = -1;
    int wake_fd = -1;
    // Kept open to be given up when descriptors run out, so the waiting client can still be
    // accepted and closed rather than left to time out.
    int spare_fd = -1;
    bool out_of_descriptors = false;
    std::uint16_t port = 0;
    std::thread acceptor;
    std::mutex mutex;
    std::list<std::unique_ptr<Live>> live;
    std::atomic<bool> stopping{false};
    std::uint16_t next_spid = 51;

    void accept_loop() {
        while (!stopping) {
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
            int r = poll(fds, 2, 1000);
            reap();
            if (r <= 0 || stopping)
                continue;
            if (!(fds[0].revents & POLLIN))
                continue;
            int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                out_of_descriptors = false;
                start(fd);
            } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                refuse_without_descriptors(errno);
            }
        }
    }

    // The listener stays readable while accept fails, so trying again at once would spin.
    void refuse_without_descriptors(int error) {
        if (!out_of_descriptors)
            warn(std::string("cannot accept a connection: ") + std::strerror(error) +
                 "; new connections are closed until descriptors are free again");
        out_of_descriptors = true;
        if (spare_fd >= 0) {
            close(spare_fd);
            spare_fd = -1;
            int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                close(fd);
            spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        pollfd wake{wake_fd, POLLIN, 0};
        poll(&wake, 1, descriptor_backoff_ms);
    }

    void start(int fd) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        keep_alive(fd);
        std::lock_guard lock(mutex);
        std::size_t sessions = 0, refusals = 0;
        for (const auto& l : live)
            ++(l->refusing ? refusals : sessions);
        const bool refuse = sessions >= options.max_connections;
        if (refuse && refusals >= max_refusals) {
            close(fd);
            return;
        }
        auto slot = std::make_unique<Live>();
        slot->fd = fd;
        slot->refusing = refuse;
        Live* s = slot.get();
        std::uint16_t spid = next_spid++;
        if (next_spid == 0)
            next_spid = 51;
        try {
            slot->thread = std::thread([this, s, spid] { serve(*s, spid); });
        } catch (const std::system_error& e) {
            warn(std::string("cannot start a thread for a new connection: ") + e.what() +
                 "; it is closed");
            close(fd);
            return;
        }
        live.push_back(std::move(slot));
    }

    void serve(Live& slot, std::uint16_t spid) {
        protocol::ConnectionConfig mine = config;
        int fd = slot.fd;
        mine.peer_is_same_user = [fd] {
            auto uid = loopback_peer_uid(fd);
            return uid && *uid == geteuid();
        };
        if (slot.refusing)
            mine.refusal = too_many_connections(options.max_connections);
        try {
            SocketTransport transport(fd, slot.refusing ? refusal_timeout : options.login_timeout);
            protocol::Connection(transport, mine, spid).run();
        } catch (const std::exception&) {
        }
        // The descriptor stays open until the thread is joined, so stop() never shuts a
        // number that was already reused.
        shutdown(fd, SHUT_RDWR);
        slot.finished = true;
    }

    void reap() {
        std::list<std::unique_ptr<Live>> done;
        {
            std::lock_guard lock(mutex);
            for (auto it = live.begin(); it != live.end();) {
                if ((*it)->finished) {
                    done.push_back(std::move(*it));
                    it = live.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& s : done) {
            s->thread.join();
            close(s->fd);
        }
        // A session's memory is spread over the allocator's arenas; without a trim it stays
        // with the process long after the session is gone.
        if (!done.empty())
            malloc_trim(0);
    }

    void stop() {
        if (stopping.exchange(true))
            return;
        std::uint64_t one = 1;
        [[maybe_unused]] auto w = write(wake_fd, &one, sizeof one);
        if (acceptor.joinable())
            acceptor.join();
        close(listen_fd);
        std::list<std::unique_ptr<Live>> all;
        {
            std::lock_guard lock(mutex);
            all.swap(live);
        }
        for (auto& s : all)
            shutdown(s->fd, SHUT_RDWR);
        for (auto& s : all) {
            s->thread.join();
            close(s->fd);
        }
        close(wake_fd);
        if (spare_fd >= 0)
            close(spare_fd);
    }
};

namespace {

std::shared_ptr<const protocol::TlsContext> tls_context(const ServerOptions& options) {
    if (options.tls_cert.empty() != options.tls_key.empty())
        throw std::runtime_error("a TLS certificate needs its key, and a key its certificate");
    if (!options.tls && !options.tls_required && options.tls_cert.empty())
        return nullptr;
    if (!options.tls_cert.empty())
        return protocol::TlsContext::load(options.tls_cert, options.tls_key);
    const auto files = protocol::self_signed_files(options.data_dir);
    return protocol::TlsContext::load(files.cert, files.key);
}

}  // namespace

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
    check_options(options);
    make_data_directory(options.data_dir);
    if (!std::filesystem::is_directory(options.data_dir))
        throw std::runtime_error("data directory " + options.data_dir.string() + " is not usable");
    impl_->config.tls = tls_context(options);
    impl_->config.tls_required = options.tls_required;
    impl_->listen_fd = open_listener(options);
    impl_->port = bound_port(impl_->listen_fd);
    impl_->wake_fd = eventfd(0, EFD_CLOEXEC);
    impl_->spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (impl_->wake_fd < 0) {
        close(impl_->listen_fd);
        throw system_error("eventfd");
    }
    impl_->config.data_dir = options.data_dir;
    impl_->config.logins = options.logins;
    impl_->config.trusted_same_user = options.trusted_same_user;
    impl_->config.os_user = current_user_name();
    impl_->options = std::move(options);
    impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return impl_->port; }
const std::string& Server::address() const { return impl_->options.listen_address; }
void Server::stop() { impl_->stop(); }

}  // namespace rowfeed::server

/*
 * Runs a small TDS server on the loopback interface for tests. The constructor binds a socket and
 * starts the accept thread; each accepted socket gets a thread running a protocol Connection,
 * whose session passes batches and RPCs to the test's functions. All sessions share one Script, so
 * those functions may run on several threads at once. The destructor ends accepting first and the
 * connections after that.
 */
#include "tests/server/ScriptedServer.h"

#include "server/SocketTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace rowfeed::server::test {
namespace {

class ScriptedSession : public protocol::SessionHandler {
public:
    explicit ScriptedSession(const Script& script) : script_(script) {}
    bool use_database(const std::string& name, ResultSink& sink) override {
        sink.database_changed("", name);
        return true;
    }
    void execute_batch(std::string_view sql, ResultSink& sink) override {
        // A function the test left unset writes nothing to the sink.
        if (script_.batch)
            script_.batch(sql, sink);
    }
    void execute_rpc(RpcRequest request, ResultSink& sink) override {
        if (script_.rpc)
            script_.rpc(request, sink);
    }

private:
    // A reference into the ScriptedServer, which joins its connection threads before its members
    // go away.
    const Script& script_;
};

}  // namespace

ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
    config_.data_dir = std::filesystem::temp_directory_path();
    config_.logins = {{"sa", password}};
    config_.make_session = [this](const std::filesystem::path&, const std::string&) {
        return std::make_unique<ScriptedSession>(script_);
    };
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listen_fd_, 16) != 0)
        throw std::runtime_error("cannot listen");
    // Port 0 was bound, so the system picked a free one; it has to be asked for here.
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

void ScriptedServer::accept_loop() {
    while (!stopping_) {
        // The 50 ms limit lets the loop notice stopping_ even when no client connects.
        pollfd p{listen_fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back(fd, std::thread([this, fd] {
            SocketTransport transport(fd);
            protocol::Connection(transport, config_, 60).run();
            // Shut down but not closed: the destructor still uses this descriptor number, and
            // closing it here could let the system give it to another socket.
            shutdown(fd, SHUT_RDWR);
        }));
    }
}

ScriptedServer::~ScriptedServer() {
    stopping_ = true;
    // Once the acceptor has ended, connections_ no longer grows and can be walked without the
    // lock.
    acceptor_.join();
    close(listen_fd_);
    for (auto& [fd, thread] : connections_) {
        shutdown(fd, SHUT_RDWR);
        thread.join();
        close(fd);
    }
}

}  // namespace rowfeed::server::test

// A TDS server whose sessions are scripted by the test instead of run by the engine: the
// real listener-side wire (Connection, ResultWriter, tokens) behind a SessionHandler that
// calls the test's functions. It shows exactly what DB-Library makes of each token.
#pragma once

#include "server/protocol/Connection.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace rowfeed::server::test {

struct Script {
    std::function<void(std::string_view sql, ResultSink& sink)> batch;
    std::function<void(const RpcRequest& request, ResultSink& sink)> rpc;
};

class ScriptedServer {
public:
    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    std::uint16_t port() const { return port_; }
    const std::string password = "scripted-pw";

private:
    void accept_loop();

    Script script_;
    protocol::ConnectionConfig config_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::list<std::pair<int, std::thread>> connections_;
    std::thread acceptor_;
};

}  // namespace rowfeed::server::test

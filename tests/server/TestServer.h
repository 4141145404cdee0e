// An in-process local server on an ephemeral loopback port over a fresh data directory,
// with one login whose password is made up per run.
#pragma once

#include "server/Server.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace rowfeed::server::test {

struct TestServer {
    std::filesystem::path dir;
    std::string password;
    std::unique_ptr<Server> server;

    explicit TestServer(bool trusted_same_user = true, const std::function<void(ServerOptions&)>& adjust = {}) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-server-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        password = "pw-" + std::to_string(std::random_device{}());
        ServerOptions o;
        o.data_dir = dir;
        o.logins = {{"sa", password}};
        o.trusted_same_user = trusted_same_user;
        if (adjust)
            adjust(o);
        server = std::make_unique<Server>(o);
    }
    ~TestServer() {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::uint16_t port() const { return server->port(); }
};

}  // namespace rowfeed::server::test

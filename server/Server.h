// The local server: a TDS 7.4 listener whose sessions run the SQL Server dialect on SQLite.
// It is the embedded default behind ServerName "local" and the peer of every integration
// test; rowfeed-server wraps the same class as a program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rowfeed::server {

struct Login {
    std::string name;
    std::string password;
};

struct ServerOptions {
    std::string listen_address = "127.0.0.1";
    std::uint16_t port = 0;                     // 0 picks a free port
    std::filesystem::path data_dir;             // one SQLite file per database
    std::vector<Login> logins;                  // never empty: there is no built-in login
    bool allow_remote = false;                  // required for a non-loopback listen address
    bool trusted_same_user = true;              // accept a trusted login from our own OS user
    std::size_t max_connections = 1000;         // sessions at once; more are refused with 17809
    std::chrono::milliseconds login_timeout = std::chrono::seconds(30);    // connect to logged in
    // Encryption is offered only with tls set: with the certificate and key named, or else a
    // self-signed pair kept in the data directory. tls_required refuses clients that do not
    // encrypt the whole session, and implies tls.
    bool tls = false;
    std::filesystem::path tls_cert;
    std::filesystem::path tls_key;
    bool tls_required = false;
};

class Server {
public:
    // Binds, listens and starts accepting; throws std::runtime_error with the reason.
    explicit Server(ServerOptions options);
    ~Server();                                  // stops: closes the listener and every session
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;
    const std::string& address() const;
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rowfeed::server

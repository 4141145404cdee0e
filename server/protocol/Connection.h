// One client connection from PRELOGIN to close: the login handshake with its checks, then
// requests one at a time, each run on the connection's own Session. Whatever the client
// sends, the worst outcome is this connection closing; nothing here is shared with others.
//
// Logins: a configured login is its name (in any case) and its password, compared in constant
// time. A trusted login (the integrated-security flag, an empty user name, or the server's own
// OS user name with an empty password) is accepted only when trusted logins are allowed and the
// client's loopback socket belongs to the OS user the server runs as; it then runs as that user.
// Anything else, a wrong password or another user's socket, is refused with 18456.
#pragma once

#include "server/Server.h"
#include "server/engine/Session.h"
#include "server/protocol/Packet.h"
#include "server/protocol/TlsContext.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server::protocol {

// What a connection runs its requests on: the engine's Session, or a stand-in that
// scripts exact results for tests of the wire.
class SessionHandler {
public:
    virtual ~SessionHandler() = default;
    virtual bool use_database(const std::string& name, ResultSink& sink) = 0;
    virtual void set_client(const std::string& /*host*/, const std::string& /*application*/) {}
    virtual void execute_batch(std::string_view sql, ResultSink& sink) = 0;
    // The request is the handler's own: its values (a large one included) move, not copy.
    virtual void execute_rpc(RpcRequest request, ResultSink& sink) = 0;
    // Open transactions, so the connection can tell the client one began or ended.
    virtual int transaction_count() { return 0; }
    // The session options an ODBC-style login starts with (the ANSI ones on).
    virtual void use_odbc_defaults() {}
};

using SessionFactory = std::function<std::unique_ptr<SessionHandler>(
    const std::filesystem::path& data_dir, const std::string& login)>;

// The engine's Session for every connection.
SessionFactory engine_sessions();

struct ConnectionConfig {
    std::filesystem::path data_dir;
    std::vector<Login> logins;
    bool trusted_same_user = false;
    std::string server_name = "ROWFEED";
    // True when the peer of this connection runs as the server's own OS user.
    std::function<bool()> peer_is_same_user;
    // The OS user a trusted login runs as.
    std::string os_user;
    SessionFactory make_session = engine_sessions();
    // Set when the server cannot take this connection: the login is answered with it.
    std::optional<Message> refusal;
    // The server's certificate; without it encryption is not offered.
    std::shared_ptr<const TlsContext> tls;
    // Refuse clients that do not encrypt the whole session.
    bool tls_required = false;
};

class Connection {
public:
    Connection(Transport& transport, const ConnectionConfig& config, std::uint16_t spid);
    // Serves until the client closes, breaks the protocol, or the transport fails.
    void run();

private:
    struct State;
    Transport& transport_;
    const ConnectionConfig& config_;
    std::uint16_t spid_;
};

// Constant-time comparison, so a wrong password's timing says nothing of where it differs.
bool same_secret(const std::string& a, const std::string& b);

}  // namespace rowfeed::server::protocol

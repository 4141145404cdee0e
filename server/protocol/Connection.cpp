/*
 * Carries one client from its first message to the close of the connection. Connection::run builds
 * a State on the transport, lets the handshake agree on encryption, check the login and open a
 * session, then lets the serve loop pass each message to the function for its type. Those
 * functions share the reader, the result writer, the session, the target of a pending bulk load
 * and the open transaction's descriptor. A refused request is answered and the loop goes on, while
 * a ProtocolError ends the connection after one last error message.
 */
#include "server/protocol/Connection.h"

#include "server/engine/Session.h"
#include "server/protocol/BulkLoad.h"
#include "server/protocol/Login7.h"
#include "server/protocol/Prelogin.h"
#include "server/protocol/Requests.h"
#include "server/protocol/ResultWriter.h"
#include "server/protocol/TlsTransport.h"
#include "server/protocol/Tokens.h"
#include "server/protocol/TransactionManager.h"
#include "server/protocol/Wire.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>

namespace rowfeed::server::protocol {
namespace {

// The oldest version the handshake accepts. Versions are compared as plain integers, which works
// because the leading hex digits hold the version.
constexpr std::uint32_t tds_7_2 = 0x72090002;
constexpr std::int32_t login_failed = 18456;
constexpr std::int32_t protocol_stream_error = 4002;

// Folds case byte by byte, so under the C locale letters outside ASCII match only when written
// alike. The casts matter: tolower on a negative char is undefined.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The writes go through a volatile pointer so the compiler cannot drop them as dead stores before
// the clear. Only this string's buffer is overwritten, so pass the string that holds the secret,
// not a copy.
void wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

Message error_message(std::int32_t number, std::uint8_t severity, std::string text) {
    Message m;
    m.number = number;
    m.severity = severity;
    m.text = std::move(text);
    return m;
}

// A client asking for more than 7.4 is answered 7.4, and one asking for 7.2 gets 7.2. The login
// acknowledgement and the result writer both take their version from here, so they agree.
std::uint32_t answered_version(std::uint32_t requested) {
    return std::min(requested, tds_7_4);
}

class EngineSession : public SessionHandler {
public:
    EngineSession(const std::filesystem::path& dir, const std::string& login)
        : session_(dir, login) {}
    bool use_database(const std::string& name, ResultSink& sink) override {
        return session_.use_database(name, sink);
    }
    void set_client(const std::string& host, const std::string& application) override {
        session_.set_client(host, application);
    }
    void execute_batch(std::string_view sql, ResultSink& sink) override {
        session_.execute_batch(sql, sink);
    }
    void execute_rpc(RpcRequest request, ResultSink& sink) override {
        session_.execute_rpc(std::move(request), sink);
    }
    int transaction_count() override { return session_.transaction_count(); }
    void use_odbc_defaults() override { session_.use_odbc_defaults(); }

private:
    Session session_;
};

// Runs the statements a transaction manager request stands for: their messages reach the
// client, their DONEs do not, since the request is answered with one DONE of its own.
class StatementsOnly final : public ResultSink {
public:
    explicit StatementsOnly(ResultSink& out) : out_(out) {}
    // Stays true once a statement has ended in error, whatever follows. A commit or rollback that
    // should begin a new transaction looks at it first.
    bool failed = false;
    void begin_result(const std::vector<ColumnInfo>&) override {}
    void row(const std::vector<Value>&) override {}
    void end_statement(const StatementEnd& end) override { failed = failed || end.error; }
    void message(const Message& m) override { out_.message(m); }
    void database_changed(const std::string& from, const std::string& to) override {
        out_.database_changed(from, to);
    }
    void return_status(std::int32_t) override {}
    // Passed on so that a cancel from the client can still be seen while these statements run.
    bool cancel_requested() override { return out_.cancel_requested(); }

private:
    ResultSink& out_;
};

}  // namespace

// The lambda captures nothing, so the factory can be copied freely. What the Session constructor
// throws passes through it and is caught in start_session.
SessionFactory engine_sessions() {
    return [](const std::filesystem::path& dir, const std::string& login) {
        return std::make_unique<EngineSession>(dir, login);
    };
}

bool same_secret(const std::string& a, const std::string& b) {
    // Every byte of the longer one is looked at, whatever the lengths.
    std::size_t n = std::max(a.size(), b.size());
    // Unequal lengths count as a difference from the start, because the padding below would hide
    // them: "ab" against "ab" plus a zero byte gives only zero XORs, yet must not match.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // OR keeps a difference once found, so no later byte can cancel it and the loop needs no
        // early exit.
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

// Members are initialized in the order declared, and the reader, writer, watch and results are
// each built from members above them. Keep that order when adding or moving one.
struct Connection::State {
    TlsTransport transport;
    const ConnectionConfig& config;
    MessageReader reader;
    PacketWriter writer;
    AttentionWatch watch;
    ResultWriter results;
    // Null until start_session succeeds. The request functions use it unchecked, which holds
    // because serve runs only after handshake has returned true.
    std::unique_ptr<SessionHandler> session;
    // Named by the last INSERT BULK, for the bulk-load message that follows it.
    std::optional<BulkTarget> bulk_target;
    std::uint64_t transaction = 0;              // descriptor of the open transaction, 0: none
    // Only ever counts up, so a descriptor is not used twice on a connection. If the first
    // transaction had 1 and has ended, the next gets 2, and a late request still naming 1 can be
    // told apart.
    std::uint64_t last_descriptor = 0;

    State(Transport& t, const ConnectionConfig& c, std::uint16_t spid)
        : transport(t), config(c), reader(transport), writer(transport, default_packet_size),
          watch(transport, reader), results(writer, watch, c.server_name) {
        writer.set_spid(spid);
        // Until the login succeeds a message may only be as large as a login needs; start_session
        // raises the limit. A client that has not logged in therefore cannot make the server hold
        // a large message.
        reader.set_max_message_size(max_login_message_size);
    }

    // A protocol failure: tell the client why where possible, then close.
    void fail(const std::string& why) {
        // Called from run's own catch handler, so an exception let out here would leave run. A
        // client that can no longer be reached simply gets no message.
        try {
            results.begin_response();
            results.message(error_message(protocol_stream_error, 20,
                                          "The incoming tabular data stream (TDS) protocol "
                                          "stream is incorrect: " + why + "."));
            results.end_response();
        } catch (const std::exception&) {
        }
    }

    // The text is the same whether the name, the password or the socket's owner was wrong;
    // authenticate does not pass the reason on either.
    void refuse_login(const std::string& user) {
        results.begin_response();
        results.message(error_message(login_failed, 14, "Login failed for user '" + user + "'."));
        results.end_response();
    }

    // A trusted login is one of three forms: the integrated-security flag, no user name, or
    // the server's own OS user name with no password (what a client sends when its library
    // has no integrated login of its own, as peer authentication elsewhere takes it). It is
    // judged by who owns the client's socket, never by what the client says. Configured
    // logins always have a password, so an empty one can never be taken for theirs.
    bool asks_for_trusted_login(const Login7Request& login) const {
        // The OS user's name sent with a password that is not empty gives false here, and is then
        // compared with the configured logins like any other name.
        return login.integrated_security || login.user_name.empty() ||
               (login.password.empty() && !config.os_user.empty() &&
                login.user_name == config.os_user);
    }

    // Returns the name the session is to run as, or nullopt for a refusal. The password is wiped
    // on both paths, so it cannot be read from the login afterwards.
    std::optional<std::string> authenticate(Login7Request& login) {
        if (asks_for_trusted_login(login)) {
            wipe(login.password);
            // The function is tested before it is called, since calling an empty std::function
            // throws. Without one, a trusted login is refused.
            bool ok = config.trusted_same_user && config.peer_is_same_user &&
                      config.peer_is_same_user();
            if (ok)
                return config.os_user;
            return std::nullopt;
        }
        bool ok = false;
        for (const auto& l : config.logins) {
            // Every configured login is compared, so the time taken does not say which
            // name exists.
            bool name_matches = same_name(l.name, login.user_name);
            bool password_matches = same_secret(l.password, login.password);
            // Both comparisons are already done when this line runs, so the short circuit skips no
            // work. With no logins configured, ok stays false.
            ok = ok || (name_matches && password_matches);
        }
        wipe(login.password);
        // The name goes back as the client typed it: a configured "sa" matched by "SA" opens the
        // session as "SA".
        if (ok)
            return login.user_name;
        return std::nullopt;
    }

    // The PRELOGIN answer: what was agreed on encryption.
    Encryption negotiate(const ClientMessage& prelogin) {
        const auto asked = parse_prelogin(prelogin.payload).encryption;
        // The answer depends on what the client asked, on whether there is a certificate, and on
        // whether encryption is required. The handshake steers by this result.
        const Encryption agreed = answer_encryption(asked, config.tls != nullptr, config.tls_required);
        writer.write(build_prelogin_response(agreed));
        writer.end_message();
        return agreed;
    }

    void refuse_clear_login() {
        results.begin_response();
        results.message(error_message(login_failed, 14,
                                      "Login failed: this server requires encryption. Connect "
                                      "with encryption (FreeTDS: encryption = require)."));
        results.end_response();
    }

    // True means a session is open and requests may be served. False means the client has gone or
    // has already been answered, and a ProtocolError leaves the answer to run.
    bool handshake() {
        auto first = reader.read();
        if (!first)
            return false;
        // A client that skips PRELOGIN cannot have agreed on encryption.
        Encryption agreed = Encryption::NotSupported;
        if (first->type == PacketType::PreLogin) {
            agreed = negotiate(*first);
            first = reader.read();
            if (!first)
                return false;
        }
        // The client's next message starts the TLS handshake where encryption was agreed, or
        // where, told that it is required, the client chooses to encrypt rather than give up.
        // One that agreed to encrypt its login and sends it in clear all the same is served
        // in clear: its password is already on the wire, and refusing it protects nothing.
        if (first->type == PacketType::PreLogin && agreed != Encryption::NotSupported) {
            // The message just read already holds the start of the TLS handshake, so it is handed
            // over rather than lost. config.tls is not checked here: answer_encryption must return
            // NotSupported when told there is no certificate.
            transport.handshake(*config.tls, std::move(*first));
            first = reader.read();
            if (!first)
                return false;
        } else if (agreed == Encryption::On) {
            // Full encryption was agreed, so a clear message is a protocol error here, unlike
            // after Off, where the clear login goes on to the checks below.
            throw ProtocolError("expected the TLS handshake");
        }
        if (first->type != PacketType::Login7)
            throw ProtocolError("expected LOGIN7");
        // Off agreed means the login alone travels encrypted; the session goes on in clear.
        if (agreed == Encryption::Off && transport.encrypted())
            transport.end_encryption();
        // Asked only after end_encryption above, so a session that encrypted just its login counts
        // as clear and is refused. It also comes before parsing, so a refused login's password is
        // never decoded.
        if (config.tls_required && !transport.encrypted()) {
            wipe(first->payload);
            refuse_clear_login();
            return false;
        }
        Login7Request login = parse_login7(first->payload);
        // The login holds its own copies of the fields, so the message with the scrambled password
        // can go now.
        wipe(first->payload);
        if (login.tds_version < tds_7_2) {
            wipe(login.password);
            throw ProtocolError("TDS versions before 7.2 are not supported");
        }
        // Comes before authenticate, so a server that cannot take the connection gives the same
        // answer whether or not the credentials are right.
        if (config.refusal) {
            wipe(login.password);
            results.begin_response();
            results.message(*config.refusal);
            results.end_response();
            return false;
        }
        std::string shown_user = login.user_name;
        auto user = authenticate(login);
        if (!user) {
            refuse_login(shown_user);
            return false;
        }
        // The session gets the name authenticate returned, not the one sent: a trusted login with
        // an empty name runs as the OS user.
        return start_session(login, *user);
    }

    // Opens the session, selects the database and sends the whole login answer as one response.
    // The new packet size and message limit take effect only after that response has ended.
    bool start_session(const Login7Request& login, const std::string& user) {
        results.begin_response();
        try {
            session = config.make_session(config.data_dir, user);
        } catch (const std::exception& e) {
            results.message(error_message(4060, 11, std::string("Cannot open a session: ") + e.what()));
            refuse_login(user);
            return false;
        }
        session->set_client(login.host_name, login.app_name);
        if (login.odbc)
            session->use_odbc_defaults();
        std::string database = login.database.empty() ? "master" : login.database;
        // use_database is given the same results, so whatever it reports reaches the client ahead
        // of the login failure.
        if (!session->use_database(database, results)) {
            results.message(error_message(login_failed, 14, "Login failed for user '" + user + "'."));
            results.end_response();
            return false;
        }
        std::string bytes;
        put_collation_change(bytes, utf8_collation);
        put_env_change(bytes, EnvChange::Language, "us_english", "");
        results.token(bytes);
        Message language;
        language.number = 5703;
        language.text = "Changed language setting to us_english.";
        results.message(language);

        // Zero takes the default, and other sizes are pulled into the allowed range: a request
        // below min_packet_size gets min_packet_size.
        std::size_t packet_size = login.packet_size == 0
                                      ? default_packet_size
                                      : std::clamp<std::size_t>(login.packet_size,
                                                                min_packet_size, max_packet_size);
        // The earlier tokens have already been passed on; left in place they would be sent a
        // second time.
        bytes.clear();
        put_login_ack(bytes, answered_version(login.tds_version), "Rowfeed local server");
        // The change names the new size and then the old one, so it must be built while the writer
        // still has its old size.
        put_env_change(bytes, EnvChange::PacketSize, std::to_string(packet_size),
                       std::to_string(writer.packet_size()));
        results.token(bytes);
        results.end_response();
        if (results.stopped())
            return false;
        // The client learns the new size from the response just ended, so that response had to go
        // out in packets of the old size.
        writer.set_packet_size(packet_size);
        results.set_client(ClientKind{answered_version(login.tds_version),
                                      same_name(login.library_name, "DB-Library")});
        reader.set_max_packet_size(packet_size);
        reader.set_max_message_size(max_message_size);
        transport.logged_in();
        return true;
    }

    // Tells the client its transaction began or ended, as the session's count now says.
    void report_transaction(TransactionChange ended = TransactionChange::Committed) {
        // Works from the session's count alone. Going from 1 to 2 for a nested BEGIN leaves it
        // open on both sides of the check, so nothing is sent.
        const bool open = session->transaction_count() > 0;
        if (open == (transaction != 0))
            return;
        std::string bytes;
        if (open) {
            // Incremented before use, so the first descriptor is 1 and 0 stays free to mean that
            // no transaction is open.
            transaction = ++last_descriptor;
            put_transaction_change(bytes, TransactionChange::Begun, transaction);
        } else {
            // The client is told which descriptor ended, so this is written before the descriptor
            // is set to 0.
            put_transaction_change(bytes, ended, transaction);
            transaction = 0;
        }
        results.token(bytes);
    }

    // A request that names a transaction other than the open one is not run: the
    // transaction it belongs to has ended.
    bool in_current_transaction(const std::string& payload) {
        const std::uint64_t descriptor = transaction_descriptor(payload);
        // A request naming no transaction (0) runs even while one is open. The caller must have
        // begun the response already, as a refusal is written into it.
        if (descriptor == 0 || descriptor == transaction)
            return true;
        // Sixteen hex digits and the terminator take 17 of the 24 bytes; descriptor 1 shows as
        // 0000000000000001.
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(descriptor));
        results.message(error_message(3971, 16, std::string("The server failed to resume the "
                                                            "transaction. Desc:") + hex + "."));
        return false;
    }

    void refuse(const RequestRefused& refused) {
        results.message(refused.message());
    }

    void run_batch(ClientMessage& request) {
        std::string sql = parse_sql_batch(request.payload);
        // Decided before begin_response, because start_bulk_load opens a response of its own.
        if (is_insert_bulk(sql)) {
            // Swapping with an empty temporary gives the memory back, which clear() need not do.
            std::string().swap(request.payload);
            return start_bulk_load(sql);
        }
        results.begin_response();
        // Reads the descriptor from the payload, so it must come before the payload is released.
        if (in_current_transaction(request.payload)) {
            // The request's UTF-16 text is four times the size of a large value written in it
            // as a 0x literal; it is not kept while the batch runs.
            std::string().swap(request.payload);
            try {
                session->execute_batch(sql, results);
            } catch (const std::exception& e) {
                results.message(error_message(50000, 16, e.what()));
            }
            // Placed after the catch, so a transaction begun or ended by a batch that then threw
            // is still reported.
            report_transaction();
        }
        results.end_response();
    }

    void start_bulk_load(const std::string& sql) {
        results.begin_response();
        // Dropped before parsing, so a failed INSERT BULK cannot leave an earlier target for the
        // rows that follow.
        bulk_target.reset();
        try {
            Message failure;
            auto target = parse_insert_bulk(sql, failure);
            if (!target)
                report_failure(results, failure);
            else if (check_bulk_target(*target, *session, results)) {
                // Kept only once the table and columns are known to exist. When the check fails it
                // has reported the error itself, so there is no else branch.
                bulk_target = std::move(target);
                results.end_statement(StatementEnd{});
            }
        } catch (const std::exception& e) {
            results.message(error_message(50000, 16, e.what()));
        }
        results.end_response();
    }

    void run_bulk_load(ClientMessage& request) {
        results.begin_response();
        std::optional<BulkTarget> target = std::move(bulk_target);
        // A moved-from optional still counts as holding a value. The reset makes each INSERT BULK
        // good for one message; a second load without a new statement gets error 4804.
        bulk_target.reset();
        try {
            if (target)
                load_bulk_rows(*target, request.payload, *session, results);
            else
                report_failure(results, error_message(4804, 16, "A bulk load must follow an INSERT BULK statement."));
        } catch (const std::exception& e) {
            results.message(error_message(50000, 16, e.what()));
        }
        // Released only after the load, which reads the rows through a view of this string.
        std::string().swap(request.payload);
        // If the load ended the client's open transaction, the client is told it was rolled back.
        report_transaction(TransactionChange::RolledBack);
        results.end_response();
    }

    // One message may carry several calls, which run in order within one response. A call that
    // throws becomes an error message and the next one still runs.
    void run_rpc(ClientMessage& request) {
        std::vector<RpcRequest> calls;
        try {
            // Parsed before the response begins. Only RequestRefused is handled here; a
            // ProtocolError goes up to run and closes the connection.
            calls = parse_rpc(request.payload);
        } catch (const RequestRefused& refused) {
            results.begin_response();
            refuse(refused);
            results.end_response();
            return;
        }
        results.begin_response();
        if (!in_current_transaction(request.payload)) {
            results.end_response();
            return;
        }
        // The values are parsed out; the message they came in is not needed while they run.
        std::string().swap(request.payload);
        for (auto& call : calls) {
            try {
                session->execute_rpc(std::move(call), results);
            } catch (const std::exception& e) {
                results.message(error_message(50000, 16, e.what()));
            }
            // Sent before end_call, so the change of transaction belongs to the call that caused
            // it.
            report_transaction();
            results.end_call();
            // Once the results have stopped, the remaining calls are not run.
            if (results.stopped())
                break;
        }
        results.end_response();
    }

    // The session has no coordinator: its address is empty.
    void answer_dtc_address() {
        ColumnInfo address;
        address.name = "";
        address.type = SqlType::VarBinary;
        address.length = 255;
        results.begin_result({address});
        Value empty;
        // The kind is set with no bytes added, which makes the single value a binary of length
        // zero.
        empty.kind = Value::Kind::Bytes;
        results.row({empty});
        results.end_statement(StatementEnd{true, 1, false, false});
    }

    // Errors go through the sink like the statements' own messages, so the caller still has one
    // response to end.
    void run_statements(const std::string& sql, StatementsOnly& sink) {
        try {
            session->execute_batch(sql, sink);
        } catch (const std::exception& e) {
            sink.message(error_message(50000, 16, e.what()));
        }
    }

    // Turns the request into SQL text run by the session, and reports the outcome by comparing
    // transaction counts as a batch does.
    void run_transaction_request(ClientMessage& request) {
        results.begin_response();
        try {
            const TransactionRequest tm = parse_transaction_request(request.payload);
            if (!in_current_transaction(request.payload))
                return results.end_response();
            StatementsOnly sink(results);
            switch (tm.type) {
            case TransactionRequestType::GetDtcAddress:
                answer_dtc_address();
                break;
            case TransactionRequestType::Propagate:
            case TransactionRequestType::Promote:
                // Only the error is sent: no statement runs, and an open transaction stays as it
                // was.
                results.message(error_message(8501, 16, "MSDTC on server '" + config.server_name +
                                                            "' is unavailable."));
                break;
            case TransactionRequestType::Commit:
            case TransactionRequestType::Rollback: {
                // Ending and beginning run separately so that report_transaction sees the count at
                // zero between them. Run together, the count would be above zero before and after,
                // and the client would hear of neither. As it is, descriptor 1 is reported ended
                // and then 2 begun.
                TransactionRequest ending = tm;
                ending.begin_after = false;
                run_statements(transaction_statements(ending), sink);
                report_transaction(tm.type == TransactionRequestType::Commit
                                       ? TransactionChange::Committed
                                       : TransactionChange::RolledBack);
                // After an error in the commit or rollback no new transaction is begun, since the
                // old one may still be open.
                if (tm.begin_after && !sink.failed) {
                    TransactionRequest begin;
                    begin.type = TransactionRequestType::Begin;
                    begin.isolation = tm.new_isolation;
                    begin.name = tm.new_name;
                    run_statements(transaction_statements(begin), sink);
                    report_transaction();
                }
                break;
            }
            // Types without a case of their own, Begin among them, are a single run of statements.
            default:
                run_statements(transaction_statements(tm), sink);
                report_transaction();
                break;
            }
        } catch (const RequestRefused& refused) {
            refuse(refused);
        }
        results.end_response();
    }

    // Answers a client's cancel with the DONE marked as attention that it waits for. The watch is
    // reset so this cancel does not also stop the next request.
    void acknowledge_attention() {
        results.begin_response();
        watch.reset();
        std::string bytes;
        put_done(bytes, Token::Done, done_status::attention, 0, 0);
        writer.write(bytes);
        writer.end_message();
    }

    // Takes the next message only when the last one is answered, and ends when the reader has no
    // more.
    void serve() {
        while (auto request = reader.read()) {
            switch (request->type) {
            case PacketType::SqlBatch: run_batch(*request); break;
            case PacketType::Rpc: run_rpc(*request); break;
            case PacketType::Attention: acknowledge_attention(); break;
            case PacketType::BulkLoad: run_bulk_load(*request); break;
            case PacketType::TransactionManager: run_transaction_request(*request); break;
            default:
                // A second LOGIN7 or PRELOGIN ends up here too, so a client cannot log in again on
                // an open session.
                throw ProtocolError("unexpected message type");
            }
            if (watch.broken())
                return;
        }
    }
};

// Transport and config are kept by reference and must outlive the connection.
Connection::Connection(Transport& transport, const ConnectionConfig& config, std::uint16_t spid)
    : transport_(transport), config_(config), spid_(spid) {}

void Connection::run() {
    State state(transport_, config_, spid_);
    try {
        if (state.handshake())
            state.serve();
    } catch (const ProtocolError& e) {
        // Only a protocol error is answered, as the client may still be listening.
        state.fail(e.what());
    } catch (const std::exception&) {
        // The transport failed; there is no one left to tell.
    }
}

}  // namespace rowfeed::server::protocol

// A raw TDS client for the local server's tests: builds the messages FreeTDS sends
// (PRELOGIN as recorded from it, LOGIN7 in its layout, batches, RPC calls), frames them in
// packets, and reads back the token stream far enough to see logins, messages and DONEs.
#pragma once

#include "server/protocol/Packet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server::test {

// FreeTDS 1.3's PRELOGIN payload, as it sent it to this server.
std::string recorded_prelogin();

struct LoginRequest {
    std::string user = "sa";
    std::string password;
    std::string database;
    bool integrated = false;
    std::uint32_t packet_size = 4096;
    std::uint32_t tds_version = 0x74000004;
    bool odbc = false;                          // OptionFlags2 fODBC, as ODBC drivers log in
};
std::string login7_payload(const LoginRequest& request);
// The ALL_HEADERS block naming the transaction a request runs in (0: none).
std::string all_headers(std::uint64_t transaction = 0);
std::string sql_batch_payload(std::string_view sql, std::uint64_t transaction = 0);

// An RPC message as FreeTDS writes one: headers, the name, option flags, parameters (each
// given as its TYPE_INFO and value bytes).
struct RpcBuilder {
    std::string body;
    explicit RpcBuilder(std::string_view procedure, std::uint64_t transaction = 0);
    RpcBuilder& param(std::string_view name, std::string_view type_and_value);
};

// One or more packets carrying the payload, each at most packet_size long.
std::string frame(protocol::PacketType type, std::string_view payload,
                  std::size_t packet_size = 4096);

// What a response said, token by token, as far as a test needs it.
struct Response {
    bool login_ack = false;
    std::vector<std::int32_t> errors;           // numbers of ERROR tokens
    std::vector<std::int32_t> infos;
    std::vector<std::uint16_t> done_status;     // of every DONE, DONEPROC and DONEINPROC
    std::vector<std::uint64_t> done_counts;     // and their row counts
    std::vector<std::string> databases;         // ENVCHANGE database, new value
    std::string packet_size;                    // ENVCHANGE packet size, new value
    // ENVCHANGE begin (8), commit (9) and rollback (10) of a transaction, with its descriptor.
    std::vector<std::pair<int, std::uint64_t>> transactions;
    std::size_t rows = 0;
    bool unparsed = false;                      // stopped at a token it does not walk
};
Response read_tokens(std::string_view payload);

// A connection over a real socket.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    void send(std::string_view bytes);
    // The next whole response message; throws when the server closed.
    std::string receive();
    // True once the server has closed the connection (waits up to the timeout).
    bool closed_by_server(int timeout_ms = 5000);
    // PRELOGIN then LOGIN7; the login response.
    Response login(const LoginRequest& request);

private:
    int fd_ = -1;
    std::unique_ptr<protocol::Transport> transport_;
    std::unique_ptr<protocol::MessageReader> reader_;
};

// An in-memory Transport: reads come from a fixed input, writes are collected.
class MemoryTransport : public protocol::Transport {
public:
    explicit MemoryTransport(std::string input) : input_(std::move(input)) {}
    bool read_exact(char* buf, std::size_t n) override;
    bool readable_now() override { return pos_ < input_.size(); }
    void write_all(const char* buf, std::size_t n) override { output.append(buf, n); }
    std::string output;

private:
    std::string input_;
    std::size_t pos_ = 0;
};

}  // namespace rowfeed::server::test

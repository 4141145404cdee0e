// The two requests a logged-in client sends: a SQL batch (UTF-16 text) and an RPC call of
// a procedure with typed parameters. Both start with the ALL_HEADERS block of TDS 7.2+,
// whose transaction descriptor says which transaction the request belongs to.
#pragma once

#include "server/engine/Session.h"
#include "server/protocol/Wire.h"

#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server::protocol {

// Reads the ALL_HEADERS block that starts every request of TDS 7.2+; returns the descriptor
// of the transaction the request runs in (its transaction header), 0 when it names none.
// Throws ProtocolError for a malformed block.
std::uint64_t read_all_headers(ByteReader& r);
std::uint64_t transaction_descriptor(std::string_view payload);

// The batch text in UTF-8. Throws ProtocolError for a malformed header block.
std::string parse_sql_batch(std::string_view payload);

// A well-framed request the server will not run: a parameter of a type it does not know, or
// one whose declared length, precision or scale does not fit its type. The client is told
// why (SQL Server's number and text) and the connection carries on.
class RequestRefused : public ProtocolError {
public:
    explicit RequestRefused(Message message)
        : ProtocolError(message.text), message_(std::move(message)) {}
    const Message& message() const { return message_; }

private:
    Message message_;
};

// Each call of the message (several may be sent at once, separated by a batch flag).
// Throws RequestRefused for a parameter it will not take, ProtocolError for a message that
// breaks off or whose lengths disagree with it.
std::vector<RpcRequest> parse_rpc(std::string_view payload);

class ByteReader;

// A TYPE_INFO as parameters and bulk-load columns declare it, read from `message` (the bytes
// r reads): its bytes, read once, then given back with each value of that type. Throws
// ProtocolError for a type not known here.
std::string read_type_info_bytes(ByteReader& r, std::string_view message);
// One value of the type `type_info` describes, into the parameter's type and value.
void read_typed_value(ByteReader& r, std::string_view type_info, RpcParam& p);

}  // namespace rowfeed::server::protocol

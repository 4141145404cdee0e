// The two requests a logged-in client sends: a SQL batch (UTF-16 text) and an RPC call of
// a procedure with typed parameters. Both start with the ALL_HEADERS block of TDS 7.2+,
// whose contents (transaction descriptor, notifications) this server does not need.
#pragma once

#include "server/engine/Session.h"

#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server::protocol {

// The batch text in UTF-8. Throws ProtocolError for a malformed header block.
std::string parse_sql_batch(std::string_view payload);

// Each call of the message (several may be sent at once, separated by a batch flag).
// Throws ProtocolError for anything malformed or a parameter type it does not know.
std::vector<RpcRequest> parse_rpc(std::string_view payload);

class ByteReader;

// A TYPE_INFO as parameters and bulk-load columns declare it, read from `message` (the bytes
// r reads): its bytes, read once, then given back with each value of that type. Throws
// ProtocolError for a type not known here.
std::string read_type_info_bytes(ByteReader& r, std::string_view message);
// One value of the type `type_info` describes, into the parameter's type and value.
void read_typed_value(ByteReader& r, std::string_view type_info, RpcParam& p);

}  // namespace rowfeed::server::protocol

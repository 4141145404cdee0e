// Transaction Manager requests (packet type 14): the client's own begin, commit, rollback and
// save point, run as the T-SQL statements they stand for. There is no distributed
// transaction coordinator: asked for its address the server gives an empty one, and
// requests to enlist in or promote to a distributed transaction are refused.
#pragma once

#include "server/engine/Session.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rowfeed::server::protocol {

enum class TransactionRequestType : std::uint16_t {
    GetDtcAddress = 0,
    Propagate = 1,
    Begin = 5,
    Promote = 6,
    Commit = 7,
    Rollback = 8,
    Save = 9,
};

struct TransactionRequest {
    TransactionRequestType type = TransactionRequestType::GetDtcAddress;
    std::uint8_t isolation = 0;                 // 0 keeps the session's
    std::string name;
    bool begin_after = false;                   // commit or rollback, then begin anew
    std::uint8_t new_isolation = 0;
    std::string new_name;
};

// Throws ProtocolError for a message that breaks off, RequestRefused for a request type this
// server does not know.
TransactionRequest parse_transaction_request(std::string_view payload);

// The T-SQL a request stands for; empty for the address and the distributed requests.
std::string transaction_statements(const TransactionRequest& request);

// ENVCHANGE tokens telling the client its transaction began or ended (types 8, 9, 10).
enum class TransactionChange : std::uint8_t { Begun = 8, Committed = 9, RolledBack = 10 };
void put_transaction_change(std::string& out, TransactionChange change, std::uint64_t descriptor);

}  // namespace rowfeed::server::protocol

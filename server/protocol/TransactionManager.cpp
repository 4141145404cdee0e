/*
 * Turns the payload of a transaction manager request into T-SQL text, and separately writes the
 * token that reports a transaction change. The payload is parsed into a TransactionRequest,
 * reading its fields in wire order through one ByteReader, and the statements are then built from
 * that struct alone. Nothing is kept between calls, and no SQL is run here.
 */
#include "server/protocol/TransactionManager.h"

#include "server/protocol/Requests.h"
#include "server/protocol/Tokens.h"
#include "server/protocol/Utf16.h"
#include "server/protocol/Wire.h"

namespace rowfeed::server::protocol {
namespace {

constexpr std::uint8_t begin_after_flag = 0x01;

// The length byte counts UTF-16 units, not bytes, so a length of 3 takes 6 bytes from the reader.
std::string read_name(ByteReader& r) {
    std::size_t units = r.u8();
    return utf16le_to_utf8(r.bytes(units * 2));
}

// A name travels as a bracketed identifier, so no name can be anything but a name.
std::string bracketed(std::string_view name) {
    std::string out = "[";
    for (char c : name) {
        out += c;
        // A closing bracket is doubled so that it cannot end the identifier early: a]b becomes
        // [a]]b].
        if (c == ']')
            out += ']';
    }
    return out + "]";
}

std::string named(std::string statement, const std::string& name) {
    // An empty name must add nothing, since [] is not a valid identifier.
    return name.empty() ? statement : statement + " " + bracketed(name);
}

std::string isolation_statement(std::uint8_t level) {
    static const char* const names[] = {nullptr, "READ UNCOMMITTED", "READ COMMITTED",
                                        "REPEATABLE READ", "SERIALIZABLE", "SNAPSHOT"};
    // Level 0, whose entry is null, and levels above 5 give no SET statement, so the isolation
    // level stays as it is.
    if (level == 0 || level >= std::size(names))
        return {};
    return std::string("SET TRANSACTION ISOLATION LEVEL ") + names[level] + "\n";
}

std::string begin_statements(std::uint8_t isolation, const std::string& name) {
    return isolation_statement(isolation) + named("BEGIN TRANSACTION", name);
}

}  // namespace

TransactionRequest parse_transaction_request(std::string_view payload) {
    ByteReader r(payload);
    read_all_headers(r);
    TransactionRequest request;
    const std::uint16_t type = r.u16_le();
    switch (type) {
    // The number is checked before the cast, so later switches see only declared enumerators.
    case 0: case 1: case 5: case 6: case 7: case 8: case 9:
        request.type = static_cast<TransactionRequestType>(type);
        break;
    default: {
        Message m;
        m.number = 8009;
        m.severity = 16;
        m.text = "The incoming tabular data stream (TDS) transaction manager request is "
                 "incorrect: request type " + std::to_string(type) + " is unknown.";
        throw RequestRefused(std::move(m));
    }
    }
    switch (request.type) {
    case TransactionRequestType::Begin:
        request.isolation = r.u8();
        request.name = read_name(r);
        break;
    case TransactionRequestType::Commit:
    case TransactionRequestType::Rollback:
        request.name = read_name(r);
        // Only the low bit of the flag byte counts. The second isolation level and name are read
        // only when it is set.
        request.begin_after = (r.u8() & begin_after_flag) != 0;
        if (request.begin_after) {
            request.new_isolation = r.u8();
            request.new_name = read_name(r);
        }
        break;
    case TransactionRequestType::Save:
        request.name = read_name(r);
        break;
    default:
        break;                                  // their payloads are not needed
    }
    return request;
}

std::string transaction_statements(const TransactionRequest& request) {
    switch (request.type) {
    case TransactionRequestType::Begin:
        return begin_statements(request.isolation, request.name);
    case TransactionRequestType::Commit:
    case TransactionRequestType::Rollback: {
        std::string sql = named(request.type == TransactionRequestType::Commit
                                    ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION",
                                request.name);
        // Committing T1 and beginning anew at level 2 gives COMMIT TRANSACTION [T1], SET
        // TRANSACTION ISOLATION LEVEL READ COMMITTED and BEGIN TRANSACTION, each on its own line.
        if (request.begin_after)
            sql += "\n" + begin_statements(request.new_isolation, request.new_name);
        return sql;
    }
    case TransactionRequestType::Save:
        return named("SAVE TRANSACTION", request.name);
    default:
        return {};
    }
}

void put_transaction_change(std::string& out, TransactionChange change, std::uint64_t descriptor) {
    std::string value;
    put_u64_le(value, descriptor);
    put_u8(out, static_cast<std::uint8_t>(Token::EnvChange));
    // The length covers what follows it: the change type, two length bytes and the 8-byte
    // descriptor, 11 in all.
    put_u16_le(out, static_cast<std::uint16_t>(1 + 1 + value.size() + 1));
    put_u8(out, static_cast<std::uint8_t>(change));
    // The new value comes before the old one. A begun transaction has its descriptor as the new
    // value; an ended one has it as the old value, with the new one empty.
    if (change == TransactionChange::Begun) {
        put_u8(out, static_cast<std::uint8_t>(value.size()));
        out += value;
        put_u8(out, 0);
    } else {
        put_u8(out, 0);
        put_u8(out, static_cast<std::uint8_t>(value.size()));
        out += value;
    }
}

}  // namespace rowfeed::server::protocol

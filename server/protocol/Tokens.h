// The tokens of a tabular result, encoded for TDS 7.2 to 7.4: login acknowledgement,
// environment changes, messages, column metadata, rows and the DONE family. Columns are
// sent with the classic fixed-size types when they cannot be NULL and the nullable "N"
// types otherwise, with the classic user-type numbers, so DB-Library reports the types
// SQL Server's own clients expect.
#pragma once

#include "server/engine/Session.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server::protocol {

enum class Token : std::uint8_t {
    ReturnStatus = 0x79,
    ReturnValue = 0xAC,
    ColMetadata = 0x81,
    Error = 0xAA,
    Info = 0xAB,
    LoginAck = 0xAD,
    Row = 0xD1,
    EnvChange = 0xE3,
    Done = 0xFD,
    DoneProc = 0xFE,
    DoneInProc = 0xFF,
};

namespace done_status {
inline constexpr std::uint16_t final = 0x00;
inline constexpr std::uint16_t more = 0x01;
inline constexpr std::uint16_t error = 0x02;
inline constexpr std::uint16_t count = 0x10;
inline constexpr std::uint16_t attention = 0x20;
}  // namespace done_status

enum class EnvChange : std::uint8_t {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    Collation = 7,
};

inline constexpr std::uint32_t tds_7_4 = 0x74000004;
inline constexpr std::uint32_t tds_7_3 = 0x730A0003;   // the first with date and time types

using Collation = std::array<std::uint8_t, 5>;
// Latin1_General_100_CI_AS_SC_UTF8: LCID 0x0409, case-, kana- and width-insensitive,
// UTF-8, version 2, no SQL sort id. Character data travels as UTF-8 under it.
inline constexpr Collation utf8_collation = {0x09, 0x04, 0xD0, 0x24, 0x00};

// How a value of a column is written into a row.
enum class Encoding : std::uint8_t {
    Integer, Float8, Float4, Money8, Money4, DateTime8, DateTime4,
    ShortText, ShortBinary, Long, Decimal,
    ShortUtf16, LongUtf16,  // nchar, nvarchar and ntext: the UTF-8 value sent as UCS-2
    Plp, PlpUtf16,          // the (max) types: a total length, then chunks
    Temporal,   // date, time, datetime2, datetimeoffset: a length byte, then the value
    Guid,       // uniqueidentifier: a length byte (16 or 0), then the bytes
};

// How one column travels: its TDS type byte and the size its values take.
struct WireColumn {
    Encoding encoding = Encoding::Integer;
    std::uint8_t type = 0;
    std::uint32_t size = 0;                     // declared length or fixed size
    bool fixed = false;                         // no length prefix in a row
    SqlType sql = SqlType::Int;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
};

WireColumn wire_column(const ColumnInfo& column);

// What a client can read, as far as columns are sent differently for it.
struct ClientKind {
    std::uint32_t tds_version = tds_7_4;
    // DB-Library (the provider's library) reads a (max) column as char or binary of a
    // gigabyte; it is sent text and image, as it was before the (max) types.
    bool db_library = false;
};

// The column as that client is sent it: before TDS 7.3, date, time, datetime2 and
// datetimeoffset go as nvarchar of their text, as SQL Server sends them; to DB-Library,
// the (max) types go as text, ntext and image.
bool sent_differently(const ColumnInfo& column, const ClientKind& client);
ColumnInfo as_sent_to(const ColumnInfo& column, const ClientKind& client);

void put_login_ack(std::string& out, std::uint32_t tds_version, std::string_view program);
void put_env_change(std::string& out, EnvChange type, std::string_view new_value,
                    std::string_view old_value);
void put_collation_change(std::string& out, const Collation& collation);
void put_message(std::string& out, const Message& message, std::string_view server_name);
void put_done(std::string& out, Token token, std::uint16_t status, std::uint16_t command,
              std::uint64_t count);
void put_return_status(std::string& out, std::int32_t status);
void put_col_metadata(std::string& out, const std::vector<ColumnInfo>& columns,
                      const std::vector<WireColumn>& wire);
void put_row(std::string& out, const std::vector<WireColumn>& wire,
             const std::vector<Value>& values);
// The value of an output parameter at the end of its procedure.
void put_return_value(std::string& out, std::uint16_t ordinal, std::string_view name,
                      const ColumnInfo& type, const Value& value);

}  // namespace rowfeed::server::protocol

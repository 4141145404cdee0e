// The boundary between the wire and the SQL engine. The protocol layer decodes a batch or an
// RPC request and hands it to a Session; the Session runs it on SQLite and reports results,
// rows, counts and messages to a ResultSink as it steps, so rows are streamed, never built
// up whole. The protocol layer encodes what the sink receives as TDS tokens.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server {

// The SQL Server types the engine declares, stores and sends.
enum class SqlType : std::uint8_t {
    Int, SmallInt, TinyInt, BigInt, Bit, Float, Real, Money, SmallMoney,
    DateTime, SmallDateTime, Char, VarChar, Text, Binary, VarBinary, Image, Numeric, Decimal,
    Date, Time, DateTime2, DateTimeOffset, UniqueIdentifier,
};

struct ColumnInfo {
    std::string name;
    SqlType type = SqlType::Int;
    std::uint32_t length = 0;                   // declared size of char, varchar, binary, varbinary
    bool national = false;                      // nchar, nvarchar, ntext: UCS-2 on the wire
    bool max = false;                           // varchar(max) and the like: text or image
                                                // to the engine, chunked (PLP) on the wire
    std::uint8_t precision = 0;                 // numeric and decimal
    std::uint8_t scale = 0;                     // also the fraction digits of time, datetime2, datetimeoffset
    bool nullable = true;
    bool identity = false;
    std::string table;                          // base table of a text or image column
};

// Days since 1 January 1900 and three-hundredths of a second since midnight, as TDS
// carries a datetime.
struct DateTimeValue {
    std::int32_t days = 0;
    std::uint32_t ticks = 0;
};

// A numeric or decimal as sign and 128-bit unscaled magnitude, little-endian; the scale is
// the column's.
struct DecimalValue {
    bool negative = false;
    std::array<std::uint8_t, 16> magnitude{};
};

// The pointer and timestamp a text or image value carries in its row; READTEXT names the
// value by them.
struct TextPointer {
    std::array<std::uint8_t, 16> pointer{};
    std::array<std::uint8_t, 8> timestamp{};
};

struct Value {
    enum class Kind : std::uint8_t { Null, Integer, Float, Bytes, DateTime, Decimal };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;                   // integers, bit; money in units of 1/10000
    double real = 0;
    std::string bytes;                          // char, varchar, text (UTF-8) and binary kinds
    DateTimeValue datetime;
    DecimalValue decimal;
    TextPointer text_pointer;                   // set for a non-null text or image value
};

struct Message {
    std::int32_t number = 0;
    std::uint8_t state = 1;
    std::uint8_t severity = 0;                  // above 10 is an error, else information
    std::string text;
    std::string procedure;
    std::int32_t line = 1;
};

struct StatementEnd {
    bool has_count = false;                     // DML and SELECT report a count; DDL and SET do not
    std::uint64_t count = 0;
    bool error = false;
    bool in_procedure = false;                  // a statement inside a procedure body
};

// What the protocol layer gives the engine to report into. Each call turns into tokens.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void begin_result(const std::vector<ColumnInfo>& columns) = 0;
    virtual void row(const std::vector<Value>& values) = 0;
    virtual void end_statement(const StatementEnd& end) = 0;
    virtual void message(const Message& message) = 0;
    virtual void database_changed(const std::string& from, const std::string& to) = 0;
    virtual void return_status(std::int32_t status) = 0;
    // An output parameter's value when its procedure ends (ordinal from 1, as in the call).
    virtual void return_value(std::uint16_t /*ordinal*/, const std::string& /*name*/,
                              const ColumnInfo& /*type*/, const Value& /*value*/) {}
    // True once the client has sent an attention; the engine stops at the next row or wait.
    virtual bool cancel_requested() = 0;
};

struct RpcParam {
    std::string name;                           // with its leading '@'
    SqlType type = SqlType::Int;
    std::uint32_t max_length = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    bool output = false;
    Value value;
};

struct RpcRequest {
    std::string procedure;
    std::vector<RpcParam> params;
    std::uint16_t ordinal_offset = 0;           // params[0]'s place in the call, less one
};

class Session {
public:
    // One per connection, with its own SQLite connection; databases are files in data_dir.
    Session(std::filesystem::path data_dir, std::string login);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Makes a database current (the login's initial one or USE); reports 5701 and the change.
    // Returns false, having reported the error, when the name is refused or cannot be opened.
    bool use_database(const std::string& name, ResultSink& sink);
    const std::string& database() const;
    // The host and program the client named at login, for HOST_NAME(), APP_NAME() and sp_who.
    void set_client(std::string host, std::string application);
    // Open transactions (@@TRANCOUNT), however they were begun.
    int transaction_count() const;
    // The SET options an ODBC-style login starts with (the ANSI ones on).
    void use_odbc_defaults();

    void execute_batch(std::string_view sql, ResultSink& sink);
    void execute_rpc(RpcRequest request, ResultSink& sink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rowfeed::server

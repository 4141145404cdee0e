/*
 * Decodes request payloads into batch text, transaction descriptors and procedure calls with typed
 * parameters. For a call, read_type_info reads a parameter's type description and read_value then
 * reads the value laid out as described, both advancing one shared ByteReader. A step that
 * consumed too few or too many bytes would make everything after it misread. Inside read_call a
 * BadParameter becomes a RequestRefused carrying a message for the client, while inconsistent
 * header lengths raise ProtocolError.
 */
#include "server/protocol/Requests.h"

#include "server/engine/Temporal.h"
#include "server/protocol/Utf16.h"
#include "server/protocol/Wire.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace rowfeed::server::protocol {
namespace {

// Why a parameter is refused; read_call adds its position and name for the client.
struct BadParameter {
    enum class Why { UnknownType, BadLength, BadValue } why;
    std::uint8_t type;
};

// Being noreturn, these can end a branch of a function that must return a value, as in
// integer_type.
[[noreturn]] void bad_length(std::uint8_t type) { throw BadParameter{BadParameter::Why::BadLength, type}; }
[[noreturn]] void bad_value(std::uint8_t type) { throw BadParameter{BadParameter::Why::BadValue, type}; }

// The ordinal counts from 1. The type is shown as two hex digits, so 0x26 appears as "0x26".
Message refusal(const BadParameter& bad, std::size_t ordinal, const std::string& name) {
    char type[8];
    std::snprintf(type, sizeof type, "0x%02X", bad.type);
    std::string text = "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol "
                       "stream is incorrect. Parameter " + std::to_string(ordinal) + " (\"" + name +
                       "\"): ";
    Message m;
    m.severity = 16;
    switch (bad.why) {
    case BadParameter::Why::UnknownType:
        m.number = 8009;
        text += "Data type " + std::string(type) + " is unknown.";
        break;
    case BadParameter::Why::BadLength:
        m.number = 8016;
        text += "Data type " + std::string(type) + " has an invalid data length or metadata length.";
        break;
    case BadParameter::Why::BadValue:
        m.number = 8023;
        text += "The supplied value is not a valid instance of data type " + std::string(type) +
                ". Check the source data for invalid values.";
        break;
    }
    m.text = std::move(text);
    return m;
}

// Names of the procedures a client may call by number instead of by name.
const char* well_known_procedure(std::uint16_t id) {
    // The position in the table is the procedure's number, so the order must not change: 10 is
    // sp_executesql and 15 is sp_unprepare.
    static const char* const names[] = {
        nullptr, "sp_cursor", "sp_cursoropen", "sp_cursorprepare", "sp_cursorexecute",
        "sp_cursorprepexec", "sp_cursorunprepare", "sp_cursorfetch", "sp_cursoroption",
        "sp_cursorclose", "sp_executesql", "sp_prepare", "sp_execute", "sp_prepexec",
        "sp_prepexecrpc", "sp_unprepare",
    };
    // Slot 0 holds a null pointer and must not be returned as a name.
    if (id == 0 || id >= std::size(names)) {
        Message m;
        m.number = 2812;
        m.severity = 16;
        m.state = 62;
        m.text = "Could not find stored procedure with id " + std::to_string(id) + ".";
        throw RequestRefused(std::move(m));
    }
    return names[id];
}

constexpr std::uint64_t plp_null = 0xFFFFFFFFFFFFFFFFull;
constexpr std::uint32_t plp_terminator = 0;

// A value of a (max) type: its total length, then chunks up to a zero-length one. The
// chunks are bounded by the message, whatever the total claims.
std::optional<std::string> read_plp(ByteReader& r) {
    // Used just to detect NULL; the chunks decide the real length. Chunks of 3 and 2 bytes and
    // then a zero give a 5-byte value, and an immediate zero gives an empty string, not NULL.
    std::uint64_t total = r.u64_le();
    if (total == plp_null)
        return std::nullopt;
    std::string out;
    for (;;) {
        std::uint32_t chunk = r.u32_le();
        if (chunk == plp_terminator)
            return out;
        out.append(r.bytes(chunk));
    }
}

// What a type description declares, with max_length in bytes as sent. Fields that a type does not
// carry stay 0; a time, for example, sets just its scale.
struct TypeInfo {
    std::uint8_t type = 0;
    std::uint32_t max_length = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
};

namespace tds {
inline constexpr std::uint8_t image = 0x22, text = 0x23, intn = 0x26, varbinary = 0x25,
    varchar = 0x27, binary = 0x2D, chr = 0x2F, int1 = 0x30, bit = 0x32, int2 = 0x34,
    decimal = 0x37, int4 = 0x38, datetim4 = 0x3A, flt4 = 0x3B, money = 0x3C, datetime = 0x3D,
    flt8 = 0x3E, numeric = 0x3F, ntext = 0x63, bitn = 0x68, decimaln = 0x6A, numericn = 0x6C,
    fltn = 0x6D, moneyn = 0x6E, datetimn = 0x6F, money4 = 0x7A, int8 = 0x7F,
    bigvarbinary = 0xA5, bigvarchar = 0xA7, bigbinary = 0xAD, bigchar = 0xAF,
    nvarchar = 0xE7, nchar = 0xEF, guid = 0x24, daten = 0x28, timen = 0x29, datetime2n = 0x2A,
    datetimeoffsetn = 0x2B;
}  // namespace tds

// Returns 0 for a type whose values carry their own length, which lets read_type_info use the
// result as a test.
std::uint32_t fixed_size(std::uint8_t type) {
    switch (type) {
    case tds::int1: case tds::bit: return 1;
    case tds::int2: return 2;
    case tds::int4: case tds::datetim4: case tds::flt4: case tds::money4: return 4;
    case tds::money: case tds::datetime: case tds::flt8: case tds::int8: return 8;
    default: return 0;
    }
}

TypeInfo read_type_info(ByteReader& r) {
    TypeInfo t;
    t.type = r.u8();
    // These types have no further description bytes; the value follows at once, without a length.
    if (std::uint32_t size = fixed_size(t.type)) {
        t.max_length = size;
        return t;
    }
    switch (t.type) {
    case tds::intn: case tds::bitn: case tds::fltn: case tds::moneyn: case tds::datetimn:
    case tds::varchar: case tds::chr: case tds::varbinary: case tds::binary:
        t.max_length = r.u8();
        if (t.type == tds::varchar || t.type == tds::chr)
            r.skip(5);                          // collation of the connection
        return t;
    case tds::decimal: case tds::numeric: case tds::decimaln: case tds::numericn:
        t.max_length = r.u8();
        t.precision = r.u8();
        t.scale = r.u8();
        // A decimal is one sign byte and 1 to 16 bytes of magnitude, hence lengths from 2 to 17.
        if (t.precision == 0 || t.precision > 38 || t.scale > t.precision || t.max_length < 2 ||
            t.max_length > 17)
            bad_length(t.type);
        return t;
    case tds::guid:
        t.max_length = r.u8();
        if (t.max_length != 16)
            bad_length(t.type);
        return t;
    case tds::daten:
        // A date has no description bytes after its type, so the size is filled in here and
        // nothing is read.
        t.max_length = 3;
        return t;
    case tds::timen: case tds::datetime2n: case tds::datetimeoffsetn:
        t.scale = r.u8();
        // Times are kept in 100 ns ticks, seven decimal places, and set_temporal scales up to that
        // from the declared scale.
        if (t.scale > 7)
            bad_length(t.type);
        return t;
    case tds::bigvarchar: case tds::bigchar: case tds::nvarchar: case tds::nchar:
        // 0xFFFF here declares a (max) type, whose value read_value takes in chunks. The five
        // bytes skipped next are the collation, which the binary types below do not have.
        t.max_length = r.u16_le();
        r.skip(5);
        return t;
    case tds::bigvarbinary: case tds::bigbinary:
        t.max_length = r.u16_le();
        return t;
    case tds::text: case tds::ntext:
        t.max_length = r.u32_le();
        r.skip(5);
        return t;
    case tds::image:
        t.max_length = r.u32_le();
        return t;
    default:
        throw BadParameter{BadParameter::Why::UnknownType, t.type};
    }
}

// Little-endian two's complement of up to eight bytes. FE FF builds 0xFFFE, and since the top bit
// of the last byte is set, the upper 48 bits are filled with ones, giving -2. Eight bytes need no
// filling, and shifting by 64 would be undefined.
std::int64_t signed_le(std::string_view b) {
    std::uint64_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(b[i]);
    if (b.size() < 8 && !b.empty() && (static_cast<unsigned char>(b.back()) & 0x80))
        v |= ~std::uint64_t{0} << (8 * b.size());
    return static_cast<std::int64_t>(v);
}

std::uint64_t unsigned_le(std::string_view b) {
    std::uint64_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(b[i]);
    return v;
}

SqlType integer_type(std::size_t size) {
    switch (size) {
    case 1: return SqlType::TinyInt;
    case 2: return SqlType::SmallInt;
    case 4: return SqlType::Int;
    case 8: return SqlType::BigInt;
    default: bad_length(tds::intn);
    }
}

// Fills the parameter's type and value from fixed-size data of the TDS type.
void set_fixed(RpcParam& p, std::uint8_t type, std::string_view data) {
    Value& v = p.value;
    // For the nullable types the length comes from the client, so it must be checked before the
    // data is indexed or split.
    auto expect = [&](std::initializer_list<std::size_t> sizes) {
        for (auto s : sizes)
            if (data.size() == s)
                return;
        bad_length(type);
    };
    switch (type) {
    // No length check is needed: this type arrives through the default case of read_value with the
    // size from fixed_size, one byte.
    case tds::int1:
        p.type = SqlType::TinyInt;
        v.kind = Value::Kind::Integer;
        v.integer = static_cast<std::uint8_t>(data[0]);
        return;
    case tds::int2: case tds::int4: case tds::int8: case tds::intn:
        expect({1, 2, 4, 8});
        p.type = integer_type(data.size());
        v.kind = Value::Kind::Integer;
        // A single byte is unsigned, so 0xFF is 255; the wider sizes are signed, so FF FF is -1.
        v.integer = data.size() == 1 ? static_cast<std::uint8_t>(data[0]) : signed_le(data);
        return;
    case tds::bit: case tds::bitn:
        expect({1});
        p.type = SqlType::Bit;
        v.kind = Value::Kind::Integer;
        v.integer = data[0] != 0;
        return;
    case tds::flt4: case tds::flt8: case tds::fltn:
        expect({4, 8});
        p.type = data.size() == 4 ? SqlType::Real : SqlType::Float;
        v.kind = Value::Kind::Float;
        // The bits are assembled from little-endian bytes and copied unchanged into a
        // floating-point variable; a four-byte value is then widened.
        if (data.size() == 4) {
            float f;
            auto bits = static_cast<std::uint32_t>(unsigned_le(data));
            std::memcpy(&f, &bits, 4);
            v.real = f;
        } else {
            std::uint64_t bits = unsigned_le(data);
            std::memcpy(&v.real, &bits, 8);
        }
        return;
    case tds::money4: case tds::money: case tds::moneyn:
        expect({4, 8});
        p.type = data.size() == 4 ? SqlType::SmallMoney : SqlType::Money;
        v.kind = Value::Kind::Integer;
        if (data.size() == 4) {
            v.integer = signed_le(data);
        } else {
            // Eight-byte money sends its high half first, each half little-endian: 01 00 00 00 02
            // 00 00 00 is 4294967298. The integer is a count of ten-thousandths, so 12345 means
            // 1.2345.
            std::uint64_t high = unsigned_le(data.substr(0, 4));
            std::uint64_t low = unsigned_le(data.substr(4, 4));
            v.integer = static_cast<std::int64_t>((high << 32) | low);
        }
        return;
    case tds::datetim4: case tds::datetime: case tds::datetimn:
        expect({4, 8});
        v.kind = Value::Kind::DateTime;
        if (data.size() == 4) {
            p.type = SqlType::SmallDateTime;
            v.datetime.days = static_cast<std::int32_t>(unsigned_le(data.substr(0, 2)));
            // The wire gives minutes, and a minute is 18000 ticks of 1/300 second; 90 minutes
            // become 1620000. Even the largest 16-bit count fits in 32 bits after the
            // multiplication.
            v.datetime.ticks = static_cast<std::uint32_t>(unsigned_le(data.substr(2, 2))) * 18000;
        } else {
            p.type = SqlType::DateTime;
            // Signed, unlike the short form above, because a datetime can lie before 1900, the day
            // numbered 0.
            v.datetime.days = static_cast<std::int32_t>(signed_le(data.substr(0, 4)));
            v.datetime.ticks = static_cast<std::uint32_t>(unsigned_le(data.substr(4, 4)));
        }
        return;
    default:
        bad_length(type);
    }
}

void set_decimal(RpcParam& p, std::uint8_t type, std::string_view data) {
    p.type = (type == tds::numeric || type == tds::numericn) ? SqlType::Numeric : SqlType::Decimal;
    // The lower bound guarantees a sign byte and some magnitude; the upper one limits the copy
    // below to 16 bytes.
    if (data.size() < 2 || data.size() > 17)
        bad_length(type);
    p.value.kind = Value::Kind::Decimal;
    // A sign byte of 0 means negative. The remaining bytes are the little-endian magnitude without
    // the scale: 01 39 30 is +12345, which at scale 2 stands for 123.45.
    p.value.decimal.negative = data[0] == 0;
    std::memcpy(p.value.decimal.magnitude.data(), data.data() + 1, data.size() - 1);
}


SqlType temporal_type(std::uint8_t type) {
    switch (type) {
    case tds::daten: return SqlType::Date;
    case tds::timen: return SqlType::Time;
    case tds::datetime2n: return SqlType::DateTime2;
    default: return SqlType::DateTimeOffset;
    }
}

// A date, time, datetime2 or datetimeoffset as the wire carries it (the time in units of the
// scale, the date in days since 1 January of year 1, a datetimeoffset in UTC then its offset
// in minutes) into the stored text form the engine keeps.
void set_temporal(RpcParam& p, const TypeInfo& t, std::string_view data) {
    const SqlType sql = temporal_type(t.type);
    const bool has_time = sql != SqlType::Date, has_date = sql != SqlType::Time;
    // The parts have no lengths of their own, so the total must match exactly. A datetimeoffset of
    // scale 7 has 5 bytes of time, 3 of date and 2 of offset, 10 in all.
    const std::size_t size = (has_time ? time_bytes(t.scale) : 0) + (has_date ? 3 : 0) +
                             (sql == SqlType::DateTimeOffset ? 2 : 0);
    if (data.size() != size)
        bad_length(t.type);
    constexpr std::uint64_t ticks_per_day = 864'000'000'000;
    constexpr std::int32_t days_in_calendar = 3'652'059;     // 1 January 1 to 31 December 9999
    TemporalValue v;
    std::size_t at = 0;
    if (has_time) {
        std::uint64_t unit = 1;
        // Brings the count to 100 ns ticks. At scale 3 the factor is 10000, so 1500 units (1.5
        // seconds) become 15000000 ticks.
        for (int k = t.scale; k < 7; ++k) unit *= 10;
        v.ticks = unsigned_le(data.substr(0, time_bytes(t.scale))) * unit;
        at = time_bytes(t.scale);
        // Midnight at the end of a day, exactly ticks_per_day, is refused as well.
        if (v.ticks >= ticks_per_day)
            bad_value(t.type);
    }
    if (has_date) {
        v.days = static_cast<std::int32_t>(unsigned_le(data.substr(at, 3)));
        at += 3;
        // Three unsigned bytes cannot give a negative day but can reach 16777215, so an upper
        // bound is enough.
        if (v.days >= days_in_calendar)
            bad_value(t.type);
    }
    if (sql == SqlType::DateTimeOffset) {
        v.offset = static_cast<std::int16_t>(signed_le(data.substr(at, 2)));
        // The offset is limited to 840 minutes either way, which also means that the shift to
        // local time crosses at most one midnight.
        if (v.offset < -14 * 60 || v.offset > 14 * 60)
            bad_value(t.type);
        // The wire carries UTC; the stored form is the local time beside its offset.
        std::int64_t ticks = static_cast<std::int64_t>(v.ticks) + std::int64_t{v.offset} * 600'000'000;
        const auto day = static_cast<std::int64_t>(ticks_per_day);
        // 23:00 UTC at +120 minutes gives 25 hours, which becomes 01:00 on the following day.
        if (ticks < 0) { ticks += day; --v.days; }
        if (ticks >= day) { ticks -= day; ++v.days; }
        // Checked again because the shift may have moved a date on the calendar's first or last
        // day outside it.
        if (v.days < 0 || v.days >= days_in_calendar)
            bad_value(t.type);
        v.ticks = static_cast<std::uint64_t>(ticks);
    }
    p.type = sql;
    p.value.kind = Value::Kind::Bytes;
    p.value.bytes = format_temporal(v, sql, t.scale);
}

// The 16 bytes as the wire orders them (the first three groups least significant byte
// first) into the canonical text.
void set_guid(RpcParam& p, std::string_view data) {
    if (data.size() != 16)
        bad_length(tds::guid);
    // Entry i is the wire position of the i-th byte of the text: 33 22 11 00 55 44 77 66 prints as
    // 00112233-4455-6677.
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string text;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(data[order[i]]));
        text += hex;
    }
    p.type = SqlType::UniqueIdentifier;
    p.value.kind = Value::Kind::Bytes;
    p.value.bytes = std::move(text);
}

// Without data just the type is set and the value is left untouched, which is how a NULL parameter
// keeps its type.
void set_bytes(RpcParam& p, SqlType sql, std::optional<std::string> data, bool utf16) {
    p.type = sql;
    if (!data)
        return;
    p.value.kind = Value::Kind::Bytes;
    p.value.bytes = utf16 ? utf16le_to_utf8(*data) : std::move(*data);
}

// Reads one value in the layout its type calls for: no length at all, a length of one, two or four
// bytes, or chunks. The type is set for a NULL too, since the caller still needs to know what was
// declared.
void read_value(ByteReader& r, RpcParam& p, const TypeInfo& t) {
    p.max_length = t.max_length;
    p.precision = t.precision;
    p.scale = t.scale;
    switch (t.type) {
    case tds::intn: case tds::bitn: case tds::fltn: case tds::moneyn: case tds::datetimn: {
        // Zero means NULL. Otherwise the length sent decides the type, not the declared one: an
        // intn declared with 8 bytes but sent with 4 becomes Int.
        std::size_t n = r.u8();
        if (n == 0) {
            // NULL: the declared size still says which type it is.
            if (t.type == tds::intn) p.type = integer_type(t.max_length == 0 ? 4 : t.max_length);
            else if (t.type == tds::bitn) p.type = SqlType::Bit;
            else if (t.type == tds::fltn) p.type = t.max_length == 4 ? SqlType::Real : SqlType::Float;
            else if (t.type == tds::moneyn) p.type = t.max_length == 4 ? SqlType::SmallMoney : SqlType::Money;
            else p.type = t.max_length == 4 ? SqlType::SmallDateTime : SqlType::DateTime;
            return;
        }
        set_fixed(p, t.type, r.bytes(n));
        return;
    }
    case tds::decimal: case tds::numeric: case tds::decimaln: case tds::numericn: {
        std::size_t n = r.u8();
        if (n == 0) {
            p.type = (t.type == tds::numeric || t.type == tds::numericn) ? SqlType::Numeric
                                                                         : SqlType::Decimal;
            return;
        }
        set_decimal(p, t.type, r.bytes(n));
        return;
    }
    case tds::varchar: case tds::chr: case tds::varbinary: case tds::binary: {
        std::size_t n = r.u8();
        SqlType sql = t.type == tds::varchar ? SqlType::VarChar
                      : t.type == tds::chr   ? SqlType::Char
                      : t.type == tds::binary ? SqlType::Binary
                                              : SqlType::VarBinary;
        // In these older types a zero length is NULL, so they cannot express an empty value; the
        // types with a two-byte length below can.
        set_bytes(p, sql, n == 0 ? std::nullopt : std::optional<std::string>(r.bytes(n)), false);
        return;
    }
    case tds::bigvarchar: case tds::bigchar: case tds::nvarchar: case tds::nchar:
    case tds::bigvarbinary: case tds::bigbinary: {
        bool utf16 = t.type == tds::nvarchar || t.type == tds::nchar;
        SqlType sql = (t.type == tds::bigchar || t.type == tds::nchar) ? SqlType::Char
                      : t.type == tds::bigbinary                        ? SqlType::Binary
                      : t.type == tds::bigvarbinary                     ? SqlType::VarBinary
                                                                        : SqlType::VarChar;
        std::optional<std::string> data;
        // The (max) forms of varchar, nvarchar and varbinary become Text and Image.
        if (t.max_length == 0xFFFF) {
            data = read_plp(r);
            if (sql == SqlType::VarBinary)
                sql = SqlType::Image;
            else if (sql == SqlType::VarChar)
                sql = SqlType::Text;
        } else {
            std::size_t n = r.u16_le();
            // 0xFFFF is NULL here, while 0 is an empty value.
            if (n != 0xFFFF)
                data = std::string(r.bytes(n));
        }
        set_bytes(p, sql, std::move(data), utf16);
        // The wire declares bytes, two for each UTF-16 unit, so nvarchar(50) arrives as 100 and is
        // stored as 50. The (max) marker must stay whole to remain recognizable.
        if (utf16 && p.max_length != 0xFFFF)
            p.max_length /= 2;
        return;
    }
    case tds::daten: case tds::timen: case tds::datetime2n: case tds::datetimeoffsetn: {
        // Set before the length is read, so that a zero length leaves a NULL of the right type.
        p.type = temporal_type(t.type);
        if (std::size_t n = r.u8())
            set_temporal(p, t, r.bytes(n));
        return;
    }
    case tds::guid: {
        p.type = SqlType::UniqueIdentifier;
        if (std::size_t n = r.u8())
            set_guid(p, r.bytes(n));
        return;
    }
    case tds::text: case tds::ntext: case tds::image: {
        std::uint32_t n = r.u32_le();
        std::optional<std::string> data;
        // All ones is NULL; a length of 0 is an empty value.
        if (n != 0xFFFFFFFF)
            data = std::string(r.bytes(n));
        set_bytes(p, t.type == tds::image ? SqlType::Image : SqlType::Text, std::move(data),
                  t.type == tds::ntext);
        return;
    }
    // The fixed-size types end up here. read_type_info has already refused unknown types, so the
    // size is not zero.
    default: {
        std::uint32_t size = fixed_size(t.type);
        set_fixed(p, t.type, r.bytes(size));
        return;
    }
    }
}

constexpr std::uint8_t param_by_reference = 0x01;
constexpr std::uint8_t batch_flag = 0x80;
constexpr std::uint8_t no_exec_flag = 0xFE;
constexpr std::uint8_t batch_flag_72 = 0xFF;

// A parameter opens with the length of its name, so the byte at that place tells whether another
// parameter follows or the call ends. These three values are taken as the end.
bool is_separator(std::uint8_t b) {
    return b == batch_flag || b == no_exec_flag || b == batch_flag_72;
}

// The payload must be the same bytes that r was built on, because the reader's position is used as
// an index into it to look at the next byte without consuming it.
RpcRequest read_call(ByteReader& r, std::string_view payload) {
    RpcRequest call;
    std::uint16_t name_units = r.u16_le();
    // A length of 0xFFFF means that a procedure number follows instead of a name.
    if (name_units == 0xFFFF)
        call.procedure = well_known_procedure(r.u16_le());
    else
        call.procedure = utf16le_to_utf8(r.bytes(std::size_t{name_units} * 2));
    r.skip(2);                                  // option flags: recompile, no metadata
    while (!r.at_end() && !is_separator(static_cast<std::uint8_t>(payload[r.position()]))) {
        RpcParam p;
        // Name lengths count UTF-16 units, so "@id" has length 3 and takes 6 bytes.
        std::size_t units = r.u8();
        p.name = utf16le_to_utf8(r.bytes(units * 2));
        std::uint8_t status = r.u8();
        p.output = (status & param_by_reference) != 0;
        try {
            TypeInfo t = read_type_info(r);
            read_value(r, p, t);
        } catch (const BadParameter& bad) {
            // The parameter has not been added yet, hence the 1: a failure in the first one is
            // reported as parameter 1. The name was read before the try block and is available for
            // the message.
            throw RequestRefused(refusal(bad, call.params.size() + 1, p.name));
        }
        call.params.push_back(std::move(p));
    }
    return call;
}

constexpr std::uint16_t transaction_header = 2;

}  // namespace

// Consumes the block of headers that opens a request and returns the transaction descriptor, or 0
// if there is none. Lengths include their own four bytes: a total of 22 can hold one header of 18,
// made of 4 for its length, 2 for its type, 8 for the descriptor and 4 that are ignored.
std::uint64_t read_all_headers(ByteReader& r) {
    std::size_t total = r.u32_le();
    // The minimum is tested first, as a smaller total would wrap in the subtraction.
    if (total < 4 || total - 4 > r.remaining())
        throw ProtocolError("ALL_HEADERS length out of bounds");
    ByteReader headers(r.bytes(total - 4));
    std::uint64_t descriptor = 0;
    while (!headers.at_end()) {
        std::size_t length = headers.u32_le();
        // Six bytes are the least a header can have: its length and its type. This also makes the
        // loop advance on each pass.
        if (length < 6 || length - 4 > headers.remaining())
            throw ProtocolError("header length out of bounds");
        // A separate reader per header means that bytes left unread in it do not shift the start
        // of the next one.
        ByteReader header(headers.bytes(length - 4));
        // If several transaction headers are present, the last one wins.
        if (header.u16_le() == transaction_header && header.remaining() >= 8)
            descriptor = header.u64_le();
    }
    return descriptor;
}

std::uint64_t transaction_descriptor(std::string_view payload) {
    ByteReader r(payload);
    return read_all_headers(r);
}

std::string parse_sql_batch(std::string_view payload) {
    ByteReader r(payload);
    read_all_headers(r);
    // Everything after the headers is the statement text in UTF-16.
    return utf16le_to_utf8(r.bytes(r.remaining()));
}

std::vector<RpcRequest> parse_rpc(std::string_view payload) {
    ByteReader r(payload);
    read_all_headers(r);
    std::vector<RpcRequest> calls;
    // Read without a test for the end, so a successful parse returns at least one call.
    calls.push_back(read_call(r, payload));
    while (!r.at_end()) {
        r.skip(1);                              // the separator
        // A separator at the very end does not start another call.
        if (r.at_end())
            break;
        calls.push_back(read_call(r, payload));
    }
    return calls;
}

// Runs the parser to check the description and find its end, then returns a copy of the raw bytes,
// which does not depend on the message's lifetime. The message must be what r reads from, as
// positions index into it.
std::string read_type_info_bytes(ByteReader& r, std::string_view message) {
    const std::size_t start = r.position();
    read_type_info(r);
    return std::string(message.substr(start, r.position() - start));
}

// Takes a description saved by read_type_info_bytes and parses it again for the value at hand; r
// moves over the value alone.
void read_typed_value(ByteReader& r, std::string_view type_info, RpcParam& p) {
    ByteReader declared(type_info);
    read_value(r, p, read_type_info(declared));
}

}  // namespace rowfeed::server::protocol

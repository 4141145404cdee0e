/*
 * Encodes the server's answers as TDS tokens, appended to a string the caller owns. wire_column()
 * turns an engine column into a wire type, size and encoding; put_type_info() announces that
 * choice and put_value() writes values by it, so the three must agree or the client loses its
 * place in the stream. as_sent_to() comes before them and swaps column types that a client cannot
 * take. Tokens with a length field are opened by begin_sized() and closed by end_sized(), which
 * fills the length in afterwards.
 */
#include "server/protocol/Tokens.h"

#include "server/engine/SqlTypes.h"
#include "server/engine/Temporal.h"
#include "server/protocol/Utf16.h"
#include "server/protocol/Wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rowfeed::server::protocol {
namespace {

namespace type {
inline constexpr std::uint8_t image = 0x22;
inline constexpr std::uint8_t text = 0x23;
// The types ending in n put a length byte before each value, so one type byte covers several
// widths and a length of 0 can say NULL. int1, int4 and the like have neither.
inline constexpr std::uint8_t intn = 0x26;
inline constexpr std::uint8_t int1 = 0x30;
inline constexpr std::uint8_t bit = 0x32;
inline constexpr std::uint8_t int2 = 0x34;
inline constexpr std::uint8_t int4 = 0x38;
inline constexpr std::uint8_t datetim4 = 0x3A;
inline constexpr std::uint8_t flt4 = 0x3B;
inline constexpr std::uint8_t money = 0x3C;
inline constexpr std::uint8_t datetime = 0x3D;
inline constexpr std::uint8_t flt8 = 0x3E;
inline constexpr std::uint8_t bitn = 0x68;
inline constexpr std::uint8_t decimaln = 0x6A;
inline constexpr std::uint8_t numericn = 0x6C;
inline constexpr std::uint8_t fltn = 0x6D;
inline constexpr std::uint8_t moneyn = 0x6E;
inline constexpr std::uint8_t datetimn = 0x6F;
inline constexpr std::uint8_t money4 = 0x7A;
inline constexpr std::uint8_t int8 = 0x7F;
inline constexpr std::uint8_t bigvarbinary = 0xA5;
inline constexpr std::uint8_t bigvarchar = 0xA7;
inline constexpr std::uint8_t bigbinary = 0xAD;
inline constexpr std::uint8_t bigchar = 0xAF;
inline constexpr std::uint8_t guid = 0x24;
inline constexpr std::uint8_t daten = 0x28;
inline constexpr std::uint8_t timen = 0x29;
inline constexpr std::uint8_t datetime2n = 0x2A;
inline constexpr std::uint8_t datetimeoffsetn = 0x2B;
inline constexpr std::uint8_t ntext = 0x63;
inline constexpr std::uint8_t nvarchar = 0xE7;
inline constexpr std::uint8_t nchar = 0xEF;
}  // namespace type

constexpr std::uint8_t return_value_output = 0x01;

namespace column_flag {
inline constexpr std::uint16_t nullable = 0x0001;
inline constexpr std::uint16_t updatable = 0x0008;
inline constexpr std::uint16_t identity = 0x0010;
}  // namespace column_flag

// Counted in bytes, so a UTF-16 column has room for half as many units.
constexpr std::uint32_t max_short_length = 8000;
constexpr std::uint32_t max_long_length = 0x7FFFFFFF;
// Keeps a message token well inside its 2-byte length: 4000 units are 8000 bytes, and the two
// names add at most 510 bytes each.
constexpr std::size_t max_message_units = 4000;

// Bytes for the sign plus the magnitude. Nine digits stay below 2^32, so precision 9 needs 1 + 4 =
// 5 bytes, while precision 10 already takes 9.
std::uint32_t decimal_size(std::uint8_t precision) {
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

// B_VARCHAR: a length in UTF-16 units (at most 255) and the text.
void put_b_varchar(std::string& out, std::string_view utf8) {
    std::string u = utf8_to_utf16le(utf8);
    std::size_t units = std::min<std::size_t>(u.size() / 2, 255);
    put_u8(out, static_cast<std::uint8_t>(units));
    out.append(u, 0, units * 2);
}

// The 2-byte length counts UTF-16 units, not bytes: "abc" is written as 3 followed by six bytes.
// max_units must itself fit in 16 bits.
void put_us_varchar(std::string& out, std::string_view utf8, std::size_t max_units) {
    std::string u = utf8_to_utf16le(utf8);
    std::size_t units = std::min(u.size() / 2, max_units);
    put_u16_le(out, static_cast<std::uint16_t>(units));
    out.append(u, 0, units * 2);
}

// Starts a token whose 2-byte length follows its type; the returned offset is where the
// length goes once the body is written.
std::size_t begin_sized(std::string& out, Token token) {
    put_u8(out, static_cast<std::uint8_t>(token));
    std::size_t at = out.size();
    put_u16_le(out, 0);
    return at;
}

void end_sized(std::string& out, std::size_t at) {
    // The offset points at the length field, which does not count itself. With the field at 1 and
    // a 10-byte body, the size is 13 and the length 13 - 1 - 2 = 10. An offset is kept rather than
    // a pointer because the string may reallocate while the body is written.
    std::size_t length = out.size() - at - 2;
    out[at] = static_cast<char>(length & 0xFF);
    out[at + 1] = static_cast<char>((length >> 8) & 0xFF);
}

std::int64_t as_integer(const Value& v) {
    if (v.kind == Value::Kind::Float) {
        // Converting a double that does not fit in an integer is undefined in C++, so infinities,
        // NaN and values from 9.2e18 up in size become 0. Others round half away from zero: 2.5
        // gives 3 and -2.5 gives -3.
        if (!std::isfinite(v.real)) return 0;
        double r = std::round(v.real);
        if (r >= 9.2e18 || r <= -9.2e18) return 0;
        return static_cast<std::int64_t>(r);
    }
    return v.integer;
}

double as_double(const Value& v) {
    return v.kind == Value::Kind::Integer ? static_cast<double>(v.integer) : v.real;
}

// The longest prefix of at most max bytes that does not split a UTF-8 sequence.
std::size_t utf8_prefix(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s.size();
    std::size_t n = max;
    // s[n] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut falls
    // inside a character and moves back to its start: a two-byte character with max 1 leaves 0
    // bytes.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// Writes the low n bytes, lowest first: 0x1234 with n = 2 gives 34 12. Negative numbers arrive as
// their two's complement, so -1 gives FF in each byte.
void store_le(char* at, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes the value of a fixed-size encoding at `at` (room for 8 bytes); returns its size.
std::size_t store_fixed(char* at, const WireColumn& c, const Value& v) {
    switch (c.encoding) {
    case Encoding::Float8: {
        double d = as_double(v);
        // The bits are copied with memcpy, which avoids reading a double through a pointer of
        // another type.
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        store_le(at, bits, 8);
        return 8;
    }
    case Encoding::Float4: {
        float f = static_cast<float>(as_double(v));
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        store_le(at, bits, 4);
        return 4;
    }
    case Encoding::Money8: {
        // Money is sent as two 4-byte halves, the high half first, though each half is itself
        // little-endian. The integer 0x0000000100000002 becomes 01 00 00 00 02 00 00 00. Writing
        // it as one 8-byte integer would swap the halves.
        auto m = static_cast<std::uint64_t>(as_integer(v));
        store_le(at, m >> 32, 4);
        store_le(at + 4, m & 0xFFFFFFFF, 4);
        return 8;
    }
    case Encoding::DateTime8:
        // Days are signed, so dates before the base date go out as two's complement; the ticks are
        // three-hundredths of a second.
        store_le(at, static_cast<std::uint32_t>(v.datetime.days), 4);
        store_le(at + 4, v.datetime.ticks, 4);
        return 8;
    case Encoding::DateTime4: {
        // Minutes since midnight, rounded as SQL Server rounds seconds.
        std::int64_t days = v.datetime.days;
        // A minute has 18000 ticks, and adding half of that rounds to the nearest. 23:59:30 is
        // 25,911,000 ticks, which gives 25,920,000 / 18000 = 1440, so the code below turns it into
        // 00:00 of the next day.
        std::uint32_t minutes = (v.datetime.ticks + 9000) / 18000;
        if (minutes >= 1440) {
            minutes -= 1440;
            ++days;
        }
        // The day field is an unsigned 2-byte number; days outside it are held at the nearest end
        // instead of wrapping round to an unrelated date.
        store_le(at, static_cast<std::uint16_t>(std::clamp<std::int64_t>(days, 0, 65535)), 2);
        store_le(at + 2, minutes, 2);
        return 4;
    }
    default:                                    // Integer and Money4
        store_le(at, static_cast<std::uint64_t>(as_integer(v)), c.size);
        return c.size;
    }
}

void put_short_bytes(std::string& out, const WireColumn& c, const Value& v) {
    if (v.kind == Value::Kind::Null) {
        // NULL is the length 0xFFFF, which keeps it distinct from an empty value with length 0.
        put_u16_le(out, 0xFFFF);
        return;
    }
    bool text = c.encoding == Encoding::ShortText;
    // Text is cut between characters, so it may come out a few bytes shorter than c.size; binary
    // data is cut at exactly that size.
    std::size_t n = text ? utf8_prefix(v.bytes, c.size) : std::min<std::size_t>(v.bytes.size(), c.size);
    put_u16_le(out, static_cast<std::uint16_t>(n));
    out.append(v.bytes, 0, n);
}

// The longest prefix of at most max bytes of UTF-16LE that does not split a surrogate pair.
std::size_t utf16_prefix(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s.size();
    // An odd limit is rounded down, since a unit has two bytes. s[n - 1] is then the high byte of
    // the last unit kept, and 0xD8 to 0xDB there marks the first half of a pair, which is dropped
    // too.
    std::size_t n = max & ~std::size_t{1};
    if (n >= 2 && (static_cast<unsigned char>(s[n - 1]) & 0xFC) == 0xD8)
        n -= 2;
    return n;
}

void put_short_utf16(std::string& out, const WireColumn& c, const Value& v) {
    if (v.kind == Value::Kind::Null) {
        put_u16_le(out, 0xFFFF);
        return;
    }
    // Converted before it is cut, because c.size counts UTF-16 bytes and not the UTF-8 bytes the
    // value holds.
    const std::string u = utf8_to_utf16le(v.bytes);
    const std::size_t n = utf16_prefix(u, c.size);
    put_u16_le(out, static_cast<std::uint16_t>(n));
    out.append(u, 0, n);
}

void put_long_bytes(std::string& out, const Value& v, bool utf16) {
    if (v.kind == Value::Kind::Null) {
        // This byte is the length of the text pointer, and 0 means NULL. An empty value still gets
        // its 16-byte pointer, 8-byte timestamp and a data length of 0.
        put_u8(out, 0);
        return;
    }
    put_u8(out, 16);
    out.append(reinterpret_cast<const char*>(v.text_pointer.pointer.data()), 16);
    out.append(reinterpret_cast<const char*>(v.text_pointer.timestamp.data()), 8);
    if (utf16) {
        const std::string u = utf8_to_utf16le(v.bytes);
        const std::size_t n = utf16_prefix(u, max_long_length);
        put_u32_le(out, static_cast<std::uint32_t>(n));
        out.append(u, 0, n);
        return;
    }
    std::size_t n = std::min<std::size_t>(v.bytes.size(), max_long_length);
    put_u32_le(out, static_cast<std::uint32_t>(n));
    out.append(v.bytes, 0, n);
}

// Stands in the place of the total length, so a NULL has no chunks and no end marker after it.
constexpr std::uint64_t plp_null = 0xFFFFFFFFFFFFFFFFull;
// Stands where other types declare their maximum length and tells the client that values come in
// chunks.
constexpr std::uint16_t plp_length = 0xFFFF;

// A (max) value: its total length and the value as one chunk, then the empty chunk that
// ends it.
void put_plp(std::string& out, const Value& v, bool utf16) {
    if (v.kind == Value::Kind::Null) {
        put_u64_le(out, plp_null);
        return;
    }
    const std::string converted = utf16 ? utf8_to_utf16le(v.bytes) : std::string();
    // A reference, so a large value that needs no conversion is not copied first.
    const std::string& data = utf16 ? converted : v.bytes;
    const std::size_t n = utf16 ? utf16_prefix(data, max_long_length) : std::min<std::size_t>(data.size(), max_long_length);
    put_u64_le(out, n);
    // A chunk of length 0 is the end marker itself. Writing one for an empty value would leave the
    // four bytes of the second marker to be read as the next field.
    if (n > 0) {
        put_u32_le(out, static_cast<std::uint32_t>(n));
        out.append(data, 0, n);
    }
    put_u32_le(out, 0);
}

void put_decimal(std::string& out, const WireColumn& c, const Value& v) {
    if (v.kind == Value::Kind::Null) {
        put_u8(out, 0);
        return;
    }
    // c.size includes the sign byte: precision 18 gives size 9, one byte for the sign (1 for zero
    // or more, 0 for negative) and 8 of magnitude. Nothing is rescaled here, so the value must
    // already have the column's scale.
    put_u8(out, static_cast<std::uint8_t>(c.size));
    put_u8(out, v.decimal.negative ? 0 : 1);
    out.append(reinterpret_cast<const char*>(v.decimal.magnitude.data()), c.size - 1);
}


// The date and time parts of a value, each as the wire wants it: the time in units of the
// column's scale, the date in days since 1 January of year 1, a datetimeoffset in UTC
// followed by its offset in minutes.
void put_temporal(std::string& out, const WireColumn& c, const Value& v) {
    // Temporal values come from the engine as text. One that is not text or does not parse is sent
    // the same way as NULL, with length 0.
    const auto parsed = v.kind == Value::Kind::Bytes ? parse_temporal(v.bytes) : std::nullopt;
    if (!parsed) {
        put_u8(out, 0);
        return;
    }
    constexpr std::int64_t ticks_per_day = 864'000'000'000;
    std::int64_t days = parsed->days;
    std::int64_t ticks = static_cast<std::int64_t>(parsed->ticks);
    if (c.sql == SqlType::DateTimeOffset) {
        // Ticks are 100 ns, so a minute has 600,000,000. 01:00 at offset +02:00 becomes minus one
        // hour, which the next line turns into 23:00 of the day before. One step of a day is
        // enough for offsets shorter than a day.
        ticks -= static_cast<std::int64_t>(parsed->offset) * 600'000'000;
        if (ticks < 0) { ticks += ticks_per_day; --days; }
        if (ticks >= ticks_per_day) { ticks -= ticks_per_day; ++days; }
    }
    std::uint64_t unit = 1;
    // Ticks per unit of the column's scale: 1 for scale 7, 10,000 for scale 3, which makes the
    // field count milliseconds. The division below drops finer digits and does not round, so a
    // time never spills into the next day.
    for (int k = c.scale; k < 7; ++k) unit *= 10;
    const bool has_time = c.sql != SqlType::Date, has_date = c.sql != SqlType::Time;
    // The length byte comes before the parts, so their sizes are added up first, under the same
    // conditions that write them below.
    const std::size_t size = (has_time ? time_bytes(c.scale) : 0) + (has_date ? 3 : 0) +
                             (c.sql == SqlType::DateTimeOffset ? 2 : 0);
    put_u8(out, static_cast<std::uint8_t>(size));
    char field[8];
    if (has_time) {
        store_le(field, static_cast<std::uint64_t>(ticks) / unit, time_bytes(c.scale));
        out.append(field, time_bytes(c.scale));
    }
    if (has_date) {
        // A negative day, which the shift to UTC can produce at the start of year 1, is sent as
        // day 0; in three unsigned bytes it would become a far later date.
        store_le(field, static_cast<std::uint64_t>(std::max<std::int64_t>(days, 0)), 3);
        out.append(field, 3);
    }
    if (c.sql == SqlType::DateTimeOffset) {
        // The offset is signed: -300 minutes is 0xFED4, written D4 FE.
        store_le(field, static_cast<std::uint16_t>(parsed->offset), 2);
        out.append(field, 2);
    }
}

void put_guid(std::string& out, const Value& v) {
    // The value is text and is first brought to one canonical form, which guid_bytes() takes.
    // Anything that is not a GUID is sent as NULL.
    const auto canonical = v.kind == Value::Kind::Bytes ? canonical_guid(v.bytes) : std::nullopt;
    if (!canonical) {
        put_u8(out, 0);
        return;
    }
    put_u8(out, 16);
    out += guid_bytes(*canonical);
}

}  // namespace

WireColumn wire_column(const ColumnInfo& col) {
    WireColumn w;
    w.sql = col.type;
    bool n = col.nullable;
    auto fixed_or_n = [&](std::uint8_t fixed, std::uint8_t nullable_type, std::uint32_t size,
                          Encoding encoding) {
        // A NOT NULL column gets the bare type, whose values have no length byte; a nullable one
        // gets the variant that has. An int is thus int4 or intn, with size 4 in both cases.
        w.fixed = !n;
        w.type = n ? nullable_type : fixed;
        w.size = size;
        w.encoding = encoding;
    };
    switch (col.type) {
    case SqlType::TinyInt: fixed_or_n(type::int1, type::intn, 1, Encoding::Integer); break;
    case SqlType::SmallInt: fixed_or_n(type::int2, type::intn, 2, Encoding::Integer); break;
    case SqlType::Int: fixed_or_n(type::int4, type::intn, 4, Encoding::Integer); break;
    case SqlType::BigInt: fixed_or_n(type::int8, type::intn, 8, Encoding::Integer); break;
    case SqlType::Bit: fixed_or_n(type::bit, type::bitn, 1, Encoding::Integer); break;
    case SqlType::Float: fixed_or_n(type::flt8, type::fltn, 8, Encoding::Float8); break;
    case SqlType::Real: fixed_or_n(type::flt4, type::fltn, 4, Encoding::Float4); break;
    case SqlType::Money: fixed_or_n(type::money, type::moneyn, 8, Encoding::Money8); break;
    case SqlType::SmallMoney: fixed_or_n(type::money4, type::moneyn, 4, Encoding::Money4); break;
    case SqlType::DateTime: fixed_or_n(type::datetime, type::datetimn, 8, Encoding::DateTime8); break;
    case SqlType::SmallDateTime:
        fixed_or_n(type::datetim4, type::datetimn, 4, Encoding::DateTime4);
        break;
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::Binary:
    case SqlType::VarBinary:
        w.type = col.type == SqlType::Char        ? type::bigchar
                 : col.type == SqlType::VarChar   ? type::bigvarchar
                 : col.type == SqlType::Binary    ? type::bigbinary
                                                  : type::bigvarbinary;
        // A declared length of 0 is raised to 1 and longer ones are held at 8000, so the size
        // announced stays within what put_short_bytes() will write.
        w.size = std::clamp<std::uint32_t>(col.length, 1, max_short_length);
        w.encoding = (col.type == SqlType::Char || col.type == SqlType::VarChar)
                         ? Encoding::ShortText
                         : Encoding::ShortBinary;
        if (col.national && w.encoding == Encoding::ShortText) {
            // The declared length counts characters; the wire's counts bytes of UCS-2.
            w.type = col.type == SqlType::Char ? type::nchar : type::nvarchar;
            // Clamped in characters first and doubled afterwards: a length of 50 gives 100 bytes,
            // and anything above 4000 gives 8000.
            w.size = std::clamp<std::uint32_t>(col.length, 1, max_short_length / 2) * 2;
            w.encoding = Encoding::ShortUtf16;
        }
        break;
    case SqlType::Text:
    case SqlType::Image:
        // The (max) form has its own type bytes and is sent in chunks, without a text pointer.
        // Only national text is converted to UTF-16; an image stays bytes whatever its national
        // flag says.
        if (col.max) {
            w.type = col.type == SqlType::Image ? type::bigvarbinary
                     : col.national              ? type::nvarchar
                                                 : type::bigvarchar;
            w.size = plp_length;
            w.encoding = col.national && col.type == SqlType::Text ? Encoding::PlpUtf16 : Encoding::Plp;
            break;
        }
        w.type = col.type == SqlType::Text ? (col.national ? type::ntext : type::text) : type::image;
        w.size = max_long_length;
        w.encoding = col.national && col.type == SqlType::Text ? Encoding::LongUtf16 : Encoding::Long;
        break;
    case SqlType::Numeric:
    case SqlType::Decimal:
        w.type = col.type == SqlType::Numeric ? type::numericn : type::decimaln;
        // Precision 0 means none was declared and becomes 18. The scale is limited after that, so
        // it cannot exceed the precision actually announced.
        w.precision = col.precision == 0 ? 18 : std::min<std::uint8_t>(col.precision, 38);
        w.scale = std::min(col.scale, w.precision);
        w.size = decimal_size(w.precision);
        w.encoding = Encoding::Decimal;
        break;
    case SqlType::Date:
    case SqlType::Time:
    case SqlType::DateTime2:
    case SqlType::DateTimeOffset:
        w.type = col.type == SqlType::Date        ? type::daten
                 : col.type == SqlType::Time      ? type::timen
                 : col.type == SqlType::DateTime2 ? type::datetime2n
                                                  : type::datetimeoffsetn;
        // Seven digits is the finest a tick can express. No size is set here, because
        // put_temporal() works it out for each value.
        w.scale = std::min<std::uint8_t>(col.scale, 7);
        w.encoding = Encoding::Temporal;
        break;
    case SqlType::UniqueIdentifier:
        w.type = type::guid;
        w.size = 16;
        w.encoding = Encoding::Guid;
        break;
    }
    return w;
}

bool sent_differently(const ColumnInfo& column, const ClientKind& client) {
    // Clients below TDS 7.3 do not know the date and time types introduced with it, and DB-Library
    // clients are not sent (max) columns.
    return (client.tds_version < tds_7_3 && is_temporal(column.type)) ||
           (client.db_library && column.max);
}

ColumnInfo as_sent_to(const ColumnInfo& column, const ClientKind& client) {
    if (!sent_differently(column, client))
        return column;
    if (column.max) {
        ColumnInfo whole = column;
        // Without the flag wire_column() picks text, ntext or image, so the same value goes out
        // with a text pointer and a 4-byte length.
        whole.max = false;
        return whole;
    }
    // The longest text of each: 'yyyy-mm-dd', 'hh:mm:ss[.fffffff]', both, then ' +hh:mm'.
    const std::uint32_t fraction = column.scale > 0 ? column.scale + 1u : 0u;
    // Only the column is changed. The values are text already, so they can be sent as they are
    // once the column is declared a Unicode string.
    ColumnInfo text = column;
    text.type = SqlType::VarChar;
    text.national = true;
    text.scale = 0;
    switch (column.type) {
    case SqlType::Date: text.length = 10; break;
    // The fraction includes its decimal point: scale 3 adds 4, which makes 12 characters for
    // 'hh:mm:ss.fff'. With scale 7 a datetime2 takes 27 and a datetimeoffset 34.
    case SqlType::Time: text.length = 8 + fraction; break;
    case SqlType::DateTime2: text.length = 19 + fraction; break;
    default: text.length = 26 + fraction; break;
    }
    return text;
}

void put_login_ack(std::string& out, std::uint32_t tds_version, std::string_view program) {
    std::size_t at = begin_sized(out, Token::LoginAck);
    put_u8(out, 1);                             // the T-SQL interface
    // The version is written high byte first, unlike the token length and most other numbers here.
    put_u32_be(out, tds_version);
    put_b_varchar(out, program);
    put_u8(out, 15);
    put_u8(out, 0);
    put_u16_be(out, 2000);
    end_sized(out, at);
}

void put_env_change(std::string& out, EnvChange type, std::string_view new_value,
                    std::string_view old_value) {
    std::size_t at = begin_sized(out, Token::EnvChange);
    put_u8(out, static_cast<std::uint8_t>(type));
    // The new value goes before the old one. Each is cut at 255 units, as its length has only one
    // byte.
    put_b_varchar(out, new_value);
    put_b_varchar(out, old_value);
    end_sized(out, at);
}

void put_collation_change(std::string& out, const Collation& collation) {
    std::size_t at = begin_sized(out, Token::EnvChange);
    put_u8(out, static_cast<std::uint8_t>(EnvChange::Collation));
    // A collation is raw bytes, so its length counts bytes and not UTF-16 units; the 0 after it is
    // an empty old value.
    put_u8(out, static_cast<std::uint8_t>(collation.size()));
    out.append(reinterpret_cast<const char*>(collation.data()), collation.size());
    put_u8(out, 0);
    end_sized(out, at);
}

void put_message(std::string& out, const Message& m, std::string_view server_name) {
    // Error and info tokens share one layout, and severity alone decides between them: 11 and
    // above is an error.
    std::size_t at = begin_sized(out, m.severity > 10 ? Token::Error : Token::Info);
    put_u32_le(out, static_cast<std::uint32_t>(m.number));
    put_u8(out, m.state);
    put_u8(out, m.severity);
    put_us_varchar(out, m.text, max_message_units);
    put_b_varchar(out, server_name);
    put_b_varchar(out, m.procedure);
    put_u32_le(out, static_cast<std::uint32_t>(m.line));
    end_sized(out, at);
}

void put_done(std::string& out, Token token, std::uint16_t status, std::uint16_t command,
              std::uint64_t count) {
    // A DONE has no length field; it is always 1 + 2 + 2 + 8 = 13 bytes.
    put_u8(out, static_cast<std::uint8_t>(token));
    put_u16_le(out, status);
    put_u16_le(out, command);
    put_u64_le(out, count);
}

void put_return_status(std::string& out, std::int32_t status) {
    put_u8(out, static_cast<std::uint8_t>(Token::ReturnStatus));
    put_u32_le(out, static_cast<std::uint32_t>(status));
}

namespace {

// TYPE_INFO: the type byte and what the type carries (length, collation, precision and
// scale); a text or image column in a result also names its table.
void put_type_info(std::string& out, const ColumnInfo& col, const WireColumn& w, bool in_result) {
    put_u8(out, w.type);
    // The branch follows the engine's type while the numbers come from w, so both must describe
    // the same column. What is written here also has to match the form put_value() uses, because
    // the client reads values by it.
    switch (col.type) {
    case SqlType::Char:
    case SqlType::VarChar:
        put_u16_le(out, static_cast<std::uint16_t>(w.size));
        // The collation belongs to every character type, the UTF-16 ones included; leaving it out
        // would shift all that follows by five bytes.
        out.append(reinterpret_cast<const char*>(utf8_collation.data()), 5);
        break;
    case SqlType::Binary:
    case SqlType::VarBinary:
        put_u16_le(out, static_cast<std::uint16_t>(w.size));
        break;
    case SqlType::Text:
    case SqlType::Image:
        if (col.max) {
            put_u16_le(out, plp_length);
            if (col.type == SqlType::Text)
                out.append(reinterpret_cast<const char*>(utf8_collation.data()), 5);
            break;
        }
        put_u32_le(out, w.size);
        if (col.type == SqlType::Text)
            out.append(reinterpret_cast<const char*>(utf8_collation.data()), 5);
        if (!in_result)
            break;
        // The first byte counts the parts of the table name. The name goes out as a single part,
        // or as none when the column has no table.
        if (col.table.empty()) {
            put_u8(out, 0);
        } else {
            put_u8(out, 1);
            put_us_varchar(out, col.table, 255);
        }
        break;
    case SqlType::Numeric:
    case SqlType::Decimal:
        put_u8(out, static_cast<std::uint8_t>(w.size));
        put_u8(out, w.precision);
        put_u8(out, w.scale);
        break;
    case SqlType::Date:
        break;
    case SqlType::Time:
    case SqlType::DateTime2:
    case SqlType::DateTimeOffset:
        put_u8(out, w.scale);
        break;
    case SqlType::UniqueIdentifier:
        put_u8(out, 16);
        break;
    default:
        // A fixed type's width follows from its type byte, so only the nullable variants state a
        // size.
        if (!w.fixed)
            put_u8(out, static_cast<std::uint8_t>(w.size));
        break;
    }
}

std::uint32_t usertype_sent(const ColumnInfo& col) {
    // usertype_of() sees only the engine's type, which does not tell national or (max) columns
    // from plain ones, so those are sent as 0.
    return static_cast<std::uint32_t>(col.national || col.max ? 0 : usertype_of(col.type));
}

// Used where a row has fewer values than columns, and in place of a NULL in a fixed column.
const Value null_value;

// One value as its column's encoding writes it; field is room for a fixed-size value. It is
// inlined into the row loop, which runs for every field of every row.
[[gnu::always_inline]] inline void put_value(std::string& out, const WireColumn& w, const Value& v, char* field) {
    switch (w.encoding) {
    case Encoding::ShortText:
    case Encoding::ShortBinary:
        put_short_bytes(out, w, v);
        break;
    case Encoding::ShortUtf16:
        put_short_utf16(out, w, v);
        break;
    case Encoding::Long:
    case Encoding::LongUtf16:
        put_long_bytes(out, v, w.encoding == Encoding::LongUtf16);
        break;
    case Encoding::Plp:
    case Encoding::PlpUtf16:
        put_plp(out, v, w.encoding == Encoding::PlpUtf16);
        break;
    case Encoding::Decimal:
        put_decimal(out, w, v);
        break;
    case Encoding::Temporal:
        put_temporal(out, w, v);
        break;
    case Encoding::Guid:
        put_guid(out, v);
        break;
    default:
        if (w.fixed) {
            // A NOT NULL column has no way to say NULL; the engine never sends one.
            out.append(field, store_fixed(field, w, v.kind == Value::Kind::Null ? null_value : v));
        } else if (v.kind == Value::Kind::Null) {
            put_u8(out, 0);
        } else {
            // The value is written one byte in, leaving field[0] for its length, so both are
            // appended in one go. An int gives 4 and then four bytes. The buffer therefore needs 9
            // bytes, one more than the widest value.
            std::size_t n = store_fixed(field + 1, w, v);
            field[0] = static_cast<char>(n);
            out.append(field, n + 1);
        }
        break;
    }
}

}  // namespace

// The two vectors run in parallel: wire[i] must be wire_column(columns[i]), and wire must be at
// least as long as columns.
void put_col_metadata(std::string& out, const std::vector<ColumnInfo>& columns,
                      const std::vector<WireColumn>& wire) {
    put_u8(out, static_cast<std::uint8_t>(Token::ColMetadata));
    put_u16_le(out, static_cast<std::uint16_t>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo& col = columns[i];
        put_u32_le(out, usertype_sent(col));
        std::uint16_t flags = 0;
        if (col.nullable) flags |= column_flag::nullable;
        // The engine assigns identity values, so such a column is marked identity and not
        // updatable.
        if (col.identity) flags |= column_flag::identity;
        else flags |= column_flag::updatable;
        put_u16_le(out, flags);
        put_type_info(out, col, wire[i], true);
        put_b_varchar(out, col.name);
    }
}

void put_row(std::string& out, const std::vector<WireColumn>& wire,
             const std::vector<Value>& values) {
    put_u8(out, static_cast<std::uint8_t>(Token::Row));
    char field[9];
    // Runs over the announced columns and not the values, so each row has as many fields as the
    // metadata promised. Missing values go out as NULL where the column allows it, and surplus
    // ones are ignored.
    for (std::size_t i = 0; i < wire.size(); ++i)
        put_value(out, wire[i], i < values.size() ? values[i] : null_value, field);
}

void put_return_value(std::string& out, std::uint16_t ordinal, std::string_view name,
                      const ColumnInfo& type, const Value& value) {
    // Always a nullable type, since an output parameter may be NULL; a text or image one is
    // sent as its (max) form, which has no text pointer.
    ColumnInfo col = type;
    col.nullable = true;
    if (col.type == SqlType::Text || col.type == SqlType::Image)
        col.max = true;
    // Computed from the adjusted copy, since wire_column() reads both flags changed above; the
    // original type could give a fixed type that has no NULL.
    const WireColumn w = wire_column(col);
    put_u8(out, static_cast<std::uint8_t>(Token::ReturnValue));
    put_u16_le(out, ordinal);
    put_b_varchar(out, name);
    put_u8(out, return_value_output);
    put_u32_le(out, usertype_sent(col));
    put_u16_le(out, column_flag::nullable);
    put_type_info(out, col, w, false);
    char field[9];
    // A return value carries its type and its data in one token, so no column metadata is needed
    // before it.
    put_value(out, w, value, field);
}

}  // namespace rowfeed::server::protocol

#include "server/protocol/Requests.h"

#include "server/protocol/Utf16.h"
#include "server/protocol/Wire.h"

#include <cstring>
#include <optional>

namespace rowfeed::server::protocol {
namespace {

void skip_all_headers(ByteReader& r) {
    std::size_t total = r.u32_le();
    if (total < 4 || total - 4 > r.remaining())
        throw ProtocolError("ALL_HEADERS length out of bounds");
    ByteReader headers(r.bytes(total - 4));
    while (!headers.at_end()) {
        std::size_t length = headers.u32_le();
        if (length < 6 || length - 4 > headers.remaining())
            throw ProtocolError("header length out of bounds");
        headers.skip(length - 4);
    }
}

// Names of the procedures a client may call by number instead of by name.
const char* well_known_procedure(std::uint16_t id) {
    static const char* const names[] = {
        nullptr, "sp_cursor", "sp_cursoropen", "sp_cursorprepare", "sp_cursorexecute",
        "sp_cursorprepexec", "sp_cursorunprepare", "sp_cursorfetch", "sp_cursoroption",
        "sp_cursorclose", "sp_executesql", "sp_prepare", "sp_execute", "sp_prepexec",
        "sp_prepexecrpc", "sp_unprepare",
    };
    if (id == 0 || id >= std::size(names))
        throw ProtocolError("unknown procedure id " + std::to_string(id));
    return names[id];
}

constexpr std::uint64_t plp_null = 0xFFFFFFFFFFFFFFFFull;
constexpr std::uint32_t plp_terminator = 0;

// A value of a (max) type: its total length, then chunks up to a zero-length one. The
// chunks are bounded by the message, whatever the total claims.
std::optional<std::string> read_plp(ByteReader& r) {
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
    nvarchar = 0xE7, nchar = 0xEF;
}  // namespace tds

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
        if (t.precision > 38 || t.scale > t.precision)
            throw ProtocolError("decimal parameter precision out of range");
        return t;
    case tds::bigvarchar: case tds::bigchar: case tds::nvarchar: case tds::nchar:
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
        throw ProtocolError("unsupported parameter type " + std::to_string(t.type));
    }
}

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
    default: throw ProtocolError("integer parameter of size " + std::to_string(size));
    }
}

// Fills the parameter's type and value from fixed-size data of the TDS type.
void set_fixed(RpcParam& p, std::uint8_t type, std::string_view data) {
    Value& v = p.value;
    auto expect = [&](std::initializer_list<std::size_t> sizes) {
        for (auto s : sizes)
            if (data.size() == s)
                return;
        throw ProtocolError("parameter value of the wrong size");
    };
    switch (type) {
    case tds::int1:
        p.type = SqlType::TinyInt;
        v.kind = Value::Kind::Integer;
        v.integer = static_cast<std::uint8_t>(data[0]);
        return;
    case tds::int2: case tds::int4: case tds::int8: case tds::intn:
        expect({1, 2, 4, 8});
        p.type = integer_type(data.size());
        v.kind = Value::Kind::Integer;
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
            v.datetime.ticks = static_cast<std::uint32_t>(unsigned_le(data.substr(2, 2))) * 18000;
        } else {
            p.type = SqlType::DateTime;
            v.datetime.days = static_cast<std::int32_t>(signed_le(data.substr(0, 4)));
            v.datetime.ticks = static_cast<std::uint32_t>(unsigned_le(data.substr(4, 4)));
        }
        return;
    default:
        throw ProtocolError("unsupported parameter type");
    }
}

void set_decimal(RpcParam& p, std::uint8_t type, std::string_view data) {
    p.type = (type == tds::numeric || type == tds::numericn) ? SqlType::Numeric : SqlType::Decimal;
    if (data.size() < 2 || data.size() > 17)
        throw ProtocolError("decimal parameter of the wrong size");
    p.value.kind = Value::Kind::Decimal;
    p.value.decimal.negative = data[0] == 0;
    std::memcpy(p.value.decimal.magnitude.data(), data.data() + 1, data.size() - 1);
}

void set_bytes(RpcParam& p, SqlType sql, std::optional<std::string> data, bool utf16) {
    p.type = sql;
    if (!data)
        return;
    p.value.kind = Value::Kind::Bytes;
    p.value.bytes = utf16 ? utf16le_to_utf8(*data) : std::move(*data);
}

void read_value(ByteReader& r, RpcParam& p, const TypeInfo& t) {
    p.max_length = t.max_length;
    p.precision = t.precision;
    p.scale = t.scale;
    switch (t.type) {
    case tds::intn: case tds::bitn: case tds::fltn: case tds::moneyn: case tds::datetimn: {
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
        if (t.max_length == 0xFFFF) {
            data = read_plp(r);
            if (sql == SqlType::VarBinary)
                sql = SqlType::Image;
            else if (sql == SqlType::VarChar)
                sql = SqlType::Text;
        } else {
            std::size_t n = r.u16_le();
            if (n != 0xFFFF)
                data = std::string(r.bytes(n));
        }
        set_bytes(p, sql, std::move(data), utf16);
        if (utf16 && p.max_length != 0xFFFF)
            p.max_length /= 2;
        return;
    }
    case tds::text: case tds::ntext: case tds::image: {
        std::uint32_t n = r.u32_le();
        std::optional<std::string> data;
        if (n != 0xFFFFFFFF)
            data = std::string(r.bytes(n));
        set_bytes(p, t.type == tds::image ? SqlType::Image : SqlType::Text, std::move(data),
                  t.type == tds::ntext);
        return;
    }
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

bool is_separator(std::uint8_t b) {
    return b == batch_flag || b == no_exec_flag || b == batch_flag_72;
}

RpcRequest read_call(ByteReader& r, std::string_view payload) {
    RpcRequest call;
    std::uint16_t name_units = r.u16_le();
    if (name_units == 0xFFFF)
        call.procedure = well_known_procedure(r.u16_le());
    else
        call.procedure = utf16le_to_utf8(r.bytes(std::size_t{name_units} * 2));
    r.skip(2);                                  // option flags: recompile, no metadata
    while (!r.at_end() && !is_separator(static_cast<std::uint8_t>(payload[r.position()]))) {
        RpcParam p;
        std::size_t units = r.u8();
        p.name = utf16le_to_utf8(r.bytes(units * 2));
        std::uint8_t status = r.u8();
        p.output = (status & param_by_reference) != 0;
        TypeInfo t = read_type_info(r);
        read_value(r, p, t);
        call.params.push_back(std::move(p));
    }
    return call;
}

}  // namespace

std::string parse_sql_batch(std::string_view payload) {
    ByteReader r(payload);
    skip_all_headers(r);
    return utf16le_to_utf8(r.bytes(r.remaining()));
}

std::vector<RpcRequest> parse_rpc(std::string_view payload) {
    ByteReader r(payload);
    skip_all_headers(r);
    std::vector<RpcRequest> calls;
    calls.push_back(read_call(r, payload));
    while (!r.at_end()) {
        r.skip(1);                              // the separator
        if (r.at_end())
            break;
        calls.push_back(read_call(r, payload));
    }
    return calls;
}

std::string read_type_info_bytes(ByteReader& r, std::string_view message) {
    const std::size_t start = r.position();
    read_type_info(r);
    return std::string(message.substr(start, r.position() - start));
}

void read_typed_value(ByteReader& r, std::string_view type_info, RpcParam& p) {
    ByteReader declared(type_info);
    read_value(r, p, read_type_info(declared));
}

}  // namespace rowfeed::server::protocol

// Field values in the shell's text forms; see dataset_rows.h. Each value is shown exactly:
// floating-point numbers with the shortest digits that read back as the same number, money
// with its four decimals, bigint and decimals with all their digits, date-times with their
// milliseconds.
#include "tools/rowfeed/dataset_rows.h"

#include "components/Rowfeed.h"
#include "host/db/Field.h"
#include "host/sysutils/DateTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace rowfeed::shell {

namespace {

template <typename Number>
void append_shortest(std::string& out, Number value) {
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

template <typename Number>
std::string shortest(Number value) {
    std::string text;
    append_shortest(text, value);
    return text;
}

std::string hex_of(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex = "0x";
    for (std::size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// A money value has four decimals, which the text keeps: 12.5000.
std::string money_text(host::Currency value) {
    const std::int64_t raw = value.Raw();
    const std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw)
                                            : static_cast<std::uint64_t>(raw);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    return (raw < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

// A money column's value as the server sent it, read from the record's slot, so that the
// full range keeps every digit (through a double it would not). The slot is a null byte,
// then DB-Library's form: high 32 bits then low 32 bits of the ten-thousandths for money,
// one 32-bit count for smallmoney.
std::optional<std::int64_t> exact_money(TRowfeed& query, const host::TField& field) {
    const int column = field.FieldNo();
    if (column < 1)
        return std::nullopt;
    const int type = query.ColumnType(column);
    if (type != mvSQLdb::SQLMONEY && type != mvSQLdb::SQLMONEY4)
        return std::nullopt;
    const std::byte* slot = query.ActiveBuffer() + query.FieldOffset(column);
    if (type == mvSQLdb::SQLMONEY4) {
        std::int32_t value = 0;
        std::memcpy(&value, slot + 1, sizeof value);
        return value;
    }
    std::int32_t high = 0;
    std::uint32_t low = 0;
    std::memcpy(&high, slot + 1, sizeof high);
    std::memcpy(&low, slot + 5, sizeof low);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
}

Cell money_value(TRowfeed& query, const host::TField& field) {
    if (const auto raw = exact_money(query, field))
        return Cell::of(CellKind::number, money_text(host::Currency::FromRaw(*raw)));
    return Cell::of(CellKind::number, money_text(field.AsCurrency()));
}

// The value is read through the field's BLOB stream. A value of no bytes shows as NULL: its
// row carries no value for it.
Cell large_value(const host::TField& field) {
    if (field.IsNull())
        return Cell::null_value();
    const std::string value = field.AsString();
    if (field.DataType() == host::ftMemo)
        return Cell::of(CellKind::text, value);
    return Cell::of(CellKind::binary, hex_of(reinterpret_cast<const unsigned char*>(value.data()), value.size()));
}

Cell bytes_value(const host::TField& field) {
    const bool counted = field.DataType() == host::ftVarBytes;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(field.DataSize()) + 2);
    if (!field.GetData(buffer.data()))
        return Cell::null_value();
    if (!counted)
        return Cell::of(CellKind::binary, hex_of(buffer.data(), static_cast<std::size_t>(field.Size())));
    std::uint16_t length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    const std::size_t shown = std::min<std::size_t>(length, buffer.size() - 2);
    return Cell::of(CellKind::binary, hex_of(buffer.data() + 2, shown));
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian), after H. Hinnant's
// public-domain algorithm.
void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

void put_digits(std::string& out, unsigned value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

// A date-time as yyyy-mm-dd, hh:nn:ss.zzz or both, from its day (counted from 1970-01-01)
// and its milliseconds into that day. Written here rather than through a general
// formatter: an export writes one per value.
void append_timestamp(std::string& text, std::int64_t days_since_1970, unsigned ms_in_day, bool with_date,
                      bool with_time) {
    if (with_date) {
        std::int64_t year = 0;
        unsigned month = 0, day = 0;
        civil_from_days(days_since_1970, year, month, day);
        put_digits(text, static_cast<unsigned>(year), 4);
        text += '-';
        put_digits(text, month, 2);
        text += '-';
        put_digits(text, day, 2);
        if (with_time)
            text += ' ';
    }
    if (with_time) {
        put_digits(text, ms_in_day / 3600000, 2);
        text += ':';
        put_digits(text, ms_in_day / 60000 % 60, 2);
        text += ':';
        put_digits(text, ms_in_day / 1000 % 60, 2);
        text += '.';
        put_digits(text, ms_in_day % 1000, 3);
    }
}

// A date-time value to the nearest millisecond. The whole part counts days from 1899-12-30
// and the fraction's magnitude is the time of day, also before that day (-1.25 is
// 1899-12-29 06:00).
std::string timestamp_text(double value, bool with_date, bool with_time) {
    constexpr std::int64_t ms_per_day = 86400000;
    constexpr std::int64_t days_before_1970 = 25569;
    const double whole = std::trunc(value);
    auto days = static_cast<std::int64_t>(whole);
    auto in_day = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * static_cast<double>(ms_per_day)));
    if (in_day >= ms_per_day) {
        in_day -= ms_per_day;
        ++days;
    }
    std::string text;
    text.reserve(23);
    append_timestamp(text, days - days_before_1970, static_cast<unsigned>(in_day), with_date, with_time);
    return text;
}

Cell float_value(TRowfeed& query, const host::TField& field) {
    const double value = field.AsFloat();
    // A real travels as a 4-byte float: its shortest digits are the float's, not the double's.
    if (field.FieldNo() >= 1 && query.ColumnType(field.FieldNo()) == mvSQLdb::SQLFLT4)
        return Cell::of(CellKind::number, shortest(static_cast<float>(value)));
    return Cell::of(CellKind::number, shortest(value));
}

Cell cell_of(TRowfeed& query, host::TField& field) {
    switch (field.DataType()) {
    case host::ftMemo:
    case host::ftBlob: return large_value(field);
    case host::ftBytes:
    case host::ftVarBytes: return bytes_value(field);
    default: break;
    }
    if (field.IsNull())
        return Cell::null_value();
    switch (field.DataType()) {
    case host::ftSmallint:
    case host::ftInteger:
    case host::ftWord:
    case host::ftAutoInc: {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, field.AsInteger()).ptr;
        return Cell::of(CellKind::number, std::string(digits, end));
    }
    case host::ftLargeint:
    case host::ftFMTBcd: return Cell::of(CellKind::number, field.AsString());
    case host::ftBoolean: return Cell::of(CellKind::boolean, field.AsBoolean() ? "1" : "0");
    case host::ftFloat: return float_value(query, field);
    case host::ftCurrency: return money_value(query, field);
    case host::ftBCD: return Cell::of(CellKind::number, money_text(field.AsCurrency()));
    case host::ftDateTime: return Cell::of(CellKind::text, timestamp_text(field.AsDateTime(), true, true));
    case host::ftDate: return Cell::of(CellKind::text, timestamp_text(field.AsDateTime(), true, false));
    case host::ftTime: return Cell::of(CellKind::text, timestamp_text(field.AsDateTime(), false, true));
    default: return Cell::of(CellKind::text, field.AsString());
    }
}

// The common column types written straight from the record's slot into the cell's own
// text, which keeps its capacity from row to row: no string is made per value. The slot is
// a has-value byte, then the payload: an int as 4 bytes, a float as 8, a varchar's bytes up
// to a NUL or the column's length, a date-time as a double of milliseconds since the start
// of 0001-01-01 (that day counted as day 1). False leaves the cell to the general path.
bool read_from_slot(TRowfeed& query, const host::TField& field, Cell& cell) {
    const int column = field.FieldNo();
    if (column < 1)
        return false;
    const int type = query.ColumnType(column);
    const host::TFieldType field_type = field.DataType();
    const bool known = (field_type == host::ftInteger && type == mvSQLdb::SQLINT4) ||
                       (field_type == host::ftFloat && type == mvSQLdb::SQLFLT8) || field_type == host::ftString ||
                       field_type == host::ftDateTime;
    if (!known)
        return false;
    const std::byte* slot = query.ActiveBuffer() + query.FieldOffset(column);
    const auto* payload = reinterpret_cast<const char*>(slot + 1);
    if (slot[0] != std::byte{1}) {
        cell.kind = CellKind::null;
        cell.text.clear();
        return true;
    }
    switch (field_type) {
    case host::ftInteger: {
        std::int32_t value = 0;
        std::memcpy(&value, payload, sizeof value);
        char digits[16];
        cell.kind = CellKind::number;
        cell.text.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return true;
    }
    case host::ftFloat: {
        double value = 0;
        std::memcpy(&value, payload, sizeof value);
        cell.kind = CellKind::number;
        cell.text.clear();
        append_shortest(cell.text, value);
        return true;
    }
    case host::ftString:
        cell.kind = CellKind::text;
        cell.text.assign(payload, strnlen(payload, static_cast<std::size_t>(field.Size())));
        return true;
    default: {
        constexpr std::int64_t ms_per_day = 86400000;
        constexpr std::int64_t days_before_1970 = 719163;
        double msecs = 0;
        std::memcpy(&msecs, payload, sizeof msecs);
        // Before day 1 is the date-time 0 of a value out of range, which the general path shows.
        if (!(msecs >= static_cast<double>(ms_per_day) && msecs < 4e14))
            return false;
        const auto ms = static_cast<std::int64_t>(msecs);
        cell.kind = CellKind::text;
        cell.text.clear();
        append_timestamp(cell.text, ms / ms_per_day - days_before_1970, static_cast<unsigned>(ms % ms_per_day), true,
                         true);
        return true;
    }
    }
}

bool is_numeric(host::TFieldType type) {
    switch (type) {
    case host::ftSmallint:
    case host::ftInteger:
    case host::ftWord:
    case host::ftAutoInc:
    case host::ftBoolean:
    case host::ftFloat:
    case host::ftCurrency:
    case host::ftBCD:
    case host::ftLargeint:
    case host::ftFMTBcd: return true;
    default: return false;
    }
}

// The most cells a value of the field takes in the text forms above; 0 for large values,
// which have no bound. A string's size counts bytes, never fewer than its cells.
std::size_t declared_width(const TRowfeed& query, const host::TField& field) {
    const int type = field.FieldNo() >= 1 ? query.ColumnType(field.FieldNo()) : 0;
    const auto size = static_cast<std::size_t>(std::max(field.Size(), 0));
    switch (field.DataType()) {
    case host::ftString:
    case host::ftGuid: return size;
    case host::ftBytes:
    case host::ftVarBytes: return 2 + 2 * size;
    case host::ftSmallint: return type == mvSQLdb::SQLINT1 ? 3 : 6;
    case host::ftInteger:
    case host::ftWord:
    case host::ftAutoInc: return 11;
    case host::ftLargeint: return 20;
    case host::ftBoolean: return 1;
    case host::ftFloat: return type == mvSQLdb::SQLFLT4 ? 15 : 24;  // -1.1754944e-38, -2.2250738585072014e-308
    case host::ftCurrency: return type == mvSQLdb::SQLMONEY4 ? 12 : 21;  // -214748.3648, -922337203685477.5808
    case host::ftBCD: return 21;
    // Digits, sign and point, and the 0 before the point of a value all fraction: -0.25.
    case host::ftFMTBcd: return static_cast<std::size_t>(std::max(field.DisplayWidth(), 0)) + 1;
    case host::ftDateTime: return 23;
    case host::ftDate: return 10;
    case host::ftTime: return 12;
    default: return 0;
    }
}

}  // namespace

std::vector<Column> columns_of(const TRowfeed& query) {
    std::vector<Column> columns;
    const host::TFields& fields = query.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        const host::TField* field = fields[i];
        // Headers are the server's names, even where the fields had to make them unique.
        const int column = field->FieldNo();
        std::string name = column >= 1 && !query.ResultColumnName(column).empty() ? query.ResultColumnName(column)
                                                                                  : field->FieldName();
        columns.push_back({std::move(name), is_numeric(field->DataType()), field->FieldName()});
        columns.back().fixed_text = column >= 1 && query.ColumnType(column) == mvSQLdb::SQLCHAR;
        columns.back().declared_width = declared_width(query, *field);
    }
    return columns;
}

void read_row(TRowfeed& query, Row& row) {
    host::TFields& fields = query.Fields();
    row.resize(static_cast<std::size_t>(fields.Count()));
    for (int i = 0; i < fields.Count(); ++i) {
        Cell& cell = row[static_cast<std::size_t>(i)];
        if (!read_from_slot(query, *fields[i], cell))
            cell = cell_of(query, *fields[i]);
    }
}

}  // namespace rowfeed::shell

/*
 * Maps the columns of a prepared SQLite statement to typed result columns and converts stepped
 * rows into values by that mapping. describe() settles each visible column's ColumnInfo and, at
 * the same index, a reading rule in reads_; read() then applies those rules, so it has to follow a
 * describe() of the same statement. For text and image columns, text_tables() names the base
 * tables whose rowids are wanted and set_rowid_column() records where each rowid sits, which has
 * to happen before read() packs them into text pointers.
 */
#include "server/engine/RowReader.h"

#include "server/engine/SqlTypes.h"
#include "server/engine/Tokenizer.h"

#include <cmath>
#include <cstring>

namespace rowfeed::server {

namespace {

// Fills bytes 14 and 15 of a text pointer; read_text_pointer refuses sixteen bytes without it.
constexpr std::uint8_t pointer_mark[2] = {'R', 'F'};

// Writes the low `bytes` bytes of v, least significant first on any host, and drops the rest:
// 0x1234 in two bytes gives 0x34, 0x12. More than 8 bytes would shift by 64 or more, which is
// undefined.
void put_le(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    // The cast comes before the shift because a uint8_t would be promoted to int, where a shift by
    // 32 or more is undefined.
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

// Turns the value into a whole count of 10^-scale units, with the sign held apart: -2.5 at scale 2
// gives negative and a magnitude of 250.
void set_decimal(double value, std::uint8_t scale, DecimalValue& out) {
    out.negative = value < 0;
    const long double scaled = std::round(std::fabs(static_cast<long double>(value)) * std::pow(10.0L, scale));
    const long double two64 = 18446744073709551616.0L;
    // Units beyond 64 bits spill into the high half: 3e19 gives high 1 and low
    // 11553255926290448384.
    const auto high = static_cast<std::uint64_t>(std::floor(scaled / two64));
    const auto low = static_cast<std::uint64_t>(scaled - static_cast<long double>(high) * two64);
    put_le(out.magnitude.data(), low, 8);
    put_le(out.magnitude.data() + 8, high, 8);
}

std::string_view column_text(sqlite3_stmt* stmt, int c) {
    // The text has to be fetched before its byte count, since the first call may convert the value
    // to UTF-8 and the second then counts that form. The view points into SQLite's own buffer, so
    // it ends with the next step or conversion of the column.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))) : std::string_view();
}

// Money kept as text (more digits than a double holds) in units of 1/10000.
std::int64_t money_of_text(std::string_view text) {
    DecimalValue d;
    // Scale 4 makes the magnitude count ten-thousandths, so "12.5" becomes 125000. Text that does
    // not parse reads as 0.
    if (!decimal_from_text(text, 4, d)) return 0;
    std::uint64_t units = 0;
    for (int i = 7; i >= 0; --i) units = units << 8 | d.magnitude[static_cast<std::size_t>(i)];
    return static_cast<std::int64_t>(d.negative ? 0 - units : units);     // modular: the minimum survives
}

// Types an untyped column by the storage class of its present value. 2147483647 gives int and
// 2147483648 gives bigint; a null, or having no row yet, ends in the default and gives int too.
ColumnInfo type_of_value(sqlite3_stmt* stmt, int column, int storage) {
    ColumnInfo c;
    switch (storage) {
    case SQLITE_INTEGER: {
        const std::int64_t v = sqlite3_column_int64(stmt, column);
        parse_type(v >= INT32_MIN && v <= INT32_MAX ? "int" : "bigint", c);
        break;
    }
    case SQLITE_FLOAT: parse_type("float", c); break;
    case SQLITE_BLOB: parse_type("varbinary(8000)", c); break;
    case SQLITE_TEXT: parse_type("varchar(8000)", c); break;
    default: parse_type("int", c); break;
    }
    return c;
}

}  // namespace

// Layout, little-endian: bytes 0-3 the table id, 4-11 the rowid, 12-13 the column id, 14-15 the
// mark. The timestamp repeats the rowid.
TextPointer make_text_pointer(std::int64_t table_id, std::int64_t rowid, int colid) {
    TextPointer p;
    put_le(p.pointer.data(), static_cast<std::uint64_t>(table_id), 4);
    put_le(p.pointer.data() + 4, static_cast<std::uint64_t>(rowid), 8);
    put_le(p.pointer.data() + 12, static_cast<std::uint64_t>(colid), 2);
    p.pointer[14] = pointer_mark[0];
    p.pointer[15] = pointer_mark[1];
    put_le(p.timestamp.data(), static_cast<std::uint64_t>(rowid), 8);
    return p;
}

// On false the three outputs are left untouched. True means only that the mark matched, not that
// the row still exists.
bool read_text_pointer(const std::array<std::uint8_t, 16>& pointer, std::int64_t& table_id, std::int64_t& rowid,
                       int& colid) {
    if (pointer[14] != pointer_mark[0] || pointer[15] != pointer_mark[1]) return false;
    table_id = static_cast<std::int64_t>(get_le(pointer.data(), 4));
    rowid = static_cast<std::int64_t>(get_le(pointer.data() + 4, 8));
    colid = static_cast<int>(get_le(pointer.data() + 12, 2));
    return true;
}

// Refills columns_ and reads_ in step. The type comes from the first source that has one: the
// hint, the catalogue's base column, the declared type, then the current value. Rowid columns set
// earlier are lost, so set_rowid_column has to be called again.
void RowReader::describe(sqlite3_stmt* stmt, int visible, const Translation& translation, Catalogue& catalogue,
                         bool has_row) {
    columns_.clear();
    reads_.clear();
    // Hints go by position, so they count only when there is exactly one per visible column.
    const bool hinted = static_cast<int>(translation.hints.size()) == visible;
    for (int i = 0; i < visible; ++i) {
        ColumnInfo info;
        bool known = false;
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        const TableInfo* base = table ? catalogue.find(table) : nullptr;
        Column read;
        if (hinted && translation.hints[static_cast<std::size_t>(i)].column) {
            info = *translation.hints[static_cast<std::size_t>(i)].column;
            known = true;
        } else if (base && origin) {
            const int c = base->find_column(origin);
            if (c >= 0) {
                info = base->columns[static_cast<std::size_t>(c)];
                read.table_id = base->id;
                // Column ids count from one. A text column typed by another path keeps an empty
                // table name, and text_tables() passes over it.
                read.colid = c + 1;
                read.table = base->name;
                known = true;
            }
        }
        if (!known) {
            const char* declared = sqlite3_column_decltype(stmt, i);
            if (declared && parse_type(declared, info)) {
                known = true;
            } else {
                // A value's storage class means something only on a current row, so without one
                // SQLITE_NULL is passed.
                info = type_of_value(stmt, i, has_row ? sqlite3_column_type(stmt, i) : SQLITE_NULL);
            }
            info.nullable = true;
        }
        if (hinted && translation.hints[static_cast<std::size_t>(i)].name) {
            info.name = *translation.hints[static_cast<std::size_t>(i)].name;
        } else {
            // A hinted item without a name of its own is a plain column, of a view's expression
            // column too, and keeps the name SQLite gives it.
            const char* name = sqlite3_column_name(stmt, i);
            info.name = name ? name : "";
        }
        if (info.type != SqlType::Text && info.type != SqlType::Image) info.table.clear();
        // Picks how read() fetches the value. Int, SmallInt and TinyInt keep the default rule,
        // Integer, and only narrow its range.
        switch (info.type) {
        case SqlType::Float: case SqlType::Real: read.read = Read::Real; break;
        case SqlType::Money: case SqlType::SmallMoney: read.read = Read::Money; break;
        case SqlType::Numeric: case SqlType::Decimal: read.read = Read::Decimal; read.scale = info.scale; break;
        case SqlType::DateTime: case SqlType::SmallDateTime: read.read = Read::DateTime; break;
        case SqlType::Char: read.read = Read::FixedChars; read.length = info.length; break;
        case SqlType::VarChar: read.read = Read::Chars; break;
        // Kept as their canonical text; the wire encodes them from it.
        case SqlType::Date: case SqlType::Time: case SqlType::DateTime2: case SqlType::DateTimeOffset:
        case SqlType::UniqueIdentifier: read.read = Read::Chars; break;
        case SqlType::Text: read.read = Read::Chars; read.text_pointer = true; break;
        case SqlType::Binary: case SqlType::VarBinary: read.read = Read::Bytes; break;
        case SqlType::Image: read.read = Read::Blob; read.text_pointer = true; break;
        case SqlType::Int: read.low = INT32_MIN; read.high = INT32_MAX; break;
        case SqlType::SmallInt: read.low = INT16_MIN; read.high = INT16_MAX; break;
        case SqlType::TinyInt: read.low = 0; read.high = UINT8_MAX; break;
        default: read.read = Read::Integer; break;
        }
        if (!read.text_pointer) read.table.clear();
        columns_.push_back(std::move(info));
        reads_.push_back(std::move(read));
    }
}

// Gives a table once however many text columns it has, in order of first appearance; names that
// iequals matches count as the same.
std::vector<std::string> RowReader::text_tables() const {
    std::vector<std::string> tables;
    for (const auto& r : reads_) {
        if (!r.text_pointer || r.table.empty()) continue;
        bool seen = false;
        for (const auto& t : tables) seen = seen || iequals(t, r.table);
        if (!seen) tables.push_back(r.table);
    }
    return tables;
}

void RowReader::set_rowid_column(std::size_t column, int stmt_column) {
    if (column < reads_.size()) reads_[column].rowid_column = stmt_column;
}

// A limit of 0 sends no bytes and a negative one cuts nothing; columns without a text pointer keep
// their size.
std::size_t RowReader::sent_size(const Column& r, std::size_t size) const {
    if (r.text_pointer && text_limit_ >= 0 && size > static_cast<std::size_t>(text_limit_))
        return static_cast<std::size_t>(text_limit_);
    return size;
}

// Elements are reused from row to row, so only the member that goes with `kind` is current. If
// several integers are out of range, the last such column is returned.
int RowReader::read(sqlite3_stmt* stmt, std::vector<Value>& values) const {
    int overflowing = -1;
    values.resize(reads_.size());
    for (std::size_t i = 0; i < reads_.size(); ++i) {
        const Column& r = reads_[i];
        Value& v = values[i];
        const int c = static_cast<int>(i);
        // Has to be asked before the value is fetched, because a text or blob fetch may convert it
        // and the storage class is then undefined.
        const int storage = sqlite3_column_type(stmt, c);
        if (storage == SQLITE_NULL) {
            v.kind = Value::Kind::Null;
            // Clears the pointer that an earlier row may have left in the reused value.
            if (r.text_pointer) v.text_pointer = TextPointer{};
            continue;
        }
        switch (r.read) {
        case Read::Integer:
            v.kind = Value::Kind::Integer;
            // A real in an integer column is cut toward zero: 2.9 gives 2.
            v.integer = storage == SQLITE_FLOAT ? static_cast<std::int64_t>(sqlite3_column_double(stmt, c))
                                                : sqlite3_column_int64(stmt, c);
            if (v.integer < r.low || v.integer > r.high) overflowing = c;
            break;
        case Read::Real:
            v.kind = Value::Kind::Float;
            v.real = sqlite3_column_double(stmt, c);
            break;
        case Read::Money:
            v.kind = Value::Kind::Integer;
            // All three storage forms end in units of 1/10000: integer 12 gives 120000 and real
            // 12.5 gives 125000.
            if (storage == SQLITE_TEXT) {
                v.integer = money_of_text(column_text(stmt, c));
            } else {
                v.integer = storage == SQLITE_INTEGER ? sqlite3_column_int64(stmt, c) * 10000
                                                      : std::llround(sqlite3_column_double(stmt, c) * 10000.0);
            }
            break;
        case Read::Decimal:
            v.kind = Value::Kind::Decimal;
            // Text keeps all its digits through the decimal parser; other storage, or text that
            // does not parse, goes by way of a double.
            if (storage != SQLITE_TEXT || !decimal_from_text(column_text(stmt, c), r.scale, v.decimal))
                set_decimal(sqlite3_column_double(stmt, c), r.scale, v.decimal);
            break;
        case Read::DateTime: {
            v.kind = Value::Kind::DateTime;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
            // Text that cannot be read as a date is given as null, and the row goes on.
            if (!text || !read_stored_datetime(std::string_view(text, size), v.datetime)) v.kind = Value::Kind::Null;
            break;
        }
        case Read::Chars: case Read::FixedChars: {
            v.kind = Value::Kind::Bytes;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            const std::size_t size = sent_size(r, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
            v.bytes.assign(text ? text : "", size);
            // Pads to the declared length: "ab" in a char(5) gains three spaces. Longer values are
            // not cut.
            if (r.read == Read::FixedChars && v.bytes.size() < r.length) v.bytes.append(r.length - v.bytes.size(), ' ');
            break;
        }
        case Read::Bytes: case Read::Blob: {
            v.kind = Value::Kind::Bytes;
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
            const std::size_t size = sent_size(r, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
            // SQLite gives a null pointer for a zero-length blob, so an empty literal takes its
            // place.
            v.bytes.assign(data ? data : "", size);
            break;
        }
        }
        if (r.text_pointer) {
            const std::int64_t rowid = r.rowid_column >= 0 ? sqlite3_column_int64(stmt, r.rowid_column) : 0;
            v.text_pointer = make_text_pointer(r.table_id, rowid, r.colid);
        }
    }
    return overflowing;
}

}  // namespace rowfeed::server

// READTEXT: a slice of a text or image value, named by the pointer its row carried.
#include "server/engine/SessionImpl.h"

#include <charconv>

namespace rowfeed::server {

// Checks the pointer against the named table and column, reads the whole value by rowid, and sends
// the requested slice as a result of one row and one column. Nothing is sent as a result until all
// checks have passed.
void Session::Impl::read_text(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    // READTEXT [db.][owner.]table.column 0x<pointer> offset size [HOLDLOCK]
    std::size_t i = first + 1;
    std::vector<std::string> parts;
    while (i < last && t[i].is_name()) {
        parts.push_back(t[i++].text);
        if (i < last && t[i].is_symbol(".")) ++i;
        else break;
    }
    if (i + 2 >= last || parts.size() < 2 || t[i].kind != TokenKind::Hex || t[i + 1].kind != TokenKind::Number ||
        t[i + 2].kind != TokenKind::Number)
        return fail(sink, syntax_error(i < last ? t[i].text : t[last - 1].text), ctx);
    // Only the last two parts count; a database or owner before them is not looked at.
    const std::string& table_name = parts[parts.size() - 2];
    const std::string& column_name = parts.back();
    const TableInfo* table = catalogue->find(table_name);
    if (!table) return fail(sink, invalid_object(table_name), ctx);
    const int column = table->find_column(column_name);
    if (column < 0) return fail(sink, invalid_column(column_name), ctx);
    const ColumnInfo& info = table->columns[static_cast<std::size_t>(column)];
    const std::string& hex = t[i].text;
    std::array<std::uint8_t, 16> pointer{};
    // Sixteen bytes need exactly 32 hex digits, two for each byte, so 1F gives 31.
    bool valid = hex.size() == 32;
    for (std::size_t k = 0; valid && k < 16; ++k) {
        unsigned byte = 0;
        std::from_chars(hex.data() + k * 2, hex.data() + k * 2 + 2, byte, 16);
        pointer[k] = static_cast<std::uint8_t>(byte);
    }
    std::int64_t table_id = 0, rowid = 0;
    int colid = 0;
    // The pointer numbers columns from 1 and find_column from 0, so index 0 matches a colid of 1.
    valid = valid && read_text_pointer(pointer, table_id, rowid, colid) && table_id == table->id && colid == column + 1;
    // A pointer to the right table but another column gets its own error, so this test comes
    // before the general one.
    if (!valid && hex.size() == 32 && table_id == table->id && colid != column + 1)
        return fail(sink, make_error(7125, 16, 1, "The text, ntext, or image pointer value conflicts with the column name specified."), ctx);
    const std::string pointer_text = "0x" + hex;
    if (!valid) return fail(sink, make_error(7123, 16, 1, "Invalid text, ntext, or image pointer value " + pointer_text + "."), ctx);
    const std::string sql = "SELECT " + quote_identifier(info.name) + " FROM " + quote_identifier(table->name) + " WHERE rowid = ?1";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        Translation translation;
        return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
    }
    Statement stmt(raw);
    sqlite3_bind_int64(stmt.get(), 1, rowid);
    // The row may have been deleted since the client was given the pointer.
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
        return fail(sink, make_error(7123, 16, 1, "Invalid text, ntext, or image pointer value " + pointer_text + "."), ctx);
    if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
        return fail(sink, make_error(7133, 16, 1, "NULL textptr (text, ntext, or image pointer) passed to READTEXT function."), ctx);
    // The bytes belong to SQLite and last only while the statement stays on this row. For an empty
    // value the pointer is null, which the copy below allows for.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt.get(), 0));
    const auto length = static_cast<std::int64_t>(sqlite3_column_bytes(stmt.get(), 0));
    std::int64_t offset = 0, size = 0;
    if (!parse_whole_number(t[i + 1].text, offset) || !parse_whole_number(t[i + 2].text, size) || offset < 0)
        return fail(sink, syntax_error(t[i + 1].text), ctx);
    // With 10 bytes, offset 8 and size 3 are refused as 11 is past the end, while offset 10 with
    // size 0 gives an empty slice.
    if (offset > length || (size > 0 && offset + size > length))
        return fail(sink, make_error(7124, 16, 1, "The offset and length specified in the READTEXT statement is greater than the actual data length of " + std::to_string(length) + "."), ctx);
    // A size of 0 means the rest of the value: 10 bytes from offset 4 leave 6.
    if (size <= 0) size = length - offset;
    // Applied after the range check, so TEXTSIZE shortens the slice and never causes an error. A
    // negative setting means no limit.
    if (textsize >= 0 && size > textsize) size = textsize;
    ColumnInfo out = info;
    out.table = table->name;
    sink.begin_result({out});
    row.assign(1, Value{});
    row[0].kind = Value::Kind::Bytes;
    row[0].bytes.assign(data ? data + offset : "", static_cast<std::size_t>(size));
    row[0].text_pointer = make_text_pointer(table->id, rowid, column + 1);
    sink.row(row);
    // Swapping with an empty vector frees the memory, which clear() would keep; the row belongs to
    // the session and the slice may be large.
    std::vector<Value>().swap(row);
    done(sink, ctx);
}

}  // namespace rowfeed::server

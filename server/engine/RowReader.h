// Turns the columns of a prepared SQLite statement into the columns a result declares, and
// each stepped row into values, without allocating per row: the value vector is reused.
#pragma once

#include "server/engine/Catalogue.h"
#include "server/engine/Session.h"
#include "server/engine/Translator.h"

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace rowfeed::server {

// A text pointer names a value by its table, row and column; it is never a host address.
TextPointer make_text_pointer(std::int64_t table_id, std::int64_t rowid, int colid);
bool read_text_pointer(const std::array<std::uint8_t, 16>& pointer, std::int64_t& table_id, std::int64_t& rowid,
                       int& colid);

class RowReader {
public:
    // Describes the first `visible` columns; has_row says whether a row has been stepped, so
    // that an expression without a known type takes the type of its first value.
    void describe(sqlite3_stmt* stmt, int visible, const Translation& translation, Catalogue& catalogue,
                  bool has_row);
    // Columns beyond the visible ones hold the rowids of text and image columns' tables.
    void set_rowid_column(std::size_t column, int stmt_column);
    const std::vector<ColumnInfo>& columns() const { return columns_; }
    // Text and image values sent in rows are cut to this many bytes.
    void set_text_limit(std::int64_t bytes) { text_limit_ = bytes; }
    // Gives the column of an integer value that lies outside the type its column was described
    // with (an expression typed by its first value, say), or -1: such a row must not be sent,
    // it would wrap.
    [[nodiscard]] int read(sqlite3_stmt* stmt, std::vector<Value>& values) const;

    // The base table of each text or image column, for the rowids to add; empty if none.
    std::vector<std::string> text_tables() const;

private:
    enum class Read : std::uint8_t { Integer, Real, Money, Decimal, DateTime, Chars, FixedChars, Bytes, Blob };
    struct Column {
        Read read = Read::Integer;
        std::uint32_t length = 0;
        std::uint8_t scale = 0;
        std::int64_t low = INT64_MIN, high = INT64_MAX;   // an integer column's range
        bool text_pointer = false;
        std::int64_t table_id = 0;
        int colid = 0;
        int rowid_column = -1;
        std::string table;
    };

    // The bytes of a value that are sent: those of text and image columns up to the text limit.
    std::size_t sent_size(const Column& r, std::size_t size) const;

    std::vector<ColumnInfo> columns_;
    std::vector<Column> reads_;
    std::int64_t text_limit_ = -1;
};

}  // namespace rowfeed::server

// The shell's own picture of one result, independent of where it came from: named columns
// and rows of cells, each cell already in the text form every output format starts from.
// The dataset side (dataset_rows.cpp) fills it; the formats (table, csv, json) write it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace rowfeed::shell {

enum class CellKind {
    null,
    number,      // text is a number as JSON writes it: 42, -1.5, 1e+20, 12.5000
    boolean,     // text is "1" or "0"
    text,        // text is the value, UTF-8
    binary       // text is the value in hexadecimal with the 0x prefix
};

struct Cell {
    CellKind kind = CellKind::null;
    std::string text;

    static Cell null_value() { return {}; }
    static Cell of(CellKind kind, std::string text) { return {kind, std::move(text)}; }
};

struct Column {
    Column(std::string name_, bool numeric_, std::string key_ = {})
        : name(std::move(name_)), numeric(numeric_), key(std::move(key_)) {}
    // The server's name: headers of tables and CSV.
    std::string name;
    // Numbers are right-aligned in a table.
    bool numeric = false;
    // A fixed-length character column (char, nchar), whose width -Y sets apart.
    bool fixed_text = false;
    // The most cells a value of the column's type can take (0: no bound, as for text(max)):
    // a table that has to fix its widths before the last row sizes the column to hold it.
    std::size_t declared_width = 0;
    // The field's name, unique within the result where the server's names repeat: keys of
    // JSON objects, which must not. Empty means the same as name.
    std::string key;
    const std::string& json_key() const { return key.empty() ? name : key; }
};

using Row = std::vector<Cell>;

// Receives one result after another. A writer may hold the rows of a result until it ends
// (the table needs every width first) or write each row as it comes (csv, json).
class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    virtual void begin_result(const std::vector<Column>& columns) = 0;
    virtual void add_row(const Row& row) = 0;
    virtual void end_result() = 0;
};

// The table shows at most this many characters of a value by default.
inline constexpr std::size_t default_max_width = 80;

// The writer of a format, writing to out. The table cuts a value longer than max_width
// characters to that width, its end marked "..." (0: never cut); CSV and JSON never cut.
std::unique_ptr<ResultWriter> make_table_writer(std::ostream& out, std::size_t max_width = default_max_width);

// How the table is laid out, beyond the width of its values.
struct TableStyle {
    std::size_t max_width = default_max_width;
    // The same for fixed-length character columns; unset, max_width holds for them too.
    std::optional<std::size_t> fixed_max_width;
    // Lines longer than this many cells go on in lines of their own (0: never).
    std::size_t line_width = 0;
    // The header before the first row and again every headers_every rows (0: once; -1: never).
    int headers_every = 0;
    std::string separator = " ";
    // No blanks pad a value to its column's width.
    bool trim = false;
    // Rows held to measure the columns; a result longer than that is sized from them and
    // from its columns' declared widths, and a later value wider still is cut to its column.
    std::size_t rows_measured = 1000;
};
std::unique_ptr<ResultWriter> make_table_writer(std::ostream& out, TableStyle style);
std::unique_ptr<ResultWriter> make_csv_writer(std::ostream& out);
std::unique_ptr<ResultWriter> make_json_writer(std::ostream& out);

}  // namespace rowfeed::shell

// CSV as RFC 4180 writes it: a header line of the field names, one line per row, lines
// ended by CRLF, a field quoted when it holds a comma, a quote, CR or LF (quotes doubled).
// NULL is an empty field; an empty string is written "" so the two stay apart. Results
// follow each other separated by an empty line.
#include "tools/rowfeed/result.h"

namespace rowfeed::shell {

namespace {

std::string quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string field = "\"";
    for (char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

std::string field_text(const Cell& cell) {
    switch (cell.kind) {
    case CellKind::null: return "";
    case CellKind::text: return cell.text.empty() ? "\"\"" : quoted(cell.text);
    default: return quoted(cell.text);
    }
}

class CsvWriter : public ResultWriter {
public:
    explicit CsvWriter(std::ostream& out) : out_(out) {}

    void begin_result(const std::vector<Column>& columns) override {
        if (results_++ > 0)
            out_ << "\r\n";
        for (std::size_t i = 0; i < columns.size(); ++i)
            out_ << (i > 0 ? "," : "") << quoted(columns[i].name);
        out_ << "\r\n";
    }

    void add_row(const Row& row) override {
        for (std::size_t i = 0; i < row.size(); ++i)
            out_ << (i > 0 ? "," : "") << field_text(row[i]);
        out_ << "\r\n";
    }

    void end_result() override { out_.flush(); }

private:
    std::ostream& out_;
    int results_ = 0;
};

}  // namespace

std::unique_ptr<ResultWriter> make_csv_writer(std::ostream& out) {
    return std::make_unique<CsvWriter>(out);
}

}  // namespace rowfeed::shell

// CSV as RFC 4180 writes it: a header line of the field names, one line per row, lines
// ended by CRLF, a field quoted when it holds a comma, a quote, CR or LF (quotes doubled).
// NULL is an empty field; an empty string is written "" so the two stay apart. Results
// follow each other separated by an empty line.
#include "tools/rowfeed/result.h"

namespace rowfeed::shell {

namespace {

bool needs_quotes(const std::string& text) {
    for (char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

void append_quoted(std::string& line, const std::string& text) {
    if (!needs_quotes(text)) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void append_field(std::string& line, const Cell& cell) {
    switch (cell.kind) {
    case CellKind::null: return;
    case CellKind::text:
        if (cell.text.empty())
            line += "\"\"";
        else
            append_quoted(line, cell.text);
        return;
    default: append_quoted(line, cell.text);
    }
}

class CsvWriter : public ResultWriter {
public:
    explicit CsvWriter(std::ostream& out) : out_(out) {}

    void begin_result(const std::vector<Column>& columns) override {
        if (results_++ > 0)
            out_ << "\r\n";
        line_.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                line_ += ',';
            append_quoted(line_, columns[i].name);
        }
        line_ += "\r\n";
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    }

    // The line is made in a buffer kept from row to row and written whole.
    void add_row(const Row& row) override {
        line_.clear();
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                line_ += ',';
            append_field(line_, row[i]);
        }
        line_ += "\r\n";
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    }

    void end_result() override { out_.flush(); }

private:
    std::ostream& out_;
    int results_ = 0;
    std::string line_;
};

}  // namespace

std::unique_ptr<ResultWriter> make_csv_writer(std::ostream& out) {
    return std::make_unique<CsvWriter>(out);
}

}  // namespace rowfeed::shell

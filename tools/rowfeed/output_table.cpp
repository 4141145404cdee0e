// The aligned table: field names as headers, a line of dashes, one line per row, numbers
// right-aligned, NULL shown as NULL. Rows are held until the result ends, since a column is
// as wide as its widest value.
#include "tools/rowfeed/result.h"

#include <algorithm>

namespace rowfeed::shell {

namespace {

// Columns are measured in code points, so that UTF-8 text lines up on a terminal.
std::size_t display_width(const std::string& text) {
    std::size_t width = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++width;
    return width;
}

// A value from the server is shown, never obeyed: line breaks and tabs become blanks and
// other control characters '?', so neither the layout nor the terminal can be taken over.
std::string printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
        else if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return shown;
}

// The first max_width characters, the last three of them dots when the text is longer.
std::string cut(std::string text, std::size_t max_width) {
    if (max_width == 0 || display_width(text) <= max_width)
        return text;
    const std::size_t kept = max_width > 3 ? max_width - 3 : max_width;
    std::size_t characters = 0, end = 0;
    for (; end < text.size(); ++end)
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == kept)
            break;
    text.resize(end);
    return max_width > 3 ? text + "..." : text;
}

std::string cell_text(const Cell& cell, std::size_t max_width) {
    if (cell.kind == CellKind::null)
        return "NULL";
    return printable(cut(cell.text, max_width));
}

class TableWriter : public ResultWriter {
public:
    TableWriter(std::ostream& out, std::size_t max_width) : out_(out), max_width_(max_width) {}

    void begin_result(const std::vector<Column>& columns) override {
        columns_ = columns;
        rows_.clear();
    }

    void add_row(const Row& row) override {
        std::vector<std::string> texts;
        texts.reserve(row.size());
        for (const Cell& cell : row)
            texts.push_back(cell_text(cell, max_width_));
        rows_.push_back(std::move(texts));
    }

    void end_result() override {
        std::vector<std::size_t> widths;
        std::vector<std::string> headers;
        for (const Column& column : columns_) {
            headers.push_back(printable(column.name));
            widths.push_back(display_width(headers.back()));
        }
        for (const auto& row : rows_)
            for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
                widths[i] = std::max(widths[i], display_width(row[i]));

        write_line(headers, widths, false);
        std::vector<std::string> dashes;
        for (std::size_t width : widths)
            dashes.emplace_back(width, '-');
        write_line(dashes, widths, false);
        for (const auto& row : rows_)
            write_line(row, widths, true);
        rows_.clear();
    }

private:
    void write_line(const std::vector<std::string>& texts, const std::vector<std::size_t>& widths,
                    bool align_numbers) {
        std::string line;
        for (std::size_t i = 0; i < texts.size() && i < widths.size(); ++i) {
            if (i > 0)
                line += ' ';
            const std::size_t pad = widths[i] - std::min(widths[i], display_width(texts[i]));
            const bool right = align_numbers && columns_[i].numeric;
            if (right)
                line.append(pad, ' ');
            line += texts[i];
            if (!right && i + 1 < texts.size())
                line.append(pad, ' ');
        }
        out_ << line << '\n';
    }

    std::ostream& out_;
    std::size_t max_width_;
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace

std::unique_ptr<ResultWriter> make_table_writer(std::ostream& out, std::size_t max_width) {
    return std::make_unique<TableWriter>(out, max_width);
}

}  // namespace rowfeed::shell

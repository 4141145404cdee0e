// The aligned table: field names as headers, a line of dashes, one line per row, numbers
// right-aligned, NULL shown as NULL. A column is as wide as its widest value among the first
// rows: those are held until the widths are known, and every row after them is written as it
// comes, so a result of any size takes the same memory. When more rows follow the measured
// ones, a column is also as wide as its type's widest value, up to the width values are cut
// to; a later value wider than its column is cut to it, so the lines stay aligned. Without
// padding (-W) nothing waits and nothing is cut but at the width asked.
#include "tools/rowfeed/result.h"
#include "tools/rowfeed/text_width.h"

#include <algorithm>

namespace rowfeed::shell {

namespace {

// A value from the server is shown, never obeyed: line breaks and tabs become blanks and
// other control characters '?', so neither the layout nor the terminal can be taken over.
std::string printable(std::string shown) {
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
        else if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return shown;
}

// The first max_width cells, the last three of them dots when the text is longer.
std::string cut(std::string text, std::size_t max_width) {
    if (max_width == 0 || display_width(text) <= max_width)
        return text;
    const std::size_t kept = max_width > 3 ? max_width - 3 : max_width;
    text.resize(prefix_fitting(text, kept));
    return max_width > 3 ? text + "..." : text;
}

std::string cell_text(const Cell& cell, std::size_t max_width) {
    if (cell.kind == CellKind::null)
        return "NULL";
    return printable(cut(cell.text, max_width));
}

class TableWriter : public ResultWriter {
public:
    TableWriter(std::ostream& out, TableStyle style) : out_(out), style_(std::move(style)) {}

    void begin_result(const std::vector<Column>& columns) override {
        columns_ = columns;
        rows_.clear();
        widths_.clear();
        headers_.clear();
        written_ = 0;
        for (const Column& column : columns_)
            headers_.push_back(printable(column.name));
        if (style_.trim)
            start_streaming(true);
    }

    void add_row(const Row& row) override {
        // Once streaming, one set of texts serves every row.
        std::vector<std::string> held;
        std::vector<std::string>& texts = streaming_ ? texts_ : held;
        texts.resize(row.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            texts[i] = cell_text(row[i], streaming_ && !style_.trim ? column_limit(i) : width_limit(i));
        if (streaming_) {
            write_row(texts);
            return;
        }
        rows_.push_back(std::move(held));
        if (rows_.size() >= style_.rows_measured)
            start_streaming(true);
    }

    void end_result() override {
        if (!streaming_)
            start_streaming(false);
        if (written_ == 0 && style_.headers_every >= 0)
            write_header();
        streaming_ = false;
    }

private:
    // The widths from the rows held so far, which are then written; with more rows to come,
    // also from what the columns' types can hold.
    void start_streaming(bool more_to_come) {
        widths_.clear();
        for (const std::string& header : headers_)
            widths_.push_back(display_width(header));
        for (const auto& row : rows_)
            for (std::size_t i = 0; i < row.size() && i < widths_.size(); ++i)
                widths_[i] = std::max(widths_[i], display_width(row[i]));
        if (more_to_come)
            for (std::size_t i = 0; i < widths_.size(); ++i)
                widths_[i] = std::max(widths_[i], declared_width(i));
        streaming_ = true;
        for (const auto& row : rows_)
            write_row(row);
        std::vector<std::vector<std::string>>().swap(rows_);
    }

    void write_row(const std::vector<std::string>& texts) {
        const auto every = static_cast<std::size_t>(style_.headers_every);
        if (style_.headers_every >= 0 && (written_ == 0 || (every > 0 && written_ % every == 0)))
            write_header();
        write_line(texts, true);
        ++written_;
    }

    // The widest a later value may be: its column's width, and no wider than values are
    // cut to anyway. 0: never cut (a column of no declared bound, with cutting off).
    std::size_t column_limit(std::size_t column) const {
        const std::size_t limit = width_limit(column);
        if (limit == 0 && declared_width_of(column) == 0)
            return 0;
        return limit == 0 ? widths_[column] : std::min(widths_[column], limit);
    }

    // What the column's type can hold, within the width values are cut to, with room for
    // NULL; 0 when neither bounds it.
    std::size_t declared_width(std::size_t column) const {
        const std::size_t limit = width_limit(column);
        const std::size_t declared = declared_width_of(column);
        if (limit == 0 && declared == 0)
            return 0;
        const std::size_t bound = declared == 0 ? limit : limit == 0 ? declared : std::min(declared, limit);
        return std::max(bound, null_width);
    }

    std::size_t declared_width_of(std::size_t column) const {
        return column < columns_.size() ? columns_[column].declared_width : 0;
    }

    std::size_t width_limit(std::size_t column) const {
        if (column < columns_.size() && columns_[column].fixed_text && style_.fixed_max_width)
            return *style_.fixed_max_width;
        return style_.max_width;
    }

    void write_header() {
        write_line(headers_, false);
        std::vector<std::string> dashes;
        for (std::size_t i = 0; i < widths_.size(); ++i)
            dashes.emplace_back(style_.trim ? display_width(headers_[i]) : widths_[i], '-');
        write_line(dashes, false);
    }

    void write_line(const std::vector<std::string>& texts, bool align_numbers) {
        const std::vector<std::size_t>& widths = widths_;
        std::string& line = line_;
        line.clear();
        for (std::size_t i = 0; i < texts.size() && i < widths.size(); ++i) {
            if (i > 0)
                line += style_.separator;
            const std::size_t pad =
                style_.trim ? 0 : widths[i] - std::min(widths[i], display_width(texts[i]));
            const bool right = align_numbers && columns_[i].numeric;
            if (right)
                line.append(pad, ' ');
            line += texts[i];
            if (!right && i + 1 < texts.size())
                line.append(pad, ' ');
        }
        write_wrapped(line);
    }

    // A line wider than the line width goes on in lines of that width.
    void write_wrapped(std::string_view line) {
        if (style_.line_width > 0)
            while (display_width(line) > style_.line_width) {
                const std::size_t cut_at = std::max<std::size_t>(prefix_fitting(line, style_.line_width), 1);
                out_.write(line.data(), static_cast<std::streamsize>(cut_at));
                out_.put('\n');
                line.remove_prefix(cut_at);
            }
        out_.write(line.data(), static_cast<std::streamsize>(line.size()));
        out_.put('\n');
    }

    std::ostream& out_;
    static constexpr std::size_t null_width = 4;

    TableStyle style_;
    std::vector<Column> columns_;
    std::vector<std::string> headers_;
    std::vector<std::size_t> widths_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> texts_;
    std::string line_;
    bool streaming_ = false;
    std::size_t written_ = 0;
};

}  // namespace

std::unique_ptr<ResultWriter> make_table_writer(std::ostream& out, std::size_t max_width) {
    TableStyle style;
    style.max_width = max_width;
    return make_table_writer(out, std::move(style));
}

std::unique_ptr<ResultWriter> make_table_writer(std::ostream& out, TableStyle style) {
    return std::make_unique<TableWriter>(out, std::move(style));
}

}  // namespace rowfeed::shell

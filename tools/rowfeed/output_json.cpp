// JSON: each result is an array of objects, one per row, keyed by field name. Numbers are
// numbers, bit values true or false, NULL null, binary values hexadecimal strings ("0x..."),
// and a text or image value shown by its length an object {"length": N}. Strings are
// escaped so that any byte sequence the server sends gives valid JSON.
#include "tools/rowfeed/result.h"

#include <cstdio>

namespace rowfeed::shell {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t utf8_sequence_length(const std::string& text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // A run of plain ASCII is appended whole.
        std::size_t plain = i;
        while (plain < text.size() && is_plain(static_cast<unsigned char>(text[plain])))
            ++plain;
        out.append(text, i, plain - i);
        i = plain;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += text[i++];
        } else if (c == '\n') {
            out += "\\n", ++i;
        } else if (c == '\r') {
            out += "\\r", ++i;
        } else if (c == '\t') {
            out += "\\t", ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped, ++i;
        } else if (c < 0x80) {
            out += text[i++];
        } else if (const std::size_t length = utf8_sequence_length(text, i)) {
            out.append(text, i, length);
            i += length;
        } else {
            // A byte that is not UTF-8 is shown as the replacement character.
            out += "\\ufffd", ++i;
        }
    }
    out += '"';
}

void append_value(std::string& out, const Cell& cell) {
    switch (cell.kind) {
    case CellKind::null: out += "null"; break;
    case CellKind::number: out += cell.text; break;
    case CellKind::boolean: out += cell.text == "0" ? "false" : "true"; break;
    case CellKind::text:
    case CellKind::binary: append_string(out, cell.text); break;
    }
}

class JsonWriter : public ResultWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    // Each key is escaped once per result; a row is made in a buffer kept from row to row
    // and written whole.
    void begin_result(const std::vector<Column>& columns) override {
        keys_.clear();
        for (const Column& column : columns) {
            std::string key;
            append_string(key, column.json_key());
            keys_.push_back(key + ": ");
        }
        rows_ = 0;
        out_ << '[';
    }

    void add_row(const Row& row) override {
        line_.assign(rows_++ > 0 ? ",\n  {" : "\n  {");
        for (std::size_t i = 0; i < row.size() && i < keys_.size(); ++i) {
            if (i > 0)
                line_ += ", ";
            line_ += keys_[i];
            append_value(line_, row[i]);
        }
        line_ += '}';
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    }

    void end_result() override {
        out_ << (rows_ > 0 ? "\n]\n" : "]\n");
        out_.flush();
    }

private:
    std::ostream& out_;
    std::vector<std::string> keys_;
    std::string line_;
    int rows_ = 0;
};

}  // namespace

std::unique_ptr<ResultWriter> make_json_writer(std::ostream& out) {
    return std::make_unique<JsonWriter>(out);
}

}  // namespace rowfeed::shell

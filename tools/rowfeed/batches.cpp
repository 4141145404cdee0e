// Splitting input into batches at "go" lines; see batches.h.
#include "tools/rowfeed/batches.h"

namespace rowfeed::shell {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

}  // namespace

bool is_go_line(std::string_view line) { return equals_ignoring_case(trimmed(line), "go"); }

bool is_exit_line(std::string_view line) {
    const std::string_view word = trimmed(line);
    return equals_ignoring_case(word, "exit") || equals_ignoring_case(word, "quit");
}

bool is_blank(std::string_view text) { return trimmed(text).empty(); }

std::optional<std::string> BatchCollector::add_line(std::string_view line) {
    if (is_go_line(line))
        return finish();
    // A script written on another system keeps its CR before each LF; the server needs none.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    text_.append(line);
    text_.push_back('\n');
    ++lines_;
    return std::nullopt;
}

std::optional<std::string> BatchCollector::finish() {
    std::string batch;
    batch.swap(text_);
    lines_ = 0;
    if (is_blank(batch))
        return std::nullopt;
    return batch;
}

std::vector<std::string> split_batches(std::string_view script) {
    std::vector<std::string> batches;
    BatchCollector collector;
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        if (auto batch = collector.add_line(line))
            batches.push_back(std::move(*batch));
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    }
    if (auto batch = collector.finish())
        batches.push_back(std::move(*batch));
    return batches;
}

}  // namespace rowfeed::shell

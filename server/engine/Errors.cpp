/*
 * Builds error messages from a number, severity, state and text, and carries them through SQLite,
 * whose functions can fail only with a string. encode_function_error() packs the four values into
 * one text and decode_function_error() unpacks them, so the two must agree on the tag and the
 * order of the fields.
 */
#include "server/engine/Errors.h"

#include <charconv>

namespace rowfeed::server {

namespace {
constexpr std::string_view function_error_tag = "rowfeed:";
}

Message make_error(int number, int severity, int state, std::string text) {
    Message m;
    m.number = number;
    m.severity = static_cast<std::uint8_t>(severity);
    m.state = static_cast<std::uint8_t>(state);
    m.text = std::move(text);
    return m;
}

Message syntax_error(std::string_view near) {
    return make_error(102, 15, 1, "Incorrect syntax near '" + std::string(near) + "'.");
}

Message invalid_object(std::string_view name) {
    return make_error(208, 16, 1, "Invalid object name '" + std::string(name) + "'.");
}

Message invalid_column(std::string_view name) {
    return make_error(207, 16, 1, "Invalid column name '" + std::string(name) + "'.");
}

Message conversion_failed(std::string_view value, std::string_view type) {
    return make_error(245, 16, 1,
                      "Conversion failed when converting the varchar value '" + std::string(value) +
                          "' to data type " + std::string(type) + ".");
}

Message nested_too_deeply_error() {
    return make_error(191, 15, 1,
                      "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller "
                      "queries.");
}

// Error 517 becomes "rowfeed:517:16:1:" and its text. The text comes last and unescaped, so it may
// contain colons itself.
std::string encode_function_error(int number, int severity, int state, std::string_view text) {
    return std::string(function_error_tag) + std::to_string(number) + ":" + std::to_string(severity) + ":" +
           std::to_string(state) + ":" + std::string(text);
}

bool decode_function_error(std::string_view s, Message& message) {
    // Searched for, not expected at the start, so words in front of the tag do no harm. Without a
    // tag, message stays unchanged.
    const auto at = s.find(function_error_tag);
    if (at == std::string_view::npos) return false;
    s.remove_prefix(at + function_error_tag.size());
    int fields[3] = {0, 0, 0};
    for (int& f : fields) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f);
        // The end is compared before *end is read, because a string_view need not have a
        // terminator.
        if (ec != std::errc() || end == s.data() + s.size() || *end != ':') return false;
        s.remove_prefix(static_cast<std::size_t>(end - s.data()) + 1);
    }
    message = make_error(fields[0], fields[1], fields[2], std::string(s));
    return true;
}

}  // namespace rowfeed::server

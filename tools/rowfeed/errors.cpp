// Error texts in the style of SQL Server's tools; see errors.h.
#include "tools/rowfeed/errors.h"

namespace rowfeed::shell {

namespace {

// Splits at each CR or LF. The empty piece between the two characters of a CRLF is dropped, so
// "a\r\nb" gives a and b, and a message of line breaks alone gives no lines.
std::vector<std::string> non_empty_lines(std::string_view message) {
    std::vector<std::string> lines;
    while (!message.empty()) {
        const std::size_t end = message.find_first_of("\r\n");
        const std::string_view line = message.substr(0, end);
        if (!line.empty())
            lines.emplace_back(line);
        // On the last line end is npos, and end + 1 would wrap to 0: nothing would be removed and
        // the loop would not end.
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
    }
    return lines;
}

}  // namespace

std::vector<std::string> sql_error_lines(int error_code, std::string_view message, int severity,
                                         int state) {
    std::vector<std::string> lines = non_empty_lines(message);
    if (lines.empty())
        lines.emplace_back(error_code > 0 ? "(no message text)" : "unknown error");
    if (error_code <= 0)
        return lines;
    std::string heading = "Msg " + std::to_string(error_code);
    if (severity > 0)
        heading += ", Level " + std::to_string(severity) + ", State " + std::to_string(state);
    // With code 547, severity 16 and state 1, "a\rb" becomes "Msg: a" and "Msg 547, Level 16,
    // State 1: b".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        lines[i] = (last ? heading + ": " : std::string("Msg: ")) + lines[i];
    }
    return lines;
}

}  // namespace rowfeed::shell

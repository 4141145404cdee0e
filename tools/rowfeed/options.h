// The command line of the rowfeed shell: connection settings in the manner of SQL Server's
// command-line tools (-S, -d, -U, -E, -P, -t), where the statements come from (-Q, -i, or the
// terminal), parameters for :name markers, the output format and the trace switch.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rowfeed::shell {

enum class OutputFormat { table, csv, json };

struct Options {
    std::string server = "local";
    std::optional<std::string> database;
    std::optional<std::string> login;
    bool trusted = false;
    std::optional<int> timeout_seconds;
    // Given with -P: accepted, with a warning that other users can see it.
    std::optional<std::string> password;
    std::optional<std::string> query;
    std::optional<std::string> input_file;
    std::vector<std::pair<std::string, std::string>> params;
    OutputFormat format = OutputFormat::table;
    // --max-width: characters of a value the table shows (0: all); unset, the table's default.
    std::optional<std::size_t> max_width;
    bool trace = false;
    bool help = false;
};

// A command line that cannot be run as given; the shell exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program name.
Options parse_options(std::span<const std::string_view> args);

std::string usage_text();

}  // namespace rowfeed::shell

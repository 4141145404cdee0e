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
    // -Y: the same for fixed-length character columns (char, nchar).
    std::optional<std::size_t> fixed_max_width;
    // -w: the table's lines are wrapped at this many cells (0: never).
    std::size_t line_width = 0;
    bool trace = false;
    bool help = false;
    bool version = false;
    // -b: the first failing batch ends the run.
    bool exit_on_error = false;
    // -V: errors of this severity and above fail a batch; milder ones are only shown.
    int failure_severity = 11;
    // --verbose: also the notes of a changed database or language.
    bool verbose = false;
    // --timing: each batch's time on standard error.
    bool timing = false;
    // -e: each batch written to standard output before it runs.
    bool echo = false;
    // -o FILE: results and messages go to FILE instead of standard output.
    std::optional<std::string> output_file;
    // -v NAME=VALUE: scripting variables for $(NAME).
    std::vector<std::pair<std::string, std::string>> variables;
    // -l: seconds a login may take; unset, -t's time-out holds for the login too.
    std::optional<int> login_timeout_seconds;
    // -h N: the table's header again every N rows; -1: no header.
    int headers_every = 0;
    // -s SEP: between the table's columns (default one blank).
    std::string separator = " ";
    // -W: the table's values without the blanks that pad them to the column's width.
    bool trim = false;
    // --pager: results taller than the terminal go through $ROWFEED_PAGER, $PAGER or less.
    bool pager = false;
    // --dblib-defaults: the session keeps DB-Library's SET options.
    bool dblib_defaults = false;
};

// A command line that cannot be run as given; the shell exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program name.
Options parse_options(std::span<const std::string_view> args);

std::string usage_text();

// "--name=value" splits into the name and the value; "--name" alone has no value.
std::pair<std::string_view, std::string_view> split_long(std::string_view arg);

}  // namespace rowfeed::shell

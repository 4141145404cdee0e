// Statements arrive in batches, as in SQL Server's tools: lines are collected until a line
// that holds only "go" (any case, blanks around it allowed, optionally a repeat count:
// "go 3"), and each batch goes to the server as one text. Lines of their own that start
// with a colon are the shell's commands, never SQL: ":r FILE" reads FILE in their place,
// ":setvar NAME VALUE" sets a scripting variable, ":timing on|off" switches the batches'
// times, ":quit" ends the run; so do "exit" and "quit". $(NAME) in a line is replaced by the variable's value before anything else.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rowfeed::shell {

// The repeat count of a line that ends a batch ("go" is 1); nullopt for any other line.
std::optional<int> go_count(std::string_view line);
bool is_go_line(std::string_view line);
// True for "exit", "quit", ":exit" or ":quit" alone on a line (any case).
bool is_exit_line(std::string_view line);
// True when the text holds nothing but blanks and line breaks.
bool is_blank(std::string_view text);

// What one line of input asks for.
struct LineAction {
    enum class Kind {
        none,       // the line joined the batch (or was a command done here)
        run,        // run batch, repeat times
        include,    // read the lines of file next
        quit,       // end the run (the pending batch is dropped)
        timing,     // show each batch's time from now on (timing_on) or not
        error       // the line is refused (message); the batch is dropped
    };
    Kind kind = Kind::none;
    std::string batch;
    int repeat = 1;
    std::string file;
    std::string message;
    bool timing_on = false;
};

class BatchCollector {
public:
    // variables: the -v ones; a name not among them is looked up in the environment.
    explicit BatchCollector(std::vector<std::pair<std::string, std::string>> variables = {});

    // Adds one line (without its line break).
    LineAction add_line(std::string_view line);
    // The statements collected since the last "go", if any (a script may end without one).
    std::optional<std::string> finish();
    // Whether lines of an unfinished batch are waiting.
    bool pending() const { return !text_.empty(); }
    // The number of the next line within the batch, for a prompt ("1> ", "2> ").
    int next_line_number() const { return lines_ + 1; }

private:
    // The line with every $(NAME) replaced; nullopt (and message set) for an unknown name.
    std::optional<std::string> substituted(std::string_view line, std::string& message) const;
    std::optional<LineAction> command(std::string_view line);

    std::map<std::string, std::string> variables_;
    std::string text_;
    int lines_ = 0;
};

// A script's text as its lines, without their line breaks.
std::vector<std::string> script_lines(std::string_view script);

}  // namespace rowfeed::shell

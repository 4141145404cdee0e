// Statements arrive in batches, as in SQL Server's tools: lines are collected until a line
// that holds only "go" (any case, blanks around it allowed), and each batch goes to the
// server as one text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::shell {

// True for a line that ends a batch.
bool is_go_line(std::string_view line);
// True for "exit" or "quit" alone on a line (any case), which ends an interactive session
// when typed at the start of a batch.
bool is_exit_line(std::string_view line);
// True when the text holds nothing but blanks and line breaks.
bool is_blank(std::string_view text);

class BatchCollector {
public:
    // Adds one line (without its line break); returns the finished batch when the line was
    // "go" and the batch holds a statement. A blank batch is dropped.
    std::optional<std::string> add_line(std::string_view line);
    // The statements collected since the last "go", if any (a script may end without one).
    std::optional<std::string> finish();
    // Whether lines of an unfinished batch are waiting.
    bool pending() const { return !text_.empty(); }
    // The number of the next line within the batch, for a prompt ("1> ", "2> ").
    int next_line_number() const { return lines_ + 1; }

private:
    std::string text_;
    int lines_ = 0;
};

// A whole script split into its batches.
std::vector<std::string> split_batches(std::string_view script);

}  // namespace rowfeed::shell

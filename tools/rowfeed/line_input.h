// Where the lines of an interactive or piped session come from: the terminal, with line
// editing and a history kept in ~/.rowfeed_history (created 0600, never through a symbolic
// link), or any other standard input, read line by line without prompts.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>

namespace rowfeed::shell {

class LineInput {
public:
    virtual ~LineInput() = default;
    // The next line without its line break; nullopt at the end of the input.
    virtual std::optional<std::string> read_line(const std::string& prompt) = 0;
    // Whether a person is typing (prompts are shown; an unfinished batch at the end is dropped).
    virtual bool interactive() const = 0;
};

// Warnings (a history file that cannot be used) go to err.
std::unique_ptr<LineInput> make_terminal_input(std::ostream& err);
std::unique_ptr<LineInput> make_stream_input(std::istream& in);

}  // namespace rowfeed::shell

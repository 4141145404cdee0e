// Line sources; see line_input.h.
#include "tools/rowfeed/line_input.h"

#include "host/classes/Stream.h"
#include "host/sysutils/Exceptions.h"
#include "tools/rowfeed/batches.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <editline/readline.h>

namespace rowfeed::shell {

namespace {

constexpr int history_lines = 1000;

// The history file's name, or empty when there is no home directory.
std::string history_path() {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return {};
    return std::string(home) + "/.rowfeed_history";
}

class TerminalInput : public LineInput {
public:
    explicit TerminalInput(std::ostream& err) : history_(history_path()) {
        using_history();
        stifle_history(history_lines);
        if (history_.empty())
            return;
        // Made (or checked) as a private file first, so that the library's own writes
        // later go to this user's file, mode 0600, and never through a symbolic link.
        try {
            ::close(host::OpenPrivateFile(history_, false));
            read_history(history_.c_str());
        } catch (const host::Exception& error) {
            err << "rowfeed: history not kept: " << error.Message() << '\n';
            history_.clear();
        }
    }

    std::optional<std::string> read_line(const std::string& prompt) override {
        const std::unique_ptr<char, decltype(&std::free)> line(readline(prompt.c_str()), &std::free);
        if (!line)
            return std::nullopt;
        std::string text(line.get());
        if (!is_blank(text))
            remember(text);
        return text;
    }

    bool interactive() const override { return true; }

private:
    void remember(const std::string& text) {
        add_history(text.c_str());
        if (!history_.empty())
            write_history(history_.c_str());
    }

    std::string history_;
};

class StreamInput : public LineInput {
public:
    explicit StreamInput(std::istream& in) : in_(in) {}

    std::optional<std::string> read_line(const std::string&) override {
        std::string line;
        if (!std::getline(in_, line))
            return std::nullopt;
        return line;
    }

    bool interactive() const override { return false; }

private:
    std::istream& in_;
};

}  // namespace

std::unique_ptr<LineInput> make_terminal_input(std::ostream& err) {
    return std::make_unique<TerminalInput>(err);
}

std::unique_ptr<LineInput> make_stream_input(std::istream& in) {
    return std::make_unique<StreamInput>(in);
}

}  // namespace rowfeed::shell

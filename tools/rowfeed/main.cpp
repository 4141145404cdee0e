// rowfeed: a command-line SQL shell on the components. It reads the command line, finds the
// login's password, connects, makes sure the embedded default has its sample database, and
// runs the batches of -Q, -i, a piped standard input or the terminal.
#include "tools/rowfeed/batches.h"
#include "tools/rowfeed/errors.h"
#include "tools/rowfeed/gen_command.h"
#include "tools/rowfeed/line_input.h"
#include "tools/rowfeed/options.h"
#include "tools/rowfeed/pager.h"
#include "tools/rowfeed/password.h"
#include "tools/rowfeed/sample_database.h"
#include "tools/rowfeed/script_text.h"
#include "tools/rowfeed/session.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace rowfeed::shell {

namespace {

// The password a SQL Server login needs: -P (with a warning), ROWFEED_PASSWORD, or a prompt.
// The embedded server and trusted logins need none.
std::string login_password(const Options& options) {
    if (options.password) {
        std::cerr << "rowfeed: warning: a password given with -P is visible to other users of "
                     "this machine; use ROWFEED_PASSWORD or the prompt instead\n";
        return *options.password;
    }
    if (!options.login || options.trusted || is_embedded_server(options.server))
        return {};
    if (auto password = password_from_environment())
        return *password;
    if (auto password = prompt_password("Password for " + *options.login + ": "))
        return *password;
    throw UsageError("no password for login '" + *options.login +
                     "': set ROWFEED_PASSWORD or run from a terminal");
}

// A script file as UTF-8 text; a directory, an unreadable file or undecodable text is a
// usage error, so a typing mistake never runs as an empty script that succeeds.
std::string read_script(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw UsageError("cannot read script '" + path + "': it is a directory");
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf()) || file.bad())
        throw UsageError("cannot read script '" + path + "'");
    try {
        return script_text(text.str());
    } catch (const ScriptTextError& bad) {
        throw UsageError("cannot read script '" + path + "': " + bad.what());
    }
}

// Where the lines come from: the lines of files read with :r first, innermost first, then
// the main input (a script, -Q's text, the terminal or a pipe).
class LineSources {
public:
    explicit LineSources(LineInput* input, std::vector<std::string> lines = {}) : input_(input) {
        if (!lines.empty() || !input)
            files_.push_back({std::move(lines), 0});
    }

    std::optional<std::string> next(const std::string& prompt) {
        while (!files_.empty()) {
            auto& [lines, at] = files_.back();
            if (at < lines.size())
                return lines[at++];
            files_.pop_back();
        }
        return input_ ? input_->read_line(prompt) : std::nullopt;
    }

    // A file read with :r; a file that reads itself would never end.
    void include(const std::string& path) {
        if (files_.size() >= max_depth)
            throw UsageError(":r nests deeper than " + std::to_string(max_depth) + " files");
        files_.push_back({script_lines(read_script(path)), 0});
    }

    bool interactive() const { return input_ && input_->interactive(); }

private:
    static constexpr std::size_t max_depth = 32;
    LineInput* input_;
    std::vector<std::pair<std::vector<std::string>, std::size_t>> files_;
};

class Runner {
public:
    Runner(Session& session, const Options& options, std::ostream& out)
        : session_(session), options_(options), out_(out), collector_(options.variables) {}

    // Results go through pager at the terminal.
    void page_with(std::optional<std::string> pager) { pager_ = std::move(pager); }

    // Runs every batch of the sources; the exit status.
    int run(LineSources& sources) {
        for (;;) {
            const std::string prompt =
                sources.interactive() ? std::to_string(collector_.next_line_number()) + "> " : "";
            const auto line = sources.next(prompt);
            if (!line)
                break;
            LineAction action = collector_.add_line(*line);
            if (!act(action, sources))
                return status_;
        }
        if (sources.interactive())
            out_ << '\n';
        else if (auto batch = collector_.finish())
            run_batch(*batch, 1);
        return status_;
    }

private:
    // False when the run ends here.
    bool act(LineAction& action, LineSources& sources) {
        switch (action.kind) {
        case LineAction::Kind::none: return true;
        case LineAction::Kind::quit: return false;
        case LineAction::Kind::timing: session_.set_timing(action.timing_on); return true;
        case LineAction::Kind::run: return run_batch(action.batch, action.repeat);
        case LineAction::Kind::include:
            try {
                sources.include(action.file);
                return true;
            } catch (const UsageError& error) {
                return fail(error.what());
            }
        case LineAction::Kind::error: return fail(action.message);
        }
        return true;
    }

    bool fail(const std::string& message) {
        std::cerr << "rowfeed: " << message << std::endl;
        status_ = exit_sql_error;
        return !options_.exit_on_error;
    }

    bool run_batch(const std::string& batch, int repeat) {
        std::optional<PagedBatch> paged;
        if (pager_)
            paged.emplace(out_, *pager_, terminal_rows());
        if (options_.echo)
            out_ << batch << std::flush;
        for (int i = 0; i < repeat; ++i)
            if (!session_.run_batch(batch)) {
                status_ = exit_sql_error;
                if (options_.exit_on_error)
                    return false;
            }
        return true;
    }

    Session& session_;
    const Options& options_;
    std::ostream& out_;
    BatchCollector collector_;
    std::optional<std::string> pager_;
    int status_ = exit_success;
};

// `rowfeed gen ...`: connects as the shell does and runs one generator.
int run_gen_command(std::span<const std::string_view> args) {
    const GenOptions gen = parse_gen_options(args);
    if (gen.connection.help) {
        std::cout << gen_usage_text();
        return exit_success;
    }
    Session session(gen.connection, login_password(gen.connection), std::cout, std::cerr);
    if (!session.connect() || !session.ensure_sample_database())
        return exit_usage_or_connection;
    run_gen(gen, session.server(), std::cout);
    return exit_success;
}

// -o FILE: results and messages go there instead of the terminal.
std::unique_ptr<std::ofstream> open_output(const Options& options) {
    if (!options.output_file)
        return nullptr;
    auto file = std::make_unique<std::ofstream>(*options.output_file, std::ios::binary | std::ios::trunc);
    if (!*file)
        throw UsageError("cannot write output file '" + *options.output_file + "'");
    return file;
}

int run(std::span<const std::string_view> args) {
    if (!args.empty() && args[0] == "gen")
        return run_gen_command(args.subspan(1));
    const Options options = parse_options(args);
    if (options.help) {
        std::cout << usage_text();
        return exit_success;
    }
    if (options.version) {
        std::cout << "rowfeed " << ROWFEED_VERSION << '\n';
        return exit_success;
    }
    std::vector<std::string> lines;
    if (options.query)
        lines = script_lines(*options.query);
    else if (options.input_file)
        lines = script_lines(read_script(*options.input_file));
    const auto output_file = open_output(options);
    std::ostream& out = output_file ? *output_file : std::cout;

    Session session(options, login_password(options), out, output_file ? *output_file : std::cerr);
    if (!session.connect() || !session.ensure_sample_database())
        return exit_usage_or_connection;
    Runner runner(session, options, out);
    if (options.query || options.input_file) {
        LineSources sources(nullptr, std::move(lines));
        return runner.run(sources);
    }
    const bool at_terminal = ::isatty(STDIN_FILENO) == 1;
    const auto input = at_terminal ? make_terminal_input(std::cerr) : make_stream_input(std::cin);
    if (at_terminal && !output_file && ::isatty(STDOUT_FILENO) == 1 && terminal_rows() > 0)
        runner.page_with(pager_command(options.pager));
    LineSources sources(input.get());
    return runner.run(sources);
}

}  // namespace

}  // namespace rowfeed::shell

int main(int argc, char** argv) {
    // Line editing reads and redraws characters in the terminal's encoding; in the "C"
    // locale it drops every byte outside ASCII.
    std::setlocale(LC_CTYPE, "");
    // Standard output is written through the streams alone, in large blocks: tied to C's
    // stdio, every insertion would be a call of its own.
    std::ios::sync_with_stdio(false);
    std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        return rowfeed::shell::run(args);
    } catch (const rowfeed::shell::UsageError& error) {
        std::cerr << "rowfeed: " << error.what() << "\nTry 'rowfeed --help'.\n";
        return rowfeed::shell::exit_usage_or_connection;
    } catch (const std::exception& error) {
        std::cerr << "rowfeed: " << error.what() << '\n';
        return rowfeed::shell::exit_usage_or_connection;
    }
}

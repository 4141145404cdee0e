// rowfeed: a command-line SQL shell on the components. It reads the command line, finds the
// login's password, connects, makes sure the embedded default has its sample database, and
// runs the batches of -Q, -i, a piped standard input or the terminal.
#include "tools/rowfeed/batches.h"
#include "tools/rowfeed/errors.h"
#include "tools/rowfeed/gen_command.h"
#include "tools/rowfeed/line_input.h"
#include "tools/rowfeed/options.h"
#include "tools/rowfeed/password.h"
#include "tools/rowfeed/sample_database.h"
#include "tools/rowfeed/session.h"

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

std::string read_script(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw UsageError("cannot read script '" + path + "'");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int run_batches(Session& session, const std::vector<std::string>& batches) {
    int status = exit_success;
    for (const std::string& batch : batches)
        if (!session.run_batch(batch))
            status = exit_sql_error;
    return status;
}

// Lines from the terminal or a pipe, each batch run when its "go" arrives.
int run_lines(Session& session, LineInput& input) {
    int status = exit_success;
    BatchCollector collector;
    for (;;) {
        const std::string prompt =
            input.interactive() ? std::to_string(collector.next_line_number()) + "> " : "";
        const auto line = input.read_line(prompt);
        if (!line)
            break;
        if (!collector.pending() && is_exit_line(*line))
            return status;
        if (auto batch = collector.add_line(*line))
            if (!session.run_batch(*batch))
                status = exit_sql_error;
    }
    if (input.interactive())
        std::cout << '\n';
    else if (auto batch = collector.finish())
        if (!session.run_batch(*batch))
            status = exit_sql_error;
    return status;
}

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

int run(std::span<const std::string_view> args) {
    if (!args.empty() && args[0] == "gen")
        return run_gen_command(args.subspan(1));
    const Options options = parse_options(args);
    if (options.help) {
        std::cout << usage_text();
        return exit_success;
    }
    std::vector<std::string> batches;
    if (options.query)
        batches = split_batches(*options.query);
    else if (options.input_file)
        batches = split_batches(read_script(*options.input_file));

    Session session(options, login_password(options), std::cout, std::cerr);
    if (!session.connect() || !session.ensure_sample_database())
        return exit_usage_or_connection;
    if (options.query || options.input_file)
        return run_batches(session, batches);
    if (::isatty(STDIN_FILENO) == 1) {
        const auto input = make_terminal_input(std::cerr);
        return run_lines(session, *input);
    }
    const auto input = make_stream_input(std::cin);
    return run_lines(session, *input);
}

}  // namespace

}  // namespace rowfeed::shell

int main(int argc, char** argv) {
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

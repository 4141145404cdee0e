// Parsing the shell's command line; see options.h.
#include "tools/rowfeed/options.h"

#include <charconv>

namespace rowfeed::shell {

namespace {

// Walks the arguments; an option's value may follow it ("-S host") or, for the one-letter
// options, be attached to it ("-Shost"), and for the long ones follow an equals sign.
class ArgumentCursor {
public:
    explicit ArgumentCursor(std::span<const std::string_view> args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }
    std::string_view take() { return args_[next_++]; }

    std::string value_for(std::string_view option, std::string_view attached) {
        if (!attached.empty())
            return std::string(attached);
        if (done())
            throw UsageError("option " + std::string(option) + " needs a value");
        return std::string(take());
    }

private:
    std::span<const std::string_view> args_;
    std::size_t next_ = 0;
};

int parse_timeout(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
        throw UsageError("-t takes a time-out in seconds (0 to 65535), not '" + text + "'");
    return value;
}

std::size_t parse_max_width(const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 1'000'000)
        throw UsageError("--max-width takes a number of characters (0 for no limit), not '" + text + "'");
    return value;
}

OutputFormat parse_format(const std::string& text) {
    if (text == "table")
        return OutputFormat::table;
    if (text == "csv")
        return OutputFormat::csv;
    if (text == "json")
        return OutputFormat::json;
    throw UsageError("--format takes table, csv or json, not '" + text + "'");
}

bool is_param_name(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_')
            return false;
    }
    return true;
}

std::pair<std::string, std::string> parse_param(const std::string& text) {
    const std::size_t equals = text.find('=');
    std::string name = equals == std::string::npos ? text : text.substr(0, equals);
    if (!name.empty() && name.front() == ':')
        name.erase(0, 1);
    if (equals == std::string::npos || !is_param_name(name))
        throw UsageError("--param takes NAME=VALUE, not '" + text + "'");
    return {name, text.substr(equals + 1)};
}

// "--name=value" splits into the name and the value; "--name" alone has no value.
std::pair<std::string_view, std::string_view> split_long(std::string_view arg) {
    const std::size_t equals = arg.find('=');
    if (equals == std::string_view::npos)
        return {arg, {}};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

void check_consistent(const Options& options) {
    if (options.query && options.input_file)
        throw UsageError("-Q and -i cannot be used together");
    if (options.trusted && options.login)
        throw UsageError("-E (trusted login) and -U cannot be used together");
    if (options.trusted && options.password)
        throw UsageError("-E (trusted login) takes no password");
    if (options.server.empty())
        throw UsageError("-S needs a server name");
}

}  // namespace

Options parse_options(std::span<const std::string_view> args) {
    Options options;
    ArgumentCursor cursor(args);
    while (!cursor.done()) {
        const std::string_view arg = cursor.take();
        if (arg.starts_with("--")) {
            const auto [name, attached] = split_long(arg);
            if (name == "--help" && attached.empty())
                options.help = true;
            else if (name == "--trace" && attached.empty())
                options.trace = true;
            else if (name == "--format")
                options.format = parse_format(cursor.value_for(name, attached));
            else if (name == "--max-width")
                options.max_width = parse_max_width(cursor.value_for(name, attached));
            else if (name == "--param")
                options.params.push_back(parse_param(cursor.value_for(name, attached)));
            else
                throw UsageError("unknown option " + std::string(arg));
            continue;
        }
        if (arg.size() < 2 || arg[0] != '-')
            throw UsageError("unexpected argument '" + std::string(arg) + "'");
        const char letter = arg[1];
        const std::string_view attached = arg.substr(2);
        const std::string option(arg.substr(0, 2));
        switch (letter) {
        case 'S': options.server = cursor.value_for(option, attached); break;
        case 'd': options.database = cursor.value_for(option, attached); break;
        case 'U': options.login = cursor.value_for(option, attached); break;
        case 'P': options.password = cursor.value_for(option, attached); break;
        case 't': options.timeout_seconds = parse_timeout(cursor.value_for(option, attached)); break;
        case 'Q': options.query = cursor.value_for(option, attached); break;
        case 'i': options.input_file = cursor.value_for(option, attached); break;
        case 'E':
        case '?':
            if (!attached.empty())
                throw UsageError("unknown option " + std::string(arg));
            if (letter == 'E')
                options.trusted = true;
            else
                options.help = true;
            break;
        default: throw UsageError("unknown option " + std::string(arg));
        }
    }
    if (!options.help)
        check_consistent(options);
    return options;
}

std::string usage_text() {
    return "usage: rowfeed [options]\n"
           "\n"
           "Runs SQL on SQL Server or on the embedded local server: one query (-Q), a script\n"
           "(-i), or statements typed at the prompt, each batch ended by 'go' on a line of its\n"
           "own ('exit' or 'quit' leaves).\n"
           "\n"
           "Connection:\n"
           "  -S SERVER        host:port, host,port, host\\instance, a FreeTDS server name,\n"
           "                   or the embedded server: local (default) or local:DIR\n"
           "  -d DATABASE      database to use (embedded default: sample, created on first run)\n"
           "  -U LOGIN         SQL Server login; the password comes from ROWFEED_PASSWORD\n"
           "                   or is asked for without echo\n"
           "  -E               trusted (integrated) login, the default without -U\n"
           "  -P PASSWORD      password on the command line (visible to other users: avoid)\n"
           "  -t SECONDS       login and query time-out (default 30, 0 = none)\n"
           "\n"
           "Input:\n"
           "  -Q QUERY         run QUERY and exit\n"
           "  -i FILE          run the batches of FILE (separated by 'go' lines) and exit\n"
           "  --param NAME=VALUE\n"
           "                   value of the :NAME marker in the statements (repeatable)\n"
           "\n"
           "Output:\n"
           "  --format FORMAT  table (default), csv or json\n"
           "  --max-width N    the table cuts longer values to N characters (default 80,\n"
           "                   0 = never); CSV and JSON always write whole values\n"
           "  --trace          write the DB-Library trace to standard error\n"
           "  --help           this text\n"
           "\n"
           "Exit status: 0 success, 1 after an SQL error, 2 usage or connection error.\n";
}

}  // namespace rowfeed::shell

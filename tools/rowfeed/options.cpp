// Parsing the shell's command line; see options.h.
#include "tools/rowfeed/options.h"

#include <charconv>

namespace rowfeed::shell {

namespace {

// Walks the arguments; an option's value may follow it ("-S host") or, for the one-letter
// options, be attached to it ("-Shost"), and for the long ones follow an equals sign.
class ArgumentCursor {
public:
    // Keeps a view of the arguments, not a copy, so the caller's array has to outlive the cursor.
    explicit ArgumentCursor(std::span<const std::string_view> args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }
    // Has no bounds check of its own: call it only after done() has returned false, as the loop in
    // parse_options and value_for both do.
    std::string_view take() { return args_[next_++]; }

    // An attached value wins and leaves the cursor where it is; otherwise the next argument is
    // consumed, whatever it looks like. That is what lets "-h -1" work: "-1" is taken as the value
    // and is never read as an option. The copy returned does not depend on the argument array.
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

// Accepts a whole decimal number from low to high, both included. from_chars skips no blanks and
// takes no plus sign, and it reports an error for empty text or a number too large for int.
// Comparing end with the end of the text refuses trailing characters: "30s" parses as 30 but stops
// before the "s", so it throws.
int parse_number(const std::string& option, const std::string& text, int low, int high, const char* what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(option + " takes " + what + " (" + std::to_string(low) + " to " +
                         std::to_string(high) + "), not '" + text + "'");
    return value;
}

// Shared by -t and -l, so both have the same range, and 0 passes for both.
int parse_timeout(const std::string& option, const std::string& text) {
    return parse_number(option, text, 0, 65535, "a time-out in seconds");
}

// Separate from parse_number because the result is a std::size_t. Parsing into an unsigned type
// makes from_chars refuse a minus sign, so "-1" throws instead of wrapping to a huge width. 0 is
// let through and means no limit.
std::size_t parse_max_width(std::string_view option, const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 1'000'000)
        throw UsageError(std::string(option) + " takes a number of characters (0 for no limit), not '" + text + "'");
    return value;
}

// The comparison is exact, so "CSV" in capitals is refused.
OutputFormat parse_format(const std::string& text) {
    if (text == "table")
        return OutputFormat::table;
    if (text == "csv")
        return OutputFormat::csv;
    if (text == "json")
        return OutputFormat::json;
    throw UsageError("--format takes table, csv or json, not '" + text + "'");
}

// Compares against ASCII ranges instead of calling isalnum, whose answer would depend on the
// locale that main sets. A digit may come first, so "1" is a valid name; the empty name is not.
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

// Splits at the first equals sign, so "a=b=c" gives the name "a" and the value "b=c", and "id="
// gives an empty value. Without an equals sign the whole text stands in as the name until the
// check below throws.
std::pair<std::string, std::string> parse_param(const std::string& text) {
    const std::size_t equals = text.find('=');
    std::string name = equals == std::string::npos ? text : text.substr(0, equals);
    // The name may be written as the marker appears in the statement: ":id=5" gives {"id", "5"}.
    // Just one colon is dropped, so "::id=5" still fails the name check.
    if (!name.empty() && name.front() == ':')
        name.erase(0, 1);
    // The test for a missing equals sign has to come before the return: npos + 1 wraps to 0, and
    // the value would become the whole text.
    if (equals == std::string::npos || !is_param_name(name))
        throw UsageError("--param takes NAME=VALUE, not '" + text + "'");
    return {name, text.substr(equals + 1)};
}

// Splits like parse_param, but a leading colon is not dropped, so ":x=1" is refused here.
std::pair<std::string, std::string> parse_variable(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || !is_param_name(text.substr(0, equals)))
        throw UsageError("-v takes NAME=VALUE, not '" + text + "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// parse_options passes only the five letters of its switch cases, so default stands for '?'. A new
// switch letter needs a case in both places; added only there, it would show the help.
void set_switch(Options& options, char letter) {
    switch (letter) {
    case 'E': options.trusted = true; break;
    case 'b': options.exit_on_error = true; break;
    case 'e': options.echo = true; break;
    case 'W': options.trim = true; break;
    default: options.help = true; break;
    }
}

// Runs on the finished options, not during the parse, so a conflict is found in whichever order
// the two options were given.
void check_consistent(const Options& options) {
    if (options.query && options.input_file)
        throw UsageError("-Q and -i cannot be used together");
    if (options.trusted && options.login)
        throw UsageError("-E (trusted login) and -U cannot be used together");
    if (options.trusted && options.password)
        throw UsageError("-E (trusted login) takes no password");
    // The server starts out as "local", so it is empty only when -S was given an empty argument.
    if (options.server.empty())
        throw UsageError("-S needs a server name");
}

}  // namespace

// Cuts at the first equals sign, so "--param=a=b" gives "--param" and "a=b". Both parts are views
// into arg and live no longer than its characters do.
std::pair<std::string_view, std::string_view> split_long(std::string_view arg) {
    const std::size_t equals = arg.find('=');
    if (equals == std::string_view::npos)
        return {arg, {}};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// Goes through the arguments once, left to right, and throws at the first one it cannot use. An
// option given twice keeps its last value, except --param and -v, which add to their lists in the
// order given.
Options parse_options(std::span<const std::string_view> args) {
    Options options;
    ArgumentCursor cursor(args);
    while (!cursor.done()) {
        const std::string_view arg = cursor.take();
        // Has to be tested before the one-letter options, which would otherwise read the second
        // dash as the letter. A bare "--" also ends up here and is refused as unknown.
        if (arg.starts_with("--")) {
            const auto [name, attached] = split_long(arg);
            // Switches without a value insist on an empty attached part, so "--help=yes" falls
            // through the chain to the unknown option error instead of being taken as --help.
            if (name == "--help" && attached.empty())
                options.help = true;
            else if (name == "--trace" && attached.empty())
                options.trace = true;
            else if (name == "--version" && attached.empty())
                options.version = true;
            else if (name == "--verbose" && attached.empty())
                options.verbose = true;
            else if (name == "--timing" && attached.empty())
                options.timing = true;
            else if (name == "--pager" && attached.empty())
                options.pager = true;
            else if (name == "--dblib-defaults" && attached.empty())
                options.dblib_defaults = true;
            else if (name == "--format")
                options.format = parse_format(cursor.value_for(name, attached));
            else if (name == "--max-width")
                options.max_width = parse_max_width(name, cursor.value_for(name, attached));
            else if (name == "--param")
                options.params.push_back(parse_param(cursor.value_for(name, attached)));
            else
                throw UsageError("unknown option " + std::string(arg));
            continue;
        }
        // The size test comes first because arg[1] is read below; it also refuses a lone "-". The
        // word "gen" is handled before this function, and only as the first argument, so anywhere
        // else it is unexpected.
        if (arg.size() < 2 || arg[0] != '-')
            throw UsageError("unexpected argument '" + std::string(arg) + "'");
        const char letter = arg[1];
        const std::string_view attached = arg.substr(2);
        // The two-character form, such as "-t", is what the error messages name, without any value
        // attached to it.
        const std::string option(arg.substr(0, 2));
        switch (letter) {
        case 'S': options.server = cursor.value_for(option, attached); break;
        case 'd': options.database = cursor.value_for(option, attached); break;
        case 'U': options.login = cursor.value_for(option, attached); break;
        case 'P': options.password = cursor.value_for(option, attached); break;
        case 't': options.timeout_seconds = parse_timeout(option, cursor.value_for(option, attached)); break;
        case 'l': options.login_timeout_seconds = parse_timeout(option, cursor.value_for(option, attached)); break;
        case 'V':
            // Even with 1, informational messages do not fail a batch, since counts_as_failure
            // also asks is_error.
            options.failure_severity = parse_number(option, cursor.value_for(option, attached), 1, 25, "a severity");
            break;
        case 'h':
            // The upper bound is the largest int, so only the lower one restricts what fits the
            // type. 0, the field's default, is accepted too.
            options.headers_every = parse_number(option, cursor.value_for(option, attached), -1, 2147483647,
                                                 "a number of rows, -1 for no header");
            break;
        case 's': options.separator = cursor.value_for(option, attached); break;
        // Writes the same field as --max-width, so whichever of the two comes last on the command
        // line holds.
        case 'y': options.max_width = parse_max_width(option, cursor.value_for(option, attached)); break;
        case 'Y': options.fixed_max_width = parse_max_width(option, cursor.value_for(option, attached)); break;
        case 'w':
            // The cast cannot wrap, because parse_number returns at least 8 here. The field's
            // default of 0, never wrapping, therefore comes only from leaving -w out.
            options.line_width = static_cast<std::size_t>(
                parse_number(option, cursor.value_for(option, attached), 8, 65536, "a line width in characters"));
            break;
        case 'o': options.output_file = cursor.value_for(option, attached); break;
        case 'v': options.variables.push_back(parse_variable(cursor.value_for(option, attached))); break;
        case 'Q': options.query = cursor.value_for(option, attached); break;
        case 'i': options.input_file = cursor.value_for(option, attached); break;
        case 'E':
        case '?':
        case 'b':
        case 'e':
        case 'W':
            // One-letter switches cannot be bundled: "-be" is refused as unknown, not read as -b
            // and -e.
            if (!attached.empty())
                throw UsageError("unknown option " + std::string(arg));
            set_switch(options, letter);
            break;
        default: throw UsageError("unknown option " + std::string(arg));
        }
    }
    // A request for help is honoured even beside conflicting options, such as -E with -U. Errors
    // thrown during the loop still come first, and --version does not skip the check.
    if (!options.help)
        check_consistent(options);
    return options;
}

// The defaults and ranges in this text are written by hand, not taken from Options or the parser.
// A change there, for example to failure_severity = 11, has to be repeated here.
std::string usage_text() {
    return "usage: rowfeed [options]\n"
           "       rowfeed gen update-sql|update-params ...  (see rowfeed gen update-sql --help)\n"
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
           "  -l SECONDS       login time-out (default: that of -t)\n"
           "  --dblib-defaults keep DB-Library's session options instead of the ANSI ones\n"
           "                   SQL Server's command-line tools set\n"
           "\n"
           "Input:\n"
           "  -Q QUERY         run QUERY and exit\n"
           "  -i FILE          run the batches of FILE (separated by 'go' lines) and exit\n"
           "  --param NAME=VALUE\n"
           "                   value of the :NAME marker in the statements (repeatable);\n"
           "                   without any, a colon is text like any other\n"
           "  -v NAME=VALUE    scripting variable, written as $(NAME) (repeatable); scripts\n"
           "                   set more with :setvar NAME VALUE\n"
           "  -e               echo each batch before it runs\n"
           "  -b               stop at the first batch that fails (exit status 1)\n"
           "  -V SEVERITY      errors from this severity on fail a batch (default 11)\n"
           "\n"
           "In scripts and at the prompt: 'go N' runs the batch N times, ':r FILE' reads\n"
           "FILE in its place, ':setvar NAME VALUE' sets a variable, ':timing on|off' shows\n"
           "the batches' times, 'exit' and 'quit' (or ':quit') leave.\n"
           "\n"
           "Output:\n"
           "  --format FORMAT  table (default), csv or json\n"
           "  --max-width N    the table cuts longer values to N characters (default 80,\n"
           "                   0 = never); CSV and JSON always write whole values\n"
           "  -o FILE          write results and messages to FILE\n"
           "  -h ROWS          the table repeats its header every ROWS rows (-1: no header)\n"
           "  -s SEP           the table's column separator (default a blank)\n"
           "  -W               the table's values without padding blanks\n"
           "  -w WIDTH         the table's lines wrap at WIDTH characters\n"
           "  -y N             the same as --max-width N\n"
           "  -Y N             the table cuts values of char columns to N characters\n"
           "  --verbose        also show notes such as \"Changed database context\"\n"
           "  --timing         show each batch's time on standard error\n"
           "  --pager          at the terminal, results taller than it go through a pager\n"
           "                   ($ROWFEED_PAGER, else $PAGER, else less); ROWFEED_PAGER alone\n"
           "                   turns it on too\n"
           "  --trace          write the DB-Library trace to standard error\n"
           "  --version        the shell's version\n"
           "  --help           this text\n"
           "\n"
           "Exit status: 0 success, 1 when a batch failed, 2 usage or connection error.\n";
}

}  // namespace rowfeed::shell

// The command line: each option lands where the connection and the input expect it, and a
// command line that cannot run is refused.
#include "tools/rowfeed/options.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace rowfeed::shell;

namespace {

// Lets a test write its arguments as a braced list. The span covers the list's own array without
// copying it, and that array lasts until the end of the calling expression.
Options parse(std::initializer_list<std::string_view> args) {
    return parse_options(std::span<const std::string_view>(args.begin(), args.size()));
}

}  // namespace

// With no arguments at all, the database, login and password test as absent, which a caller can
// tell apart from a value that was given.
TEST(ShellOptions, DefaultsToTheEmbeddedServerAndATable) {
    const Options options = parse({});
    EXPECT_EQ(options.server, "local");
    EXPECT_FALSE(options.database);
    EXPECT_FALSE(options.login);
    EXPECT_FALSE(options.password);
    EXPECT_EQ(options.format, OutputFormat::table);
    EXPECT_FALSE(options.trace);
}

// Three command lines, because some options can't stand together: -E excludes -U, and -Q excludes
// -i.
TEST(ShellOptions, ReadsEveryOptionSeparateOrAttached) {
    // A short option takes its value from the next argument or attached, as in -dshop. In
    // --param=name=O'Brien the first equals sign ends the option and the second parts the name
    // from the value.
    const Options options = parse({"-S", "db1:1433", "-dshop", "-U", "ann", "-t", "5", "-Q",
                                   "select 1", "--param", "id=7", "--param=name=O'Brien",
                                   "--format=json", "--trace"});
    EXPECT_EQ(options.server, "db1:1433");
    EXPECT_EQ(options.database, "shop");
    EXPECT_EQ(options.login, "ann");
    EXPECT_EQ(options.timeout_seconds, 5);
    EXPECT_EQ(options.query, "select 1");
    ASSERT_EQ(options.params.size(), 2u);
    EXPECT_EQ(options.params[0], (std::pair<std::string, std::string>{"id", "7"}));
    EXPECT_EQ(options.params[1], (std::pair<std::string, std::string>{"name", "O'Brien"}));
    EXPECT_EQ(options.format, OutputFormat::json);
    EXPECT_TRUE(options.trace);

    // A parameter may be written with its colon, which is dropped from the name, and its value may
    // be empty: ":x=" gives x and "".
    const Options other = parse({"-E", "-i", "script.sql", "--format", "csv", "--param", ":x="});
    EXPECT_TRUE(other.trusted);
    EXPECT_EQ(other.input_file, "script.sql");
    EXPECT_EQ(other.format, OutputFormat::csv);
    EXPECT_EQ(other.params.at(0), (std::pair<std::string, std::string>{"x", ""}));

    // The -1 after -h is taken as its value although it looks like an option. Repeated -v options
    // add up in the order given, attached or not.
    const Options sqlcmd = parse({"-b", "-e", "-W", "-V", "17", "-h", "-1", "-s", "|", "-o", "out.txt",
                                  "-v", "t=orders", "-vn=1", "-l", "3", "--verbose", "--timing",
                                  "--dblib-defaults"});
    // One check for six switches: a failure here tells that one of them is off, not which.
    EXPECT_TRUE(sqlcmd.exit_on_error && sqlcmd.echo && sqlcmd.trim && sqlcmd.verbose && sqlcmd.timing &&
                sqlcmd.dblib_defaults);
    EXPECT_EQ(sqlcmd.failure_severity, 17);
    EXPECT_EQ(sqlcmd.headers_every, -1);
    EXPECT_EQ(sqlcmd.separator, "|");
    EXPECT_EQ(sqlcmd.output_file, "out.txt");
    EXPECT_EQ(sqlcmd.variables, (std::vector<std::pair<std::string, std::string>>{{"t", "orders"}, {"n", "1"}}));
    EXPECT_EQ(sqlcmd.login_timeout_seconds, 3);
}

// Help lifts the other rules: -Q together with -i is refused in the next test, but accepted here
// because --help is also present.
TEST(ShellOptions, HelpIsAcceptedBesideAnything) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-?"}).help);
    EXPECT_TRUE(parse({"-Q", "x", "-i", "y", "--help"}).help);
}

TEST(ShellOptions, RefusesCommandLinesThatCannotRun) {
    // Several of these sit beside an accepted value: -h takes -1 but not -2, and -V takes 17 but
    // not 0. Switches without a value refuse attached text, as in -bx, -Ex and --trace=yes. A
    // parameter needs an equals sign and a name without blanks, and -E can't be joined with a
    // login or a password.
    const std::initializer_list<std::string_view> cases[] = {
        {"-X"},
        {"--verbose=yes"},
        {"stray"},
        {"-V", "0"},
        {"-h", "-2"},
        {"-v", "no-equals"},
        {"-bx"},
        {"-S"},
        {"-S", ""},
        {"-t", "soon"},
        {"-t", "-1"},
        {"-t", "70000"},
        {"--format", "xml"},
        {"--param", "novalue"},
        {"--param", "bad name=1"},
        {"--param", "=1"},
        {"-Q", "a", "-i", "b"},
        {"-E", "-U", "ann"},
        {"-E", "-P", "secret"},
        {"-Ex"},
        {"--trace=yes"},
    };
    for (const auto& args : cases) {
        // The label is the first argument alone, so the three -t cases share one. It also means
        // that a case must not be empty, since begin() is dereferenced.
        SCOPED_TRACE(*args.begin());
        EXPECT_THROW(parse(args), UsageError);
    }
}

// A plain text search of the help. An option added to the parser is checked only once it is also
// named in this list.
TEST(ShellOptions, UsageNamesEveryOption) {
    const std::string usage = usage_text();
    for (const char* option : {"-S", "-d", "-U", "-E", "-P", "-t", "-l", "-Q", "-i", "--param", "-v",
                               "-e", "-b", "-V", "-o", "-h", "-s", "-W", "-w", "-y", "-Y", "--pager", "--format", "--max-width",
                               "--verbose", "--timing", "--dblib-defaults", "--trace", "--version",
                               "--help", "ROWFEED_PASSWORD"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

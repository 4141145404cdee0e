// The command line of `rowfeed gen`: its own options beside the connection's, the default
// mode, and what it refuses.
#include "tools/rowfeed/gen_options.h"

#include <gtest/gtest.h>

using namespace rowfeed::shell;

namespace {

// Taking the vector by value lets the tests pass a braced list. The views point at string
// literals, so they stay valid after the call.
GenOptions parse(std::vector<std::string_view> args) { return parse_gen_options(args); }

TEST(GenOptions, TakesItsOwnOptionsAndTheConnection) {
    // Values are given both separately and after an equals sign. The comma in "id,no" makes two
    // keys, and -S and -U end up in the nested connection options.
    const GenOptions g = parse({"update-sql", "-S", "db1:1433", "--table", "T", "--key=id,no", "-U", "me",
                                "--update", "a", "--mode", "all"});
    EXPECT_EQ(g.kind, GenKind::update_sql);
    EXPECT_EQ(g.table, "T");
    EXPECT_EQ(g.keys, (std::vector<std::string>{"id", "no"}));
    EXPECT_EQ(g.updates, (std::vector<std::string>{"a"}));
    EXPECT_EQ(g.mode, GenMode::all);
    EXPECT_EQ(g.connection.server, "db1:1433");
    EXPECT_EQ(g.connection.login, "me");
}

// The default depends on the command as well as on the keys: with a key, update-sql takes key but
// update-params takes changed. Without a key, update-sql with an update column takes all.
TEST(GenOptions, WithoutModeTheWhereClauseFollowsTheKeysAsTheBuildersDo) {
    struct Case { std::vector<std::string_view> Args; GenMode Mode; };
    const Case Cases[] = {
        {{"update-sql", "--table", "T", "--key", "id"}, GenMode::key},
        {{"update-params", "--table", "T", "--key", "id"}, GenMode::changed},
        {{"update-sql", "--table", "T", "--update", "a"}, GenMode::all},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(parse(C.Args).mode, C.Mode);
}

TEST(GenOptions, RefusesWhatItCannotRun) {
    // Among these, a table alone isn't enough, though the test above accepts it with --update and
    // no key. "id,,no" holds an empty name, and mode changed is refused for update-sql although
    // update-params uses it by default.
    const std::vector<std::vector<std::string_view>> Cases = {
        {},
        {"update-everything", "--table", "T", "--key", "id"},
        {"update-sql", "--key", "id"},
        {"update-sql", "--table", "T"},
        {"update-sql", "--table", "T", "--key", "id,,no"},
        {"update-sql", "--table", "T", "--key", "id", "--mode", "changed"},
        {"update-sql", "--table", "T", "--key", "id", "-Q", "select 1"},
        {"update-sql", "--table"},
    };
    for (const auto& C : Cases)
        EXPECT_THROW(parse(C), UsageError);
}

}  // namespace

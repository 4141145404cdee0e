// Only T-SQL reaches SQLite: SQLite's own statements, functions, pragmas and virtual tables
// are answered as SQL Server answers text it does not know, and leave nothing changed.
// (Decimals show as their unscaled digits: round(2.5, 0) is 3.0, shown 30.)
#include "tests/server_engine/Recorder.h"

namespace rowfeed::server::testing {

namespace {

// One statement with the only error number and the exact message it must produce.
struct Refused {
    const char* sql;
    int number;
    const char* text;
};

// Three groups: functions give 195, tables and table functions 208, and statements or clauses 102.
// The syntax errors name the first word that does not fit, so "insert or replace" fails at 'or'
// and not at 'replace'.
const Refused refused[] = {
    {"select fts3_tokenizer('simple')", 195, "'fts3_tokenizer' is not a recognized built-in function name."},
    {"select load_extension('/tmp/x.so')", 195, "'load_extension' is not a recognized built-in function name."},
    {"select sqlite_version()", 195, "'sqlite_version' is not a recognized built-in function name."},
    {"select * from pragma_database_list", 208, "Invalid object name 'pragma_database_list'."},
    {"select name from pragma_table_info('t')", 208, "Invalid object name 'pragma_table_info'."},
    {"select * from json_each('[1]')", 208, "Invalid object name 'json_each'."},
    {"select * from dbstat", 208, "Invalid object name 'dbstat'."},
    {"pragma foreign_keys = off", 102, "Incorrect syntax near 'pragma'."},
    {"attach database '/tmp/other.db' as o", 102, "Incorrect syntax near 'attach'."},
    {"vacuum into '/tmp/copy.db'", 102, "Incorrect syntax near 'vacuum'."},
    {"analyze", 102, "Incorrect syntax near 'analyze'."},
    {"replace into t values (1)", 102, "Incorrect syntax near 'replace'."},
    {"insert or replace into t values (1)", 102, "Incorrect syntax near 'or'."},
    {"insert into t values (2) returning a", 102, "Incorrect syntax near 'returning'."},
    {"update t set a = 3 returning a", 102, "Incorrect syntax near 'returning'."},
    {"create virtual table v using fts5(x)", 102, "Incorrect syntax near 'virtual'."},
};

// Exactly one error and no result set is allowed for each text. All of them run in one session, so
// a change made by any would show in the checks after the loop.
TEST_F(EngineTest, SqliteOnlyTextIsRefusedAsSqlServerRefusesItAndChangesNothing) {
    run("create table t (a int null) insert into t values (1)");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.sql);
        Recorder r = run(c.sql);
        EXPECT_EQ(r.errors(), std::vector<int>{c.number});
        EXPECT_EQ(r.first_error(), c.text);
        EXPECT_TRUE(r.results.empty());
    }
    // The texts with a trailing "returning" start as valid writes; they must fail before the
    // insert or update touches t.
    EXPECT_EQ(rows_of("select a from t"), std::vector<std::string>{"1"});
    // The file named in the vacuum case must not have been created.
    EXPECT_FALSE(std::filesystem::exists("/tmp/copy.db"));
}

// The counterpart to the refusals: functions that T-SQL has must get through. replace is accepted
// here as a function, though a statement that begins with it is refused.
TEST_F(EngineTest, TheTranslationsOwnSqliteFunctionsStillRun) {
    // ceiling(1.2) keeps one decimal and shows as 20 for 2.0, while power(2, 3) on integers shows
    // as plain 8. len does not count the trailing blank, so 'abc ' gives 3.
    EXPECT_EQ(rows_of("select abs(-2), coalesce(null, 'c'), isnull(null, 1), substring('abcd', 2, 2), char(65), "
                      "round(2.5, 0), ceiling(1.2), power(2, 3), nullif(1, 1), charindex('c', 'abc'), "
                      "replace('aa', 'a', 'b'), ltrim('  x') + rtrim('y  '), upper('q'), len('abc ')"),
              std::vector<std::string>{"2|c|1|bc|A|30|20|8|NULL|3|bb|xy|Q|3"});
    run("create table k (id int not null primary key, u varchar(5) null) create unique index ix_u on k (u)");
    run("insert into k values (1, 'a')");
    // A duplicate in a unique index gives 2601; the new id 2 does not clash with the primary key.
    EXPECT_EQ(run("insert into k values (2, 'a')").errors(), std::vector<int>{2601});
    EXPECT_EQ(rows_of("select count(*) from k where u like 'a%'"), std::vector<std::string>{"1"});
}

}  // namespace

}  // namespace rowfeed::server::testing

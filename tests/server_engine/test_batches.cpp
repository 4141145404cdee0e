// Batches: statements in order, each with its own result or count; an error in one is
// reported with SQL Server's number and the batch goes on. The dialect's own rules.
#include "tests/server_engine/Recorder.h"

namespace rowfeed::server::testing {

namespace {

// Each test sends SQL text to a session and compares what a Recorder collected: results, statement
// ends, messages and database changes. Most tests build their tables with run and read them back
// with rows_of, which gives each row as one string, its columns joined by a bar. Errors are
// compared as a list of numbers, so an expected empty list also shows that none was reported.
// Tables, SET options and the current database last from one run to the next within a test, so the
// order of the calls matters.
TEST_F(EngineTest, BatchGivesEachStatementItsResultAndGoesOnAfterAnError) {
    run("create table t (id int not null primary key, name varchar(20) null)");
    // Six statements on five lines: a semicolon parts the first two and only line breaks or
    // keywords part the others, so the batch must be split by grammar.
    Recorder r = run("insert into t values (1, 'a'); insert into t values (2, 'b')\n"
                     "select name from t order by id\n"
                     "insert into t values (1, 'dup')\n"
                     "update t set name = 'c' where id = 2\n"
                     "select count(*) from t");
    // One end for each statement, the failed insert included: insert, insert, select, failed
    // insert, update, select.
    ASSERT_EQ(r.ends.size(), 6u);
    EXPECT_TRUE(r.ends[0].has_count);
    EXPECT_EQ(r.ends[0].count, 1u);
    EXPECT_EQ(r.ends[2].count, 2u);                 // the select's rows
    EXPECT_TRUE(r.ends[3].error);
    EXPECT_FALSE(r.ends[3].has_count);
    // The update after the failed insert still runs and finds row 2.
    EXPECT_EQ(r.ends[4].count, 1u);
    EXPECT_FALSE(r.ends[4].error);
    // Only the two selects add to results, so results[1] is the final count, not the outcome of
    // the fourth statement.
    ASSERT_EQ(r.results.size(), 2u);
    EXPECT_EQ(show(r.results[0].rows[1][0]), "b");
    EXPECT_EQ(show(r.results[1].rows[0][0]), "2");
    EXPECT_EQ(r.errors(), std::vector<int>{2627});
    EXPECT_EQ(r.messages[0].line, 3);
}

TEST_F(EngineTest, DdlAndSetReportNoCountAndNocountHidesCounts) {
    // The create and the set have no count of their own; the insert and the select would have one,
    // and nocount takes it away.
    Recorder r = run("create table c (a int null)\nset nocount on\ninsert into c values (1)\nselect a from c");
    ASSERT_EQ(r.ends.size(), 4u);
    for (const auto& end : r.ends) EXPECT_FALSE(end.has_count);
    // Nocount hides the count only, so the select still delivers its rows.
    EXPECT_EQ(r.results.size(), 1u);
}

// One batch that must fail with exactly one message, whose number, severity and whole text are
// compared. The texts name the table k, its key PK__k and its index ix_u, so they hold only for
// the table set up in the test that walks the list.
struct ErrorCase {
    const char* sql;
    int number;
    int severity;
    const char* text;
};

// All cases share one table holding only the row (1, 'one'), and each must leave it so for the
// next. That row makes id - 1 zero, and it is what the duplicate key cases collide with. Column u
// holds 10 characters: 'abcdefghijk' has 11, 'one' plus ten letters has 13 and 'x' plus ten has
// 11, so a literal, an update and an insert from a select are each one way to overflow it.
const ErrorCase error_cases[] = {
    {"select * from missing", 208, 16, "Invalid object name 'missing'."},
    {"select nope from k", 207, 16, "Invalid column name 'nope'."},
    {"select k.nope from k", 207, 16, "Invalid column name 'nope'."},
    {"select * from k where", 102, 15, "Incorrect syntax near 'where'."},
    {"select * from k where id = = 1", 102, 15, "Incorrect syntax near '='."},
    {"insert into k (id, u) values (1, 'x')", 2627, 14,
     "Violation of PRIMARY KEY constraint 'PK__k'. Cannot insert duplicate key in object 'dbo.k'. The duplicate key value is (1)."},
    {"insert into k (id, u) values (5, 'one')", 2601, 14,
     "Cannot insert duplicate key row in object 'dbo.k' with unique index 'ix_u'. The duplicate key value is (one)."},
    {"insert into k (id, u) values (null, 'z')", 515, 16,
     "Cannot insert the value NULL into column 'id', table 'master.dbo.k'; column does not allow nulls. INSERT fails."},
    {"select 1 / 0", 8134, 16, "Divide by zero error encountered."},
    {"select id / (id - 1) from k", 8134, 16, "Divide by zero error encountered."},
    {"select 5 % 0", 8134, 16, "Divide by zero error encountered."},
    {"select cast('abc' as int)", 245, 16, "Conversion failed when converting the varchar value 'abc' to data type int."},
    {"insert into k (id, u) values ('x1', 'q')", 245, 16, "Conversion failed when converting the varchar value 'x1' to data type int."},
    {"select 'unclosed", 105, 15, "Unclosed quotation mark after the character string 'unclosed'."},
    {"drop table missing", 3701, 11, "Cannot drop the table 'missing', because it does not exist or you do not have permission."},
    {"create table k (a int)", 2714, 16, "There is already an object named 'k' in the database."},
    {"commit transaction", 3902, 16, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {"rollback", 3903, 16, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {"exec #nothing", 2812, 16, "Could not find stored procedure '#nothing'."},
    {"insert into k (u) values ('abcdefghijk')", 8152, 16, "String or binary data would be truncated."},
    {"update k set u = u + 'abcdefghij' where id = 1", 8152, 16, "String or binary data would be truncated."},
    {"insert into k (id, u) select 7, 'x' + 'abcdefghij'", 8152, 16, "String or binary data would be truncated."},
};

TEST_F(EngineTest, FailuresReportSqlServerNumbersSeveritiesAndTexts) {
    run("set ansi_warnings on\n"       // overflow and division by zero are errors, not NULLs
        "create table k (id int not null primary key, u varchar(10) null)\n"
        "create unique index ix_u on k (u)\n"
        "insert into k values (1, 'one')");
    // No case may leave a transaction open, since the commit and rollback cases expect to find
    // none.
    for (const auto& c : error_cases) {
        SCOPED_TRACE(c.sql);
        Recorder r = run(c.sql);
        // The text after the assertion is built only when it fails. A list that is not empty then
        // holds at least two messages, so messages[1], the first one too many, exists.
        ASSERT_EQ(r.messages.size(), 1u) << (r.messages.empty() ? "" : r.messages[1].text);
        EXPECT_EQ(r.messages[0].number, c.number);
        EXPECT_EQ(r.messages[0].severity, c.severity);
        EXPECT_EQ(r.messages[0].text, c.text);
        // Guards the call of back() on the next line, which needs at least one end.
        ASSERT_FALSE(r.ends.empty());
        EXPECT_TRUE(r.ends.back().error);
    }
}

TEST_F(EngineTest, EqualsNullMeansIsNullWithAnsiNullsOff) {
    // The batch sets no option, so the first comparisons run with ansi_nulls as the session starts
    // with it, which is off.
    run("create table n (id int not null, v varchar(5) null)\n"
        "insert into n values (1, null)\ninsert into n values (2, 'x')");
    EXPECT_EQ(rows_of("select id from n where v = NULL"), std::vector<std::string>{"1"});
    // The negated forms find the rows that hold a value; under ANSI rules they would find none.
    EXPECT_EQ(rows_of("select id from n where v <> NULL"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows_of("select id from n where v != null"), std::vector<std::string>{"2"});
    // The generated update of a row read with a NULL finds that row; the assignment stays.
    Recorder update = run("update n set v=NULL\r\nwhere\r\nid=2\r\nand v='x'");
    ASSERT_EQ(update.ends.size(), 1u);
    EXPECT_EQ(update.ends[0].count, 1u);
    // Row 1 still holds NULL here, so the comparison in the where clause has to find it for the
    // count to be 1.
    Recorder edit = run("update n set v='y'\r\nwhere\r\nid=1\r\nand v=NULL");
    EXPECT_EQ(edit.ends.at(0).count, 1u);
    run("set ansi_nulls on");
    // Row 2 was set to NULL above and still is, so the empty answer comes from the option and not
    // from a lack of NULLs.
    EXPECT_EQ(rows_of("select id from n where v = NULL"), std::vector<std::string>{});
}

TEST_F(EngineTest, IdentityColumnsNumberRowsAndAtAtIdentityFollows) {
    Recorder before = run("select @@identity");
    // Nothing has been inserted in this session yet, so there is no last identity value to give.
    EXPECT_EQ(show(before.results.at(0).rows.at(0)[0]), "NULL");
    run("create table i (id int identity(100, 1) primary key, name varchar(10) not null)");
    // The second insert has no column list and gives one value for two columns: the identity
    // column is left out of the match, so 'b' goes to name.
    run("insert into i (name) values ('a')\ninsert into i values ('b')");
    // The numbers start at the seed 100 and go up by 1, so the second row has 101.
    EXPECT_EQ(rows_of("select @@identity"), std::vector<std::string>{"101"});
    EXPECT_EQ(rows_of("select id, name from i order by id"), (std::vector<std::string>{"100|a", "101|b"}));
    Recorder r = run("select id from i");
    // The result's column description carries the identity mark, not only the table's definition.
    EXPECT_TRUE(r.results.at(0).columns[0].identity);
    EXPECT_EQ(r.results.at(0).columns[0].type, SqlType::Int);
    // An explicit value for the identity column is refused with 544 until identity_insert is
    // switched on for this table.
    EXPECT_EQ(run("insert into i (id, name) values (5, 'c')").errors(), std::vector<int>{544});
    // The option is set in a batch of its own and must still hold in the next one.
    run("set identity_insert i on");
    EXPECT_EQ(run("insert into i (id, name) values (5, 'c')").errors(), std::vector<int>{});
}

TEST_F(EngineTest, DialectFormsTranslate) {
    // Brackets allow a name with a space and a column called Line; later queries use that column
    // with and without them.
    run("create table [Order Lines] ([Line] int not null, Name varchar(10) not null, qty int not null)");
    run("insert into [dbo].[Order Lines] values (1, 'Alpha', 3)\ninsert into [Order Lines] values (2, 'beta', 4)\n"
        "insert into [Order Lines] values (3, 'GAMMA', 5)");
    EXPECT_EQ(rows_of("select top 2 [Line] from dbo.[Order Lines] order by [Line] desc"), (std::vector<std::string>{"3", "2"}));
    // With quoted_identifier off, double quotes enclose a string, not a column name. The
    // comparison ignores case, so "alpha" finds 'Alpha'.
    EXPECT_EQ(rows_of("select Line from [Order Lines] where Name = \"alpha\""), std::vector<std::string>{"1"});
    EXPECT_EQ(rows_of("select Line from [Order Lines] where name = 'BETA'"), std::vector<std::string>{"2"});
    // Plus joins two strings but adds two numbers, so its meaning depends on the types of the
    // operands.
    EXPECT_EQ(rows_of("select Name + '-' + Name from [Order Lines] where Line = 1"), std::vector<std::string>{"Alpha-Alpha"});
    EXPECT_EQ(rows_of("select qty + 1 from [Order Lines] where Line = 1"), std::vector<std::string>{"4"});
    // When one side is an int, the string is converted and added: 3 + '1' gives 4 and '2' + 3
    // gives 5, where joining would give 31 and 23.
    EXPECT_EQ(rows_of("select qty + '1', '2' + 3 from [Order Lines] where Line = 1"), std::vector<std::string>{"4|5"});
    // In a select list, name = expression names the column and is no comparison: 3 + 4 + 5 gives
    // 12.
    EXPECT_EQ(rows_of("select total = sum(qty) from [Order Lines]"), std::vector<std::string>{"12"});
    EXPECT_EQ(rows_of("select Line from [Order Lines] where Line in (select top 1 Line from [Order Lines] order by qty desc)"),
              std::vector<std::string>{"3"});
    EXPECT_EQ(rows_of("select 'EOB' "), std::vector<std::string>{"EOB"});
    // A char value read back padded finds its row, and so does the value as written.
    run("create table pad (c char(6) not null)\ninsert into pad values ('ab')");
    // The stored 'ab' comes back filled with four spaces to the six characters of the column.
    EXPECT_EQ(rows_of("select c from pad where c = 'AB    '"), std::vector<std::string>{"ab    "});
    EXPECT_EQ(rows_of("select count(*) from pad where c = 'ab'"), std::vector<std::string>{"1"});
    run("create table names (n varchar(20) not null)\ninsert into names values ('Müller')\ninsert into names values ('mueller')");
    // Case is ignored beyond ASCII too, so Ü matches ü, while 'mueller' stays a different word and
    // is not returned.
    EXPECT_EQ(rows_of("select n from names where n = 'MÜLLER'"), std::vector<std::string>{"Müller"});
    // Ordering by plain bytes would put the capital M first; here case does not count and the
    // second and third letters decide.
    EXPECT_EQ(rows_of("select n from names order by n"), (std::vector<std::string>{"mueller", "Müller"}));
    // A zero byte inside a text travels as CHAR(0) joined to the pieces around it.
    run("create table z (v varchar(10) null)\ninsert into z values (('ab'+CHAR(0)+'cd'))");
    // The expected string is given its length, 7, because a plain literal would end at the zero
    // byte. Datalength counts that byte: 2 + 1 + 2 is 5.
    EXPECT_EQ(rows_of("select v, datalength(v) from z"), std::vector<std::string>{std::string("ab\0cd|5", 7)});
    // 7.0 / 2 is a numeric(7,6), 3.500000 (the recorder shows a decimal's unscaled digits).
    EXPECT_EQ(rows_of("select 7 / 2, 7.0 / 2"), std::vector<std::string>{"3|3500000"});
    // Quantities 4 and 5 pass the filter, so the named query has two rows.
    EXPECT_EQ(rows_of("with big as (select Line from [Order Lines] where qty > 3)\nselect count(*) from big"),
              std::vector<std::string>{"2"});
}

TEST_F(EngineTest, UseSwitchesDatabasesAndRefusesNamesOutsideTheDataDirectory) {
    // Creating a database does not switch to it: the change recorded below still starts from
    // master.
    run("create database sales");
    Recorder r;
    // Calls the session directly instead of running a USE statement, so the return value can be
    // checked as well.
    ASSERT_TRUE(session->use_database("sales", r));
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0], (std::pair<std::string, std::string>{"master", "sales"}));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].number, 5701);
    // Severity 0 marks the message as information: the switch succeeded.
    EXPECT_EQ(r.messages[0].severity, 0);
    EXPECT_EQ(r.messages[0].text, "Changed database context to 'sales'.");
    EXPECT_EQ(session->database(), "sales");
    // This table is made in sales, so after the switch back to master its name must be unknown.
    run("create table only_here (a int null)");
    // The switch inside a batch takes effect for the statement after it, and it leaves the session
    // in master, which the loop below expects.
    Recorder back = run("use master\nselect * from only_here");
    EXPECT_EQ(back.errors(), std::vector<int>{208});
    EXPECT_EQ(back.changes.size(), 1u);
    // Names that climb out of the directory, contain a separator of either kind, are absolute,
    // contain a space or are empty.
    for (const char* bad : {"../evil", "a/b", "/tmp/x", "..", "a\\b", "x y", ""}) {
        SCOPED_TRACE(bad);
        // Counts the directory's entries before the attempt; the same count afterwards shows that
        // a refused name left no new file there.
        const auto before = std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
        Recorder refused;
        EXPECT_FALSE(session->use_database(bad, refused));
        EXPECT_EQ(refused.errors(), std::vector<int>{4060});
        // A refusal must leave the session in the database it was using.
        EXPECT_EQ(session->database(), "master");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), before);
    }
    // The name '../evil' joined to the data directory would land beside it, where the count of
    // entries cannot see it.
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "evil.db"));
    // The USE statement reports a refused name as 911, while the direct call reports 4060.
    EXPECT_EQ(run("use [../evil]").errors(), std::vector<int>{911});
}

}  // namespace

}  // namespace rowfeed::server::testing

namespace rowfeed::server::testing {

namespace {

TEST_F(EngineTest, TemporaryTablesBelongToTheirSession) {
    EXPECT_EQ(run("create table #work (id int identity primary key, v varchar(5) null)").errors(), std::vector<int>{});
    run("insert into #work (v) values ('a')\ninsert into #work values ('b')");
    Recorder r = run("select id, v from #work order by id");
    ASSERT_EQ(r.results.size(), 1u) << r.first_error();
    EXPECT_TRUE(r.results[0].columns[0].identity);
    // The length comes from the declared varchar(5), not from the one-character values stored.
    EXPECT_EQ(r.results[0].columns[1].length, 5u);
    EXPECT_EQ(r.results[0].rows.size(), 2u);
    // A second session on the same data must not see the table, though the first one still has it.
    auto other = open_session();
    EXPECT_EQ(run(*other, "select * from #work").errors(), std::vector<int>{208});
    // The owner itself does not find the temporary table in the database's sysobjects.
    EXPECT_EQ(rows_of("select count(*) from sysobjects where name = '#work'"), std::vector<std::string>{"0"});
    EXPECT_EQ(run("drop table #work").errors(), std::vector<int>{});
    EXPECT_EQ(run("select * from #work").errors(), std::vector<int>{208});
}

TEST_F(EngineTest, SelectIntoMakesATableOfTheResult) {
    run("create table src (id int not null, name varchar(8) null, at datetime null)\n"
        "insert into src values (1, 'a', '20240131')\ninsert into src values (2, null, null)");
    // The target's columns come from the query: three plain columns and one expression, which
    // needs its alias to have a name.
    Recorder r = run("select id, name, at, id * 2 as twice into #copy from src where id > 0");
    EXPECT_EQ(r.errors(), std::vector<int>{}) << r.first_error();
    ASSERT_EQ(r.ends.size(), 1u);
    // The statement returns no rows but counts those it wrote, both rows of src.
    EXPECT_EQ(r.ends[0].count, 2u);
    Recorder read = run("select id, name, at, twice from #copy order by id");
    ASSERT_EQ(read.results.size(), 1u);
    EXPECT_EQ(read.results[0].columns[1].type, SqlType::VarChar);
    // Type, length and nullability are carried over from src: varchar(8), datetime, and not null
    // for id.
    EXPECT_EQ(read.results[0].columns[1].length, 8u);
    EXPECT_EQ(read.results[0].columns[2].type, SqlType::DateTime);
    EXPECT_FALSE(read.results[0].columns[0].nullable);
    EXPECT_EQ(show(read.results[0].rows.at(1)[3]), "4");
    // A variable works in the where clause of a select into; with @min = 2 only the second row is
    // kept.
    EXPECT_EQ(run("declare @min int = 2\nselect id into kept from src where id >= @min").errors(), std::vector<int>{});
    EXPECT_EQ(rows_of("select id from kept"), std::vector<std::string>{"2"});
    // A target without # is an ordinary table, so the catalogue lists it.
    EXPECT_EQ(rows_of("select count(*) from sysobjects where name = 'kept'"), std::vector<std::string>{"1"});
    // Select into makes its table and never adds to an existing one, so the same name again gives
    // 2714.
    EXPECT_EQ(run("select id into kept from src").errors(), std::vector<int>{2714});
    // Here id + 1 has no alias, so the new table's column would have no name, and 1038 is
    // reported.
    EXPECT_EQ(run("select id + 1 into unnamed from src").errors(), std::vector<int>{1038});
}

TEST_F(EngineTest, AlterTableAddsColumnsTheCatalogueKnows) {
    run("create table grow (id int not null)\ninsert into grow values (1)");
    // The table already has a row, so a not null column can be added only with a default to fill
    // it; the nullable one is filled with NULL.
    Recorder alter = run("alter table grow add note varchar(5) null, at datetime default '20240131' not null");
    EXPECT_EQ(alter.errors(), std::vector<int>{}) << alter.first_error();
    // Values without a column list fill the columns in order, so the new ones must follow id as
    // they were written.
    EXPECT_EQ(run("insert into grow values (2, 'x', '20240201')").errors(), std::vector<int>{});
    // Row 1 received the default date when the column was added; row 2 has its own date and does
    // not match.
    EXPECT_EQ(rows_of("select id, note, at from grow where at = '20240131' order by id"),
              std::vector<std::string>{"1|NULL|2024-01-31 00:00:00.000"});
    EXPECT_EQ(rows_of("select c.name from syscolumns c join sysobjects o on (o.id=c.id) where o.name='grow'"),
              (std::vector<std::string>{"id", "note", "at"}));
    Recorder r = run("select note from grow");
    EXPECT_EQ(r.results.at(0).columns[0].length, 5u);
    EXPECT_EQ(run("alter table nosuch add x int null").errors(), std::vector<int>{208});
}

TEST_F(EngineTest, StatementsThatWouldReachOtherFilesAreRefused) {
    // The file name takes in the data directory's own name, so runs with different directories
    // look for different files.
    const auto outside = dir.parent_path() / ("rowfeed-outside-" + dir.filename().string() + ".db");
    // The elements of a braced list in a range for must share one type, hence the explicit
    // std::string around the last literal.
    for (const std::string& sql : {"ATTACH DATABASE '" + outside.string() + "' AS x",
                                  "VACUUM INTO '" + outside.string() + "'", std::string("PRAGMA journal_mode=DELETE")}) {
        SCOPED_TRACE(sql);
        const auto errors = run(sql).errors();
        ASSERT_FALSE(errors.empty());
        // Such a statement is answered like a syntax error. Only the first error is compared, as
        // others may follow it.
        EXPECT_EQ(errors[0], 102);
    }
    // The refusal must come before the statement has any effect, so neither ATTACH nor VACUUM may
    // have made the file.
    EXPECT_FALSE(std::filesystem::exists(outside));
}

}  // namespace

}  // namespace rowfeed::server::testing

namespace rowfeed::server::testing {

namespace {

TEST_F(EngineTest, IfElseAndBlocksChooseWhatRuns) {
    // On the first run flow is unknown, so the drop is skipped. The empty new table gets 1 and not
    // 99; its count of 1 then selects the first block, which adds 2 and leaves 98 out.
    Recorder setup = run("if exists (select * from sysobjects where name = 'flow' and type = 'U') drop table flow\n"
                         "create table flow (a int null)\n"
                         "if not exists (select * from flow) insert into flow values (1) else insert into flow values (99)\n"
                         "if (select count(*) from flow) = 1\n"
                         "begin\n"
                         "  insert into flow values (2)\n"
                         "  select case when a = 1 then 'one' else 'other' end from flow order by a\n"
                         "end\n"
                         "else\n"
                         "begin\n"
                         "  insert into flow values (98)\n"
                         "end");
    EXPECT_EQ(setup.errors(), std::vector<int>{}) << setup.first_error();
    // The selects inside the conditions produce no results for the client; only the one in the
    // block does.
    ASSERT_EQ(setup.results.size(), 1u);
    EXPECT_EQ(setup.results[0].rows.size(), 2u);
    EXPECT_EQ(rows_of("select a from flow order by a"), (std::vector<std::string>{"1", "2"}));
    // The table exists now, so the guarded drop runs.
    Recorder again = run("if exists (select * from sysobjects where name = 'flow') drop table flow\nselect 1");
    EXPECT_EQ(again.errors(), std::vector<int>{});
    EXPECT_EQ(run("select * from flow").errors(), std::vector<int>{208});
    // Raiserror gives severity 16 and state 2 here, and the print after it still runs: this error
    // does not end the batch.
    Recorder raised = run("if 1 = 1 raiserror('Stock too low', 16, 2)\nprint 'after'");
    ASSERT_EQ(raised.messages.size(), 2u);
    EXPECT_EQ(raised.messages[0].number, 50000);
    EXPECT_EQ(raised.messages[0].severity, 16);
    EXPECT_EQ(raised.messages[0].state, 2);
    EXPECT_EQ(raised.messages[0].text, "Stock too low");
    EXPECT_EQ(raised.messages[1].text, "after");
    // Print arrives as a message too, told apart from an error by severity 0.
    EXPECT_EQ(raised.messages[1].severity, 0);
    // Return ends the whole batch, so the second select gives no result.
    Recorder early = run("select 1\nreturn\nselect 2");
    EXPECT_EQ(early.results.size(), 1u);
}

}  // namespace

}  // namespace rowfeed::server::testing

namespace rowfeed::server::testing {

namespace {

TEST_F(EngineTest, VariablesAreDeclaredAssignedAndUsed) {
    run("create table vt (id int identity primary key, at datetime not null, name varchar(10) not null)");
    // The variables are declared and used within one batch. A select that assigns, as for @id,
    // sends no result, so only the last select appears.
    Recorder r = run("declare @when datetime = '20240131 14:05', @name varchar(3), @id int\n"
                     "set @name = 'abcdef'\n"
                     "insert into vt (at, name) values (@when, @name)\n"
                     "select @id = id from vt where name = @name\n"
                     "if @id = 1 select @id, @name, @when");
    EXPECT_EQ(r.errors(), std::vector<int>{}) << r.first_error();
    ASSERT_EQ(r.results.size(), 1u);
    const auto& row = r.results[0].rows.at(0);
    EXPECT_EQ(show(row[0]), "1");
    EXPECT_EQ(show(row[1]), "abc");                     // cut to the declared length
    EXPECT_EQ(show(row[2]), "2024-01-31 14:05:00.000");
    // The form with a T and the shorter '20240131 14:05' name the same moment, so the comparison
    // finds the row.
    EXPECT_EQ(rows_of("select name from vt where at = '2024-01-31T14:05:00'"), std::vector<std::string>{"abc"});
    // Continue skips the sum when @i is 3, and break leaves the loop when @i reaches 6, before 6
    // is added.
    Recorder loop = run("declare @i int = 0, @sum int = 0\n"
                        "while @i < 10\n"
                        "begin\n"
                        "  set @i = @i + 1\n"
                        "  if @i = 3 continue\n"
                        "  if @i > 5 break\n"
                        "  set @sum = @sum + @i\n"
                        "end\n"
                        "select @i, @sum");
    ASSERT_EQ(loop.results.size(), 1u) << loop.first_error();
    EXPECT_EQ(show(loop.results[0].rows.at(0)[0]), "6");
    EXPECT_EQ(show(loop.results[0].rows.at(0)[1]), "12");          // 1 + 2 + 4 + 5
    // An undeclared variable gives 137 both when it is set and when it is read.
    EXPECT_EQ(run("set @undeclared = 1").errors(), std::vector<int>{137});
    EXPECT_EQ(run("select @undeclared").errors(), std::vector<int>{137});
}

}  // namespace

}  // namespace rowfeed::server::testing

namespace rowfeed::server::testing {
namespace {

TEST_F(EngineTest, FmtonlyDescribesQueriesAndRunsNothingElse) {
    run("create table f (id int not null, name nvarchar(20) null)\ninsert into f values (1, 'a')");
    // While fmtonly is on, the plain select is described without rows, and the insert, the
    // assignment and the select into have no effect. The declare still makes @n known to the last
    // select.
    Recorder r = run("set fmtonly on\n"
                     "select id, name from f\n"
                     "insert into f values (2, 'b')\n"
                     "declare @n int\nselect @n = count(*) from f\n"
                     "select * into g from f\n"
                     "set fmtonly off\n"
                     "select @n, count(*) from f");
    EXPECT_TRUE(r.errors().empty()) << r.first_error();
    // The described select and the one after fmtonly off; the assignment and the select into add
    // no result.
    ASSERT_EQ(r.results.size(), 2u);
    ASSERT_EQ(r.results[0].columns.size(), 2u);
    EXPECT_EQ(r.results[0].columns[0].name, "id");
    EXPECT_EQ(r.results[0].columns[1].type, SqlType::VarChar);
    // An nvarchar column has the type VarChar and is told apart by the national flag.
    EXPECT_TRUE(r.results[0].columns[1].national);
    EXPECT_TRUE(r.results[0].rows.empty());
    ASSERT_EQ(r.results[1].rows.size(), 1u);
    EXPECT_EQ(show(r.results[1].rows[0][0]), "NULL");       // the assignment did not run
    EXPECT_EQ(show(r.results[1].rows[0][1]), "1");          // nor did the insert
    // The select into made no table, so g is unknown.
    EXPECT_EQ(run("select * from g").errors(), std::vector<int>{208});
}

TEST_F(EngineTest, OptionsAreReportedAsSqlServerBits) {
    // Asks the session anew at each call, so every comparison sees the options as they are then.
    const auto options = [&] { return rows_of("select @@options"); };
    EXPECT_EQ(options(), std::vector<std::string>{"2048"});
    session->use_odbc_defaults();
    EXPECT_EQ(options(), std::vector<std::string>{"5432"});
    run("set ansi_warnings off\nset quoted_identifier off\nset arithabort on\nset xact_abort on");
    // Switching two options off takes their bits 8 and 256 away, and switching two on adds 64 and
    // 16384: 5432 becomes 21616.
    EXPECT_EQ(options(), std::vector<std::string>{std::to_string(5432 - 8 - 256 + 64 + 16384)});
    run("set ansi_null_dflt_on off");
    // This option has two bits: off clears 1024 and sets 2048, so 21616 becomes 22640.
    EXPECT_EQ(options(), std::vector<std::string>{std::to_string(5432 - 8 - 256 + 64 + 16384 - 1024 + 2048)});
}

}  // namespace
}  // namespace rowfeed::server::testing

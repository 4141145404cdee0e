// Databases over the wire: made by CREATE DATABASE and nothing else, listed, switched, dropped
// only when no session uses them; transactions that a USE must not lose; names of
// other databases; and the row counts of DONE tokens under SET NOCOUNT.
#include "server/protocol/Wire.h"
#include "tests/server/DbLib.h"
#include "tests/server/TdsClient.h"
#include "tests/server/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace rowfeed::server {
namespace {

using protocol::PacketType;
using test::Rows;
using test::TestServer;

// One server per test. Connections made through open() are closed in TearDown, which runs before
// the members, and so the server, are destroyed.
class ServerDatabases : public ::testing::Test {
protected:
    void TearDown() override {
        for (DBPROCESS* db : opened_) dbclose(db);
    }

    // Returns null when the login is refused and then records nothing, which the tests of missing
    // databases rely on.
    DBPROCESS* open(const std::string& database = "") {
        DBPROCESS* db = test::db_open(s_.port(), "sa", s_.password, database);
        if (db) opened_.push_back(db);
        return db;
    }

    void close(DBPROCESS* db) {
        // Taken off the list first, or TearDown would close it a second time.
        std::erase(opened_, db);
        dbclose(db);
    }

    // The numbers of the errors the batch reported.
    static std::vector<int> errors(DBPROCESS* db, const std::string& sql) {
        // The message list is not tied to a connection, so what earlier batches left in it must go
        // before this one runs.
        test::db_messages().clear();
        test::db_results(db, sql);
        std::vector<int> out;
        // Severities up to 10 are informational in SQL Server, like the notice of a changed
        // database. An empty result therefore means no errors, not that the server said nothing.
        for (const auto& m : test::db_messages())
            if (m.severity > 10 && m.number != SYBESMSG) out.push_back(m.number);      // not the client's echo
        return out;
    }

    // Gives the last result set, so a batch may start with USE or other queries and end in the one
    // that matters. Errors are not looked at: a batch without results gives no rows, and the
    // comparison in the test then fails.
    static Rows rows(DBPROCESS* db, const std::string& sql) {
        const auto results = test::db_results(db, sql);
        return results.empty() ? Rows{} : results.back();
    }

    bool file_exists(const std::string& name) const { return std::filesystem::exists(s_.dir / (name + ".db")); }

    TestServer s_;
    std::vector<DBPROCESS*> opened_;
};

TEST_F(ServerDatabases, AMissingDatabaseFailsTheLoginOrTheUseAndMakesNothing) {
    test::db_messages().clear();
    // Two messages come with the refusal: 4060 for the database and 18456 for the login as a
    // whole.
    EXPECT_EQ(open("nosuchdb"), nullptr);
    EXPECT_TRUE(test::saw_message(4060));
    EXPECT_TRUE(test::saw_message(18456));
    DBPROCESS* db = open();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(errors(db, "use nosuchdb"), std::vector<int>{911});
    // The failed USE must leave the session where it was.
    EXPECT_STREQ(dbname(db), "master");
    EXPECT_FALSE(file_exists("nosuchdb"));
}

TEST_F(ServerDatabases, CreateListSwitchAndDrop) {
    DBPROCESS* db = open();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(errors(db, "create database Shop").empty());
    // The name differs from Shop only in case and still counts as taken.
    EXPECT_EQ(errors(db, "create database shop"), std::vector<int>{1801});
    // CREATE DATABASE is refused inside a transaction but does not end it; the rollback on the
    // next line goes through without an error because the transaction is still open.
    EXPECT_EQ(errors(db, "begin tran create database other"), std::vector<int>{226});
    EXPECT_EQ(errors(db, "rollback"), std::vector<int>{});
    // The first database made gets id 5, as on SQL Server, where 1 to 4 belong to the system
    // databases. db_name() answers in the spelling of the USE, while the lists below keep the one
    // from CREATE DATABASE.
    EXPECT_EQ(rows(db, "use shop select db_name(), db_id(), db_id('master'), db_name(1), db_id('nosuch'), db_name(99)"),
              (Rows{{"shop", "5", "1", "master", "NULL", "NULL"}}));
    EXPECT_STREQ(dbname(db), "shop");
    const Rows listed{{"master", "1"}, {"Shop", "5"}};
    // Four ways to the same list: the current view and the old one, from inside shop and through
    // master's name. The last also finds Shop by 'SHOP'.
    for (const char* query : {"select name, database_id from sys.databases order by database_id",
                              "select name, database_id from master.sys.databases order by 2",
                              "select name, dbid from master..sysdatabases order by dbid",
                              "select name, dbid from master.dbo.sysdatabases where name = 'SHOP' or dbid = 1 order by dbid"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(rows(db, query), listed);
    }

    DBPROCESS* other = open("shop");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(errors(db, "drop database shop"), std::vector<int>{3702});      // this session is in it
    EXPECT_EQ(errors(db, "use master drop database shop"), std::vector<int>{3702});   // and another
    close(other);
    // The other session ends on the server a moment after the client lets it go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<int> dropped;
    // Tries again only while the answer is exactly 3702; success or some other error ends the loop
    // at once, and the deadline keeps it from running forever.
    do {
        dropped = errors(db, "drop database shop");
    } while (dropped == std::vector<int>{3702} && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(dropped.empty());
    EXPECT_FALSE(file_exists("shop"));
    // Only master is left.
    EXPECT_EQ(rows(db, "select count(*) from sys.databases"), (Rows{{"1"}}));
    test::db_messages().clear();
    EXPECT_EQ(open("shop"), nullptr);
    EXPECT_TRUE(test::saw_message(4060));

    const struct {
        const char* sql;
        std::vector<int> errors;
    } refused[] = {
        {"drop database master", {3708}},
        {"drop database nosuch", {3701}},
        {"create database [../evil]", {102}},
        {"create database x collate Latin1_General_CI_AS", {102}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errors(db, c.sql), c.errors);
    }
    // The place where ../evil.db would lead from the data directory if the name had been used as a
    // path.
    EXPECT_FALSE(std::filesystem::exists(s_.dir.parent_path() / "evil.db"));
}

// A transaction survives USE and spans the databases it touched: ROLLBACK and COMMIT reach
// every one of them.
TEST_F(ServerDatabases, ATransactionSpansTheDatabasesItUsesAndNamesOfOtherDatabasesAreRefused) {
    DBPROCESS* db = open();
    // A second session that reads the tables from outside the transaction and so shows what the
    // rollback or commit really left.
    DBPROCESS* watcher = open();
    ASSERT_NE(db, nullptr);
    ASSERT_NE(watcher, nullptr);
    // Ends in database a, where the first insert of the loop expects to find t.
    ASSERT_TRUE(errors(db, "create database a create database b use b create table u (n int null) "
                           "use a create table t (n int null)").empty());
    // Table t exists only in a and u only in b, so the query depends on the database. The USE goes
    // with every call because the watcher stays wherever the last one put it.
    auto counts = [&](const std::string& database) {
        return rows(watcher, "use " + database + (database == "a" ? " select count(*) from t" : " select count(*) from u"));
    };
    // Rollback comes first and has to leave both tables empty, so the counts after the commit are
    // those of one pass.
    for (const char* end : {"rollback", "commit"}) {
        SCOPED_TRACE(end);
        // Puts 1 and 3 into a's t and 2 into b's u, and leaves the session in b. After the commit
        // that makes two rows in t and one in u.
        EXPECT_TRUE(errors(db, "begin tran insert into t values (1) use b insert into u values (2) "
                               "use a insert into t values (3) use b").empty());
        // The transaction is still the same one after three USEs, and the session sees its own
        // uncommitted row.
        EXPECT_EQ(rows(db, "select @@trancount, db_name(), count(*) from u"), (Rows{{"1", "b", "1"}}));
        // Sent from b, yet the rows in a must follow too.
        EXPECT_EQ(errors(db, end), std::vector<int>{});
        EXPECT_EQ(rows(db, "select @@trancount"), (Rows{{"0"}}));
        const std::string expected_t = std::string(end) == "commit" ? "2" : "0";
        const std::string expected_u = std::string(end) == "commit" ? "1" : "0";
        EXPECT_EQ(counts("a"), (Rows{{expected_t}}));
        EXPECT_EQ(counts("b"), (Rows{{expected_u}}));
        // The next pass, and the checks after the loop, start from a.
        EXPECT_TRUE(errors(db, "use a").empty());
    }
    // A USE that fails inside a transaction neither ends it nor moves the session: the next query
    // still reports one open transaction in a.
    EXPECT_EQ(errors(db, "begin tran use nowhere"), std::vector<int>{911});
    EXPECT_EQ(rows(db, "select @@trancount, db_name()"), (Rows{{"1", "a"}}));
    EXPECT_TRUE(errors(db, "commit").empty());
    // The session is in a. Names that spell out a itself work in any case, an existing other
    // database gives 40515, and an unknown one gives 208.
    const struct {
        const char* sql;
        std::vector<int> errors;
    } names[] = {
        {"select count(*) from a.dbo.t", {}},
        {"select count(*) from a..t", {}},
        {"select count(*) from A.dbo.t where a.dbo.t.n = 1", {}},
        {"select count(*) from b.dbo.t", {40515}},
        {"insert into b..t values (2)", {40515}},
        {"select count(*) from nowhere.dbo.t", {208}},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errors(db, c.sql), c.errors);
    }
    // Still the two committed rows; had the refused insert ended up in a's own t, there would be
    // three.
    EXPECT_EQ(rows(db, "select count(*) from t"), (Rows{{"2"}}));
}

// NOCOUNT clears the DONE_COUNT bit and nothing else: the count still goes out, and
// @@ROWCOUNT is right, for every kind of statement.
TEST(ServerRowCounts, NocountKeepsTheCountsAndClearsOnlyTheBit) {
    TestServer s;
    // A raw connection, because the test looks at the status bits of the DONE tokens themselves.
    test::RawConnection conn(s.port());
    test::LoginRequest login;
    login.password = s.password;
    ASSERT_TRUE(conn.login(login).login_ack);
    auto batch = [&](const std::string& sql) {
        conn.send(test::frame(PacketType::SqlBatch, test::sql_batch_payload(sql)));
        return test::read_tokens(conn.receive());
    };
    ASSERT_TRUE(batch("create table t (n int null) insert into t values (1) insert into t values (2)").errors.empty());
    ASSERT_TRUE(batch("create procedure touch as update t set n = n").errors.empty());
    constexpr std::uint16_t count_bit = 0x10;
    // The order matters. From rows 1 and 2 the insert adds 11 and 12, the update touches those two
    // and the delete takes them away again, so the procedure finds two rows and the second pass
    // starts from the same table as the first.
    const struct {
        const char* sql;
        std::uint64_t count;
    } cases[] = {
        {"insert into t select n + 10 from t", 2},
        {"update t set n = n where n > 10", 2},
        {"delete from t where n > 10", 2},
        {"exec touch", 2},
        {"update t set n = n where n = 1", 1},
    };
    for (const bool nocount : {false, true}) {
        ASSERT_TRUE(batch(nocount ? "set nocount on" : "set nocount off").errors.empty());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.sql) + (nocount ? " under NOCOUNT" : ""));
            const auto r = batch(c.sql);
            ASSERT_FALSE(r.done_counts.empty());
            // The first DONE is the statement's own; for the procedure it is that of the UPDATE
            // inside, which is sent before the one that ends the call.
            EXPECT_EQ(r.done_counts.front(), c.count);
            EXPECT_EQ((r.done_status.front() & count_bit) != 0, !nocount);
        }
    }
}

TEST_F(ServerDatabases, RowcountIsRightUnderNocount) {
    DBPROCESS* db = open();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(errors(db, "set nocount on create table t (n int null) insert into t values (1) insert into t values (2)").empty());
    // Each case works on what the ones before it left. Rows 1 and 2 become 1, 2, 11 and 12 with
    // the insert, so the copy takes four, n > 1 matches three and the delete removes two.
    const struct {
        const char* sql;
        const char* rowcount;
    } cases[] = {
        {"insert into t select n + 10 from t", "2"},
        {"update t set n = n where n = 1", "1"},
        {"select n into #copy from t", "4"},
        {"select n from t where n > 1", "3"},
        {"delete from t where n > 10", "2"},
        {"update t set n = n where n = 99", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Both go in one batch, since @@rowcount speaks of the statement just before it. rows()
        // takes the last result, so the rows of a SELECT case do not get in the way.
        EXPECT_EQ(rows(db, std::string(c.sql) + " select @@rowcount"), (Rows{{c.rowcount}}));
    }
}

// Procedures live in the database: every session sees them, and so does the server after a
// restart; a #procedure stays with the session that made it.
TEST(ServerProcedures, StoredProceduresAreSeenByEverySessionAndSurviveARestart) {
    TestServer s;
    // Asks for the port at every call, so it also reaches the server that replaces the first one
    // further down.
    auto open = [&] { return test::db_open(s.port(), "sa", s.password); };
    DBPROCESS* maker = open();
    ASSERT_NE(maker, nullptr);
    // Made under dbo.add_one and called below without the schema. The line breaks are there for
    // sp_helptext, which answers line by line.
    const std::string create = "create procedure dbo.add_one @a int, @b int output as\n"
                               "set @b = @a + 1\nreturn @a * 10";
    test::db_messages().clear();
    test::db_results(maker, create);
    test::db_results(maker, "create procedure #mine as select 7");
    EXPECT_TRUE(test::db_messages().empty());
    // The same text again, now refused with 2714 because the name is taken.
    test::db_results(maker, create);
    EXPECT_TRUE(test::saw_message(2714));

    // With @a = 4 the output parameter is 4 + 1 = 5 and the return value 4 * 10 = 40, hence the
    // row 40, 5.
    const std::string call = "declare @rc int, @x int\nexec @rc = add_one @a = 4, @b = @x output\nselect @rc, @x";
    DBPROCESS* other = open();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(test::db_results(other, call).back(), (Rows{{"40", "5"}}));
    // The same call with arguments by position and the short form of output: 1 gives 2.
    EXPECT_EQ(test::db_results(other, "declare @x int exec add_one 1, @x out select @x").back(), (Rows{{"2"}}));
    EXPECT_EQ(test::db_results(other, "select count(*) from sysobjects where name = 'add_one' and type = 'P'").back(), (Rows{{"1"}}));
    test::db_messages().clear();
    // The # procedure belongs to maker's session, so here it is unknown.
    test::db_results(other, "exec #mine");
    EXPECT_TRUE(test::saw_message(2812));
    EXPECT_EQ(test::db_results(maker, "exec #mine").back(), (Rows{{"7"}}));
    // One row per line of the source, each keeping its line break except the last, which has none.
    const Rows text{{"create procedure dbo.add_one @a int, @b int output as\n"}, {"set @b = @a + 1\n"}, {"return @a * 10"}};
    EXPECT_EQ(test::db_results(other, "exec sp_helptext 'add_one'").back(), text);
    dbclose(maker);
    dbclose(other);

    ServerOptions options;
    options.data_dir = s.dir;
    options.logins = {{"sa", s.password}};
    // The old server has to be gone before the new one opens the same directory. Assigning the new
    // one straight away would construct it while the old one was still running.
    s.server.reset();
    s.server = std::make_unique<Server>(options);
    DBPROCESS* later = open();
    ASSERT_NE(later, nullptr);
    // No CREATE was sent to this server, so the procedure must have come from the data directory.
    EXPECT_EQ(test::db_results(later, call).back(), (Rows{{"40", "5"}}));
    test::db_messages().clear();
    // The new body has no RETURN, so the status falls back to 0, and @b becomes -4 for the same
    // call.
    test::db_results(later, "alter procedure add_one @a int, @b int output as set @b = -@a");
    EXPECT_TRUE(test::db_messages().empty());
    EXPECT_EQ(test::db_results(later, call).back(), (Rows{{"0", "-4"}}));
    test::db_results(later, "drop procedure add_one");
    test::db_messages().clear();
    test::db_results(later, call);
    EXPECT_TRUE(test::saw_message(2812));
    test::db_messages().clear();
    // Altering a procedure that does not exist gives 208 and does not create it.
    test::db_results(later, "alter procedure gone as select 1");
    EXPECT_TRUE(test::saw_message(208));
    dbclose(later);
}

// The metadata functions and catalogue views, each query with the rows SQL Server gives.
TEST_F(ServerDatabases, MetadataFunctionsAndCatalogueViewsDescribeTheDatabase) {
    DBPROCESS* db = open();
    ASSERT_NE(db, nullptr);
    // The two IFs check that object_id sees tables made earlier in the same batch: Orders exists
    // by then, so its second CREATE must be passed over, or it would report an error, while Lines
    // is really made.
    ASSERT_TRUE(errors(db, "create database shop use shop\n"
                           "create table Orders (Id int not null primary key, Note varchar(40) null, Amount numeric(10,2) null)\n"
                           "if object_id('Orders') is null create table Orders (x int null)\n"
                           "if object_id('Lines', 'U') is null create table Lines (OrderId int not null)").empty());
    // CREATE PROCEDURE and CREATE VIEW each have to stand first in a batch, so they are sent on
    // their own.
    ASSERT_TRUE(errors(db, "create procedure Total as select 1").empty());
    ASSERT_TRUE(errors(db, "create view dbo.Notes as select Note from Orders").empty());
    EXPECT_EQ(errors(db, "create view Notes as select 1 as x"), std::vector<int>{2714});
    // object_id with a type answers NULL if the object is of another kind, as for Orders asked for
    // as 'P'. numeric(10,2) reports a length of 9, the bytes that precisions from 10 to 19 take.
    // The count over Notes is 0 because Orders has no rows, not because the view is unknown.
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"select object_name(object_id('Orders')), object_name(object_id('dbo.Lines', 'U')), object_id('Orders', 'P'), "
         "object_id('nothing'), object_name(object_id('shop.dbo.Total', 'P'))",
         {{"Orders", "Lines", "NULL", "NULL", "Total"}}},
        {"select col_length('Orders', 'Id'), col_length('Orders', 'Note'), col_length('Orders', 'Amount'), "
         "col_length('Orders', 'nothing'), col_length('nothing', 'Id')",
         {{"4", "40", "9", "NULL", "NULL"}}},
        {"select schema_name(), schema_name(4), suser_sname(), user_name(), app_name(), @@servername",
         {{"dbo", "sys", "sa", "dbo", "test_server", "local"}}},
        {"select count(*) from sys.objects where object_id = object_id('Orders') and type = 'U' and type_desc = 'USER_TABLE'", {{"1"}}},
        {"select name from sys.tables order by name", {{"Lines"}, {"Orders"}}},
        {"select c.name, c.column_id, t.name, c.max_length, c.precision, c.scale, c.is_nullable "
         "from sys.columns c join sys.types t on t.user_type_id = c.user_type_id "
         "where c.object_id = object_id('Orders') order by c.column_id",
         {{"Id", "1", "int", "4", "10", "0", "0"}, {"Note", "2", "varchar", "40", "0", "0", "1"},
          {"Amount", "3", "numeric", "9", "10", "2", "1"}}},
        {"select TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE from INFORMATION_SCHEMA.TABLES order by TABLE_NAME",
         {{"shop", "dbo", "Lines", "BASE TABLE"}, {"shop", "dbo", "Notes", "VIEW"}, {"shop", "dbo", "Orders", "BASE TABLE"}}},
        {"exec sp_helptext 'dbo.Notes'", {{"create view dbo.Notes as select Note from Orders"}}},
        {"select count(*) from Notes where object_id('Notes', 'V') is not null", {{"0"}}},
        {"select COLUMN_NAME, ORDINAL_POSITION, IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE "
         "from information_schema.columns where TABLE_NAME = 'orders' order by ORDINAL_POSITION",
         {{"Id", "1", "NO", "int", "NULL", "10", "0"}, {"Note", "2", "YES", "varchar", "40", "NULL", "NULL"},
          {"Amount", "3", "YES", "numeric", "NULL", "10", "2"}}},
        {"select ROUTINE_NAME, ROUTINE_TYPE, ROUTINE_DEFINITION from INFORMATION_SCHEMA.ROUTINES",
         {{"Total", "PROCEDURE", "create procedure Total as select 1"}}},
        {"select count(*) from shop.sys.tables", {{"2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(rows(db, c.sql), c.rows);
    }
    // The databases can be listed through master's name, as an earlier test does, but another
    // database's tables cannot.
    EXPECT_EQ(errors(db, "select count(*) from master.sys.tables"), std::vector<int>{40515});
    EXPECT_TRUE(errors(db, "drop view Notes").empty());
    EXPECT_EQ(errors(db, "drop view Notes"), std::vector<int>{3701});
    EXPECT_EQ(errors(db, "exec sp_helptext 'Notes'"), std::vector<int>{15009});
    // Dropping the view leaves the table under it as it was.
    EXPECT_EQ(rows(db, "select count(*) from Orders"), (Rows{{"0"}}));
}

TEST_F(ServerDatabases, SystemProceduresAnswerWithTheirResultColumns) {
    DBPROCESS* db = open();
    DBPROCESS* other = open();
    ASSERT_NE(db, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(errors(db, "create table Items (Id int not null, Label varchar(20) null)").empty());
    ASSERT_TRUE(errors(db, "create view Labels as select Label from Items").empty());
    // The session ids are kept as text, as the rows hold them; at() throws if the query gave no
    // row.
    const std::string mine = rows(db, "select @@spid").at(0).at(0);
    const std::string theirs = rows(other, "select @@spid").at(0).at(0);
    EXPECT_NE(mine, theirs);

    const auto who = test::db_results(db, "exec sp_who");
    ASSERT_EQ(who.size(), 1u);
    std::vector<std::string> spids;
    // Looks for the two sessions instead of comparing the whole list, so further sessions in it
    // would do no harm.
    for (const auto& row : who[0]) {
        spids.push_back(row.at(0));
        // Only the first eight characters are compared, the length of "runnable", so padding after
        // the word does not matter.
        if (row.at(0) == mine) EXPECT_EQ(row.at(2).substr(0, 8), "runnable");
    }
    EXPECT_NE(std::find(spids.begin(), spids.end(), mine), spids.end());
    EXPECT_NE(std::find(spids.begin(), spids.end(), theirs), spids.end());
    EXPECT_EQ(rows(db, "exec sp_who " + theirs).size(), 1u);

    EXPECT_EQ(rows(db, "exec sp_tables"), (Rows{{"master", "dbo", "Items", "TABLE", "NULL"}, {"master", "dbo", "Labels", "VIEW", "NULL"}}));
    // The name is a LIKE pattern: 'Lab%' finds Labels and leaves out Items.
    EXPECT_EQ(rows(db, "exec sp_tables @table_name = 'Lab%'"), (Rows{{"master", "dbo", "Labels", "VIEW", "NULL"}}));
    const Rows columns = rows(db, "exec sp_columns 'Items'");
    ASSERT_EQ(columns.size(), 2u);
    // COLUMN_NAME, DATA_TYPE, TYPE_NAME, PRECISION, LENGTH, NULLABLE, ORDINAL_POSITION, IS_NULLABLE
    for (const auto& [row, expected] : {std::pair{columns[0], std::vector<std::string>{"Id", "4", "int", "10", "4", "0", "1", "NO"}},
                                        std::pair{columns[1], std::vector<std::string>{"Label", "12", "varchar", "20", "20", "1", "2", "YES"}}}) {
        // sp_columns returns 19 columns; the check on the next line picks the eight named above by
        // position, so it depends on this width and order.
        ASSERT_EQ(row.size(), 19u);
        EXPECT_EQ((std::vector<std::string>{row[3], row[4], row[5], row[6], row[7], row[10], row[16], row[17]}), expected);
    }
    const auto help = test::db_results(db, "exec sp_help 'Items'");
    // Two result sets: the object itself, then one row per column.
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].at(0).at(2), "user table");
    // Fields that make no sense for a type are filled with NULL or (n/a), such as the collation of
    // an int or the precision of a varchar.
    EXPECT_EQ(help[1], (Rows{{"Id", "int", "no", "4", "10", "0", "no", "(n/a)", "(n/a)", "NULL"},
                             {"Label", "varchar", "no", "20", "NULL", "NULL", "yes", "no", "no", "SQL_Latin1_General_CP1_CI_AS"}}));
    EXPECT_EQ(rows(db, "exec sp_help"), (Rows{{"Items", "dbo", "user table"}, {"Labels", "dbo", "view"}}));
    EXPECT_EQ(errors(db, "exec sp_help 'nothing'"), std::vector<int>{15009});

    // The same procedures as RPCs.
    char procedure[] = "sp_tables";
    char parameter[] = "@table_name";
    char value[] = "Items";
    ASSERT_EQ(dbrpcinit(db, procedure, 0), test::db_succeed);
    // 5 is the length of "Items" without its terminating zero. The status 0 makes it an input
    // parameter, for which the maximum length is given as -1.
    ASSERT_EQ(dbrpcparam(db, parameter, 0, SYBVARCHAR, -1, 5, reinterpret_cast<BYTE*>(value)), test::db_succeed);
    ASSERT_EQ(dbrpcsend(db), test::db_succeed);
    ASSERT_EQ(dbsqlok(db), test::db_succeed);
    std::vector<std::string> names;
    // Every result set is read to its last row, as DB-Library needs before the connection can take
    // another command. Column 3 holds the table's name.
    while (dbresults(db) == test::db_succeed)
        while (dbnextrow(db) == REG_ROW) names.push_back(test::db_column_text(db, 3));
    EXPECT_EQ(names, std::vector<std::string>{"Items"});
    // The table name is a required parameter, so the call without it gives 201; the batch also
    // shows that the connection still works after the RPC.
    EXPECT_EQ(errors(db, "exec sp_columns"), std::vector<int>{201});
}

}  // namespace
}  // namespace rowfeed::server

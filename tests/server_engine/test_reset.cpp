// sp_reset_connection: a session used by one client is handed to the next as a fresh login
// leaves it, while what the session wrote to its database stays.
#include "tests/server_engine/Recorder.h"

namespace rowfeed::server::testing {

namespace {

// Sends the reset as an RPC without parameters and returns all that the session reported, so
// callers can check errors, messages and database changes.
Recorder reset(Session& session) {
    RpcRequest call;
    call.procedure = "sp_reset_connection";
    Recorder r;
    session.execute_rpc(call, r);
    return r;
}

// The session is given settings, a temporary table, a temporary procedure and an open transaction,
// then reset, and each check afterwards looks for one of them.
TEST_F(EngineTest, ResetConnectionLeavesNoSessionStateBehind) {
    run("create table kept (id int not null)");
    const Recorder used = run("SET NOCOUNT ON\r\n"
                              "SET ANSI_NULLS ON\r\n"
                              "SET TEXTSIZE 10\r\n"
                              "create table #scratch (id int not null)\r\n"
                              "CREATE PROCEDURE #mine AS select 1\r\n");
    ASSERT_EQ(used.errors(), std::vector<int>{}) << used.first_error();
    // Left open on purpose: the reset has to roll back this insert, while the table, created
    // before the transaction, stays.
    ASSERT_EQ(run("BEGIN TRANSACTION\r\ninsert into kept values (1)").errors(), std::vector<int>{});

    const Recorder r = reset(*session);
    EXPECT_EQ(r.errors(), std::vector<int>{}) << r.first_error();
    EXPECT_EQ(r.statuses, std::vector<std::int32_t>{0});
    EXPECT_TRUE(r.messages.empty());

    EXPECT_EQ(rows_of("select @@TRANCOUNT"), std::vector<std::string>{"0"});
    EXPECT_EQ(rows_of("select count(*) from kept"), std::vector<std::string>{"0"});  // rolled back
    EXPECT_EQ(run("select * from #scratch").errors(), std::vector<int>{208});
    EXPECT_EQ(run("EXEC #mine").errors(), std::vector<int>{2812});
    // NOCOUNT is off again: the insert reports its count; ANSI_NULLS is off: = NULL matches.
    const Recorder insert = run("insert into kept values (2)");
    // With NOCOUNT still on, the end of the insert would carry no count.
    ASSERT_EQ(insert.ends.size(), 1u);
    EXPECT_TRUE(insert.ends[0].has_count);
    run("insert into kept values (NULL)");
    EXPECT_EQ(rows_of("select count(*) from kept where id = NULL"), std::vector<std::string>{"0"});
}

TEST_F(EngineTest, ResetConnectionMakesTheLoginsDatabaseCurrentAgain) {
    // Two statements in one batch without a separator; the second leaves the session in the new
    // database.
    ASSERT_EQ(run("CREATE DATABASE other USE other").errors(), std::vector<int>{});
    const Recorder r = reset(*session);
    // The change is recorded as the old name followed by the new one, and no message goes with it.
    EXPECT_EQ(r.changes, (std::vector<std::pair<std::string, std::string>>{{"other", "master"}}));
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(session->database(), "master");
}

// The session never left its login database, so no change is reported. The row was written outside
// a transaction and is already committed, so there is nothing to roll back.
TEST_F(EngineTest, ResetConnectionOfAFreshSessionChangesNothing) {
    run("create table kept (id int not null)\r\ninsert into kept values (1)");
    const Recorder r = reset(*session);
    EXPECT_EQ(r.errors(), std::vector<int>{}) << r.first_error();
    EXPECT_TRUE(r.changes.empty());
    EXPECT_EQ(rows_of("select count(*) from kept"), std::vector<std::string>{"1"});
}

}  // namespace

}  // namespace rowfeed::server::testing

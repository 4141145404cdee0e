// Stopping the server while its sessions are busy: one waiting in the middle of a request,
// one in the middle of an endless stream of rows, one inside a transaction. Every client
// learns that its connection is gone, nothing hangs, and what was committed is there when the
// server starts again on the same files while what was not is gone.
#include "tests/server/DbLib.h"
#include "tests/server/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace rowfeed::server {
namespace {

using namespace std::chrono_literals;

// Reads what db still receives until its connection is found dead; false when it keeps
// delivering rows for longer than the limit.
bool drains_to_a_failure(DBPROCESS* db, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < give_up) {
        const STATUS row = dbnextrow(db);
        if (row == REG_ROW)
            continue;
        if (row == NO_MORE_ROWS && dbresults(db) == test::db_succeed)
            continue;
        return dbdead(db);
    }
    return false;
}

TEST(ServerStop, BusySessionsEndWithAnErrorAndOnlyCommittedWorkRemains) {
    test::TestServer s;
    DBPROCESS* setup = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(setup, nullptr);
    std::string filler = "create table kept (id int null)\ncreate table wide (v varchar(200) null)\n"
                         "insert into kept values (1)\n";
    for (int i = 0; i < 50; ++i)
        filler += "insert into wide values ('" + std::string(200, 'w') + "')\n";
    test::db_results(setup, filler);

    DBPROCESS* waiting = test::db_open(s.port(), "sa", s.password);
    DBPROCESS* streaming = test::db_open(s.port(), "sa", s.password);
    DBPROCESS* in_transaction = test::db_open(s.port(), "sa", s.password);
    ASSERT_TRUE(waiting && streaming && in_transaction);
    dbcmd(waiting, "insert into kept values (2)\nwaitfor delay '00:10:00'");
    ASSERT_EQ(dbsqlsend(waiting), test::db_succeed);
    ASSERT_TRUE(test::db_sees_rows(setup, "select id from kept", {{"1"}, {"2"}})) << "the wait never began";
    test::db_results(in_transaction, "begin transaction\ninsert into kept values (99)");
    // Results without end: the session blocks on a full socket while the client reads nothing.
    dbcmd(streaming, "while 1 = 1 select v from wide");
    ASSERT_EQ(dbsqlexec(streaming), test::db_succeed);
    ASSERT_EQ(dbresults(streaming), test::db_succeed);
    ASSERT_EQ(dbnextrow(streaming), REG_ROW);

    auto stopped = std::async(std::launch::async, [&] { s.server->stop(); });
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "stop hangs on a busy session";

    EXPECT_EQ(dbsqlok(waiting), test::db_fail);
    EXPECT_TRUE(drains_to_a_failure(streaming, 20s)) << "the stream went on after the stop";
    EXPECT_TRUE(test::db_results(in_transaction, "commit transaction").empty());
    EXPECT_TRUE(dbdead(in_transaction));
    for (DBPROCESS* db : {setup, waiting, streaming, in_transaction})
        dbclose(db);

    // The same files, served again: the autocommitted rows are there, the open transaction's
    // row is not, and the database is whole enough to take a write.
    ServerOptions again;
    again.data_dir = s.dir;
    again.logins = {{"sa", s.password}};
    s.server = std::make_unique<Server>(again);
    DBPROCESS* after = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(test::db_results(after, "select id from kept order by id"),
              (std::vector<test::Rows>{{{"1"}, {"2"}}}));
    test::db_results(after, "insert into kept values (3)");
    EXPECT_EQ(test::db_results(after, "select count(*) from kept"), (std::vector<test::Rows>{{{"3"}}}));
    EXPECT_EQ(test::db_results(after, "select count(*) from wide"), (std::vector<test::Rows>{{{"50"}}}));
    dbclose(after);
}

}  // namespace
}  // namespace rowfeed::server

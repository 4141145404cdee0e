// The engine behind the real server, reached through FreeTDS's DB-Library: what a client
// sees of results, errors, text pointers, procedures and cancels.
#include "tests/server_engine/WireFixture.h"

#include <chrono>
#include <thread>

namespace rowfeed::server::testing {

namespace {

// A failed statement does not end the batch. The duplicate key (2627) leaves the first row alone
// in t, and the missing table (208) adds a message but no result set, so the final select comes
// second.
TEST_F(WireTest, BatchResultsAndErrorsReachTheClientInOrder) {
    const auto r = results("create table t (id int not null primary key, name varchar(20) null)\n"
                           "insert into t values (1, 'Grüße')\n"
                           "insert into t values (1, 'again')\n"
                           "select id, name from t\n"
                           "select count(*) from missing\n"
                           "select 'EOB'");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], std::vector<std::string>{"1|Grüße"});
    EXPECT_EQ(r[1], std::vector<std::string>{"EOB"});
    EXPECT_EQ(server_messages(), (std::vector<int>{2627, 208}));
}

// The table stays empty: the column descriptions must arrive even when no row follows. DB-Library
// numbers columns from 1.
TEST_F(WireTest, ColumnTypesReachDbLibrary) {
    results("create table ty (a int null, b varchar(7) null, c datetime null, d money null, e text null, f bit null)");
    dbcmd(db, "select a, b, c, d, e, f from ty");
    ASSERT_EQ(dbsqlexec(db), db_succeed);
    ASSERT_EQ(dbresults(db), db_succeed);
    EXPECT_EQ(dbcoltype(db, 1), SYBINT4);
    EXPECT_EQ(dbcoltype(db, 2), SYBCHAR);           // DB-Library reports varchar as char
    EXPECT_EQ(dbcollen(db, 2), 7);
    EXPECT_EQ(dbcoltype(db, 3), SYBDATETIME);
    EXPECT_EQ(dbcoltype(db, 4), SYBMONEY);
    EXPECT_EQ(dbcoltype(db, 5), SYBTEXT);
    EXPECT_EQ(dbcoltype(db, 6), SYBBIT);
    // Unread results would block the next command on this connection, so they are drained.
    while (dbresults(db) == db_succeed) {}
}

TEST_F(WireTest, TextIsReadInChunksThroughItsPointer) {
    std::string body;
    // 500 pieces make 4390 bytes, well over the 512-byte buffer below, so the text needs at least
    // nine reads. The numbering makes a lost or repeated chunk visible.
    for (int i = 0; i < 500; ++i) body += "chunk" + std::to_string(i) + ";";
    results("create table docs (id int not null, body text null)\ninsert into docs values (1, '" + body + "')");
    dbcmd(db, "select body from docs");
    ASSERT_EQ(dbsqlexec(db), db_succeed);
    ASSERT_EQ(dbresults(db), db_succeed);
    ASSERT_EQ(dbnextrow(db), REG_ROW);
    // The pointer belongs to the current row, so it is copied out as hex before dbnextrow() moves
    // on.
    DBBINARY* pointer = dbtxptr(db, 1);
    ASSERT_NE(pointer, nullptr);
    std::string hex = "0x";
    // Two hex digits and the terminator.
    char buf[3];
    for (int i = 0; i < DBTXPLEN; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", pointer[i]);
        hex += buf;
    }
    while (dbnextrow(db) == REG_ROW) {}
    while (dbresults(db) == db_succeed) {}
    // Offset 0 and the full size ask for the whole value. The text is plain ASCII, so its size in
    // bytes is also its count of characters.
    dbcmd(db, ("READTEXT docs.body " + hex + " 0 " + std::to_string(body.size())).c_str());
    ASSERT_EQ(dbsqlexec(db), db_succeed);
    ASSERT_EQ(dbresults(db), db_succeed);
    std::string read;
    std::vector<char> chunk(512);
    STATUS n;
    while ((n = dbreadtext(db, chunk.data(), static_cast<DBINT>(chunk.size()))) > 0) read.append(chunk.data(), static_cast<std::size_t>(n));
    // dbreadtext() returns a positive byte count for data, 0 at the end of a row and NO_MORE_ROWS
    // after the last one. Checking for 0 first tells a finished value from a read that failed
    // midway.
    EXPECT_EQ(n, 0);
    while (n == 0) n = dbreadtext(db, chunk.data(), static_cast<DBINT>(chunk.size()));
    EXPECT_EQ(n, NO_MORE_ROWS);
    EXPECT_EQ(read, body);
    // As the system does after a text read: a SELECT 'EOB' puts the connection in step.
    EXPECT_EQ(results("select 'EOB' "), (std::vector<std::vector<std::string>>{{"EOB"}}));
}

TEST_F(WireTest, TemporaryProcedureIsCalledByRpc) {
    results("create table p (id int not null, name varchar(255) null)");
    // A # procedure belongs to the session that creates it, so the RPC below goes over the same
    // connection.
    results("CREATE PROCEDURE #Conn1000001 @Id INTEGER, @Name VARCHAR(255) AS insert into p (id, name) values (@Id, @Name)");
    ASSERT_TRUE(server_messages().empty());
    ASSERT_EQ(dbrpcinit(db, const_cast<char*>("#Conn1000001"), 1), db_succeed);
    // dbrpcparam() keeps the addresses it is given, not copies, so both variables must live until
    // dbrpcsend().
    DBINT id = 5;
    // The apostrophe travels as data and is not doubled as it would be in SQL text.
    char name[] = "O'Brien";
    ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@Id"), 0, SYBINT4, -1, -1, reinterpret_cast<BYTE*>(&id)), db_succeed);
    // A character parameter needs its byte count, 7 here without the terminator. The integer above
    // passes -1 because its type fixes the size.
    ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@Name"), 0, SYBCHAR, -1, 7, reinterpret_cast<BYTE*>(name)), db_succeed);
    ASSERT_EQ(dbrpcsend(db), db_succeed);
    // dbrpcsend() only sends the call; dbsqlok() waits for the reply.
    ASSERT_EQ(dbsqlok(db), db_succeed);
    while (dbresults(db) == db_succeed) {}
    EXPECT_TRUE(server_messages().empty());
    EXPECT_EQ(results("select id, name from p"), (std::vector<std::vector<std::string>>{{"5|O'Brien"}}));
}

// The attention is sent only once a second connection sees the row the batch commits just
// before its wait, so it lands in the wait, never ahead of it.
TEST_F(WireTest, CancelStopsAWaitfor) {
    results("create table reached (step int null)");
    DBPROCESS* watcher = open();
    ASSERT_NE(watcher, nullptr);
    // Polls every 10 ms for up to 10 seconds. It needs its own connection because `db` is busy
    // with the batch.
    auto watcher_sees_the_first_step = [&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            if (results(watcher, "select step from reached") == std::vector<std::vector<std::string>>{{"1"}})
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    // The second insert is the witness: a 2 in the table would mean that the batch ran on past its
    // wait.
    dbcmd(db, "insert into reached values (1)\nwaitfor delay '00:01:00'\ninsert into reached values (2)");
    const auto start = std::chrono::steady_clock::now();
    // dbsqlsend() returns without waiting for the reply, which leaves this thread free to watch
    // and cancel.
    ASSERT_EQ(dbsqlsend(db), db_succeed);
    const bool reached_the_wait = watcher_sees_the_first_step();
    // Closed before the assertion, which would otherwise leave the test with the watcher still
    // open.
    dbclose(watcher);
    ASSERT_TRUE(reached_the_wait) << "the batch never ran";
    EXPECT_EQ(dbcancel(db), db_succeed);
    // The clock started before the send, so the limit has to cover up to 10 seconds of polling yet
    // stay well below the one-minute delay.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(results("select step from reached"), (std::vector<std::vector<std::string>>{{"1"}}));
    // The connection must still take a new command after the cancel.
    EXPECT_EQ(results("select 1"), (std::vector<std::vector<std::string>>{{"1"}}));
}

}  // namespace

}  // namespace rowfeed::server::testing

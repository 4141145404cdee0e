// Live sessions: batches with several results through DB-Library, an attention stopping a
// long statement, a hundred sessions at once, and hostile clients that must not disturb
// anyone else.
#include "server/protocol/Wire.h"
#include "tests/server/DbLib.h"
#include "tests/server/ScriptedServer.h"
#include "tests/server/TdsClient.h"
#include "tests/server/TestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>

namespace rowfeed::server {
namespace {

using protocol::PacketType;
using test::LoginRequest;
using test::RawConnection;
using test::TestServer;

TEST(ServerSessions, BatchWithSeveralResultsArrivesInOrder) {
    TestServer s;
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    auto results = test::db_results(db, "select 1 as a, 'x' as b\nselect 'Grüße' as c; select 2");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (test::Rows{{"1", "x"}}));
    EXPECT_EQ(results[1], (test::Rows{{"Grüße"}}));
    EXPECT_EQ(results[2], (test::Rows{{"2"}}));
    dbclose(db);
}

TEST(ServerSessions, AnErrorMidBatchIsReportedAndTheRestRuns) {
    TestServer s;
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    test::db_messages().clear();
    dbcmd(db, "select 1\nselect * from nosuch\nselect 2");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    std::vector<std::string> seen;
    RETCODE rc;
    while ((rc = dbresults(db)) != NO_MORE_RESULTS) {
        if (rc != test::db_succeed) {
            seen.push_back("fail");
            continue;
        }
        while (dbnextrow(db) == REG_ROW)
            seen.push_back(test::db_column_text(db, 1));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "fail", "2"}));
    EXPECT_TRUE(test::saw_message(208));
    dbclose(db);
}

TEST(ServerSessions, UseSwitchesTheDatabaseDbLibSees) {
    TestServer s;
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    test::db_messages().clear();
    test::db_results(db, "create database shop\nuse shop");
    EXPECT_STREQ(dbname(db), "shop");
    EXPECT_TRUE(test::saw_message(5701));
    dbclose(db);
}

// The batch's first insert commits on its own, so a second connection sees it once the batch
// has reached its wait: only then is the attention sent, and it must cut the wait short and
// drop what follows it.
TEST(ServerSessions, AttentionStopsAWaitAndTheSessionGoesOn) {
    TestServer s;
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    DBPROCESS* watcher = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    ASSERT_NE(watcher, nullptr);
    test::db_results(db, "create table reached (step int null)");
    dbcmd(db, "insert into reached values (1)\nwaitfor delay '00:10:00'\ninsert into reached values (2)");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(dbsqlsend(db), test::db_succeed);
    ASSERT_TRUE(test::db_sees_rows(watcher, "select step from reached", {{"1"}})) << "the batch never ran";
    // dbcancel sends the attention and reads up to its acknowledgement.
    EXPECT_EQ(dbcancel(db), test::db_succeed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(test::db_results(db, "select step from reached"), (std::vector<test::Rows>{{{"1"}}}));
    EXPECT_EQ(test::db_results(db, "select 7"), (std::vector<test::Rows>{{{"7"}}}));
    dbclose(watcher);
    dbclose(db);
}

// A statement that streams rows until the client cancels: the attention is noticed while
// rows are being written, the rest is dropped, and the session serves the next batch.
TEST(ServerSessions, AttentionStopsAnEndlessStreamOfRows) {
    std::atomic<bool> cancelled{false};
    test::ScriptedServer s(test::Script{
        [&](std::string_view sql, ResultSink& sink) {
            ColumnInfo n;
            n.name = "n";
            sink.begin_result({n});
            Value v;
            v.kind = Value::Kind::Integer;
            for (v.integer = 0; sql == "endless" && !sink.cancel_requested(); ++v.integer)
                sink.row({v});
            cancelled = sql == "endless";
            sink.end_statement({true, static_cast<std::uint64_t>(v.integer), false, false});
        },
        nullptr});
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    dbcmd(db, "endless");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    ASSERT_EQ(dbresults(db), test::db_succeed);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(dbnextrow(db), REG_ROW);
    EXPECT_EQ(dbcancel(db), test::db_succeed);
    EXPECT_TRUE(cancelled);
    dbcmd(db, "once");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    ASSERT_EQ(dbresults(db), test::db_succeed);
    EXPECT_EQ(dbnextrow(db), NO_MORE_ROWS);
    dbclose(db);
}

// Rows reach the client while the statement is still running: full packets do not wait
// for the end of the result.
TEST(ServerSessions, RowsStreamBeforeTheStatementEnds) {
    std::atomic<bool> finished{false};
    test::ScriptedServer s(test::Script{
        [&](std::string_view, ResultSink& sink) {
            ColumnInfo text;
            text.name = "t";
            text.type = SqlType::VarChar;
            text.length = 100;
            sink.begin_result({text});
            Value v;
            v.kind = Value::Kind::Bytes;
            v.bytes = std::string(100, 'r');
            for (int i = 0; i < 200; ++i)
                sink.row({v});
            auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!sink.cancel_requested() && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finished = true;
        },
        nullptr});
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    dbcmd(db, "slow");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    ASSERT_EQ(dbresults(db), test::db_succeed);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(dbnextrow(db), REG_ROW);
    EXPECT_FALSE(finished);
    EXPECT_EQ(dbcancel(db), test::db_succeed);
    dbclose(db);
}

TEST(ServerSessions, AttentionBetweenRequestsIsAcknowledged) {
    TestServer s;
    RawConnection c(s.port());
    LoginRequest request;
    request.password = s.password;
    ASSERT_TRUE(c.login(request).login_ack);
    c.send(test::frame(PacketType::Attention, ""));
    auto r = test::read_tokens(c.receive());
    EXPECT_EQ(r.done_status, std::vector<std::uint16_t>{0x20});
}

TEST(ServerSessions, HundredSessionsAtOnce) {
    TestServer s;
    constexpr int sessions = 100;
    std::atomic<int> opened{0};
    std::atomic<int> answered{0};
    std::barrier all_open(sessions);
    std::vector<std::thread> clients;
    for (int i = 0; i < sessions; ++i) {
        clients.emplace_back([&, i] {
            DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
            if (db)
                ++opened;
            // Every session is open before any of them works or closes.
            all_open.arrive_and_wait();
            if (!db)
                return;
            auto r = test::db_results(db, "select " + std::to_string(i));
            if (r == std::vector<test::Rows>{{{std::to_string(i)}}})
                ++answered;
            dbclose(db);
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(opened, sessions);
    EXPECT_EQ(answered, sessions);
}

std::string packet_header(std::uint8_t type, std::uint8_t status, std::uint16_t length) {
    std::string h;
    protocol::put_u8(h, type);
    protocol::put_u8(h, status);
    protocol::put_u16_be(h, length);
    h.append(4, '\0');
    return h;
}

TEST(ServerSessions, HostileClientsAreClosedAndOthersServed) {
    TestServer s;
    RawConnection good(s.port());
    LoginRequest request;
    request.password = s.password;
    ASSERT_TRUE(good.login(request).login_ack);

    std::string login = test::login7_payload(request);
    std::string bad_login = login;
    bad_login[40] = static_cast<char>(0xFF);    // a field offset past the end
    struct Case {
        const char* what;
        bool log_in_first;
        std::string bytes;
    };
    const Case cases[] = {
        {"unknown packet type", false, packet_header(0x42, 1, 8)},
        {"length below the header", false, packet_header(18, 1, 4)},
        {"packet over the negotiated size", true, packet_header(1, 1, 0xFFFF) + std::string(100, 'x')},
        {"truncated LOGIN7", false, test::frame(PacketType::PreLogin, test::recorded_prelogin()) +
                                        test::frame(PacketType::Login7, login.substr(0, 50))},
        {"LOGIN7 field outside it", false, test::frame(PacketType::PreLogin, test::recorded_prelogin()) +
                                               test::frame(PacketType::Login7, bad_login)},
        {"batch without its headers", true, test::frame(PacketType::SqlBatch, "\xFF\xFF\xFF\x7F")},
        {"RPC cut short", true, test::frame(PacketType::Rpc, std::string("\x04\0\0\0\x05\0#", 7))},
        {"login again", true, test::frame(PacketType::Login7, login)},
        {"response sent to the server", true, test::frame(PacketType::TabularResult, "x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection hostile(s.port());
        if (c.log_in_first) {
            ASSERT_TRUE(hostile.login(request).login_ack);
        }
        hostile.send(c.bytes);
        EXPECT_TRUE(hostile.closed_by_server());

        good.send(test::frame(PacketType::SqlBatch, test::sql_batch_payload("select 1")));
        auto r = test::read_tokens(good.receive());
        EXPECT_FALSE(r.done_status.empty() && !r.unparsed);
    }
}

}  // namespace
}  // namespace rowfeed::server

// Live sessions: batches with several results through DB-Library, an attention stopping a
// long statement, a hundred sessions at once, and hostile clients that must not disturb
// anyone else.
#include "server/protocol/Utf16.h"
#include "server/protocol/Wire.h"
#include "tests/server/DbLib.h"
#include "tests/server/ScriptedServer.h"
#include "tests/server/TdsClient.h"
#include "tests/server/TestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <thread>

namespace rowfeed::server {
namespace {

using protocol::PacketType;
using test::LoginRequest;
using test::RawConnection;
using test::RpcBuilder;
using test::TestServer;

// Takes ints so that values such as 0xE7 can be listed without a narrowing error where char is
// signed; the cast keeps the low eight bits. Zero bytes are kept as data, since nothing here
// treats the list as a C string.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b)
        s.push_back(static_cast<char>(x));
    return s;
}

// A raw connection's request and its response, token by token.
test::Response request(RawConnection& c, PacketType type, const std::string& payload) {
    c.send(test::frame(type, payload));
    return test::read_tokens(c.receive());
}

// A transaction of 0 stands for no open transaction. Once the server has announced a descriptor,
// the batches meant to run inside that transaction must pass it here.
test::Response batch(RawConnection& c, std::string_view sql, std::uint64_t transaction = 0) {
    return request(c, PacketType::SqlBatch, test::sql_batch_payload(sql, transaction));
}

// A transaction manager request: its type, then what that type carries.
test::Response manage(RawConnection& c, std::uint16_t type, const std::string& rest,
                      std::uint64_t transaction = 0) {
    // The order is fixed: headers, then the two-byte little-endian request type, then the caller's
    // bytes. Type 5, for example, is appended as 05 00.
    std::string payload = test::all_headers(transaction);
    protocol::put_u16_le(payload, type);
    return request(c, PacketType::TransactionManager, payload + rest);
}

// The password belongs to the one server instance, so it has to be copied from there; the other
// login fields keep their defaults.
LoginRequest login_of(const TestServer& s, bool odbc = false) {
    LoginRequest r;
    r.password = s.password;
    r.odbc = odbc;
    return r;
}

// Builds type information and value for one RPC parameter. 0xE7 is NVARCHAR, 40 1F is a maximum of
// 8000 bytes in little-endian order, and five collation bytes follow. The length before the text
// counts bytes, not characters: "SELECT 1" has 8 characters and is sent with 10 00, which is 16.
// The text must stay within the declared 8000 bytes, or 4000 UTF-16 units.
std::string nvarchar_param(std::string_view text) {
    const std::string u = protocol::utf8_to_utf16le(text);
    std::string out = bytes({0xE7, 0x40, 0x1F, 0x09, 0x04, 0xD0, 0x00, 0x34});
    protocol::put_u16_le(out, static_cast<std::uint16_t>(u.size()));
    return out + u;
}

TEST(ServerSessions, BatchWithSeveralResultsArrivesInOrder) {
    TestServer s;
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    // The first two statements are parted only by a newline and the last by a semicolon, so both
    // ways of ending a statement must give separate results. The non-ASCII text checks the
    // conversion on its way to the client.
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
    // The message list outlives a single call, so it is emptied here to make sure that a 208 found
    // below was raised by this batch.
    test::db_messages().clear();
    dbcmd(db, "select 1\nselect * from nosuch\nselect 2");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    std::vector<std::string> seen;
    RETCODE rc;
    // A failed statement makes dbresults return a failure without ending the batch. The loop
    // therefore records it and asks again; stopping at the first failure would never reach the row
    // of the last select.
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
    // 5701 reports a change of database and can also accompany a login, so earlier messages must
    // not be left to satisfy the check below.
    test::db_messages().clear();
    test::db_results(db, "create database shop\nuse shop");
    // dbname answers from what DB-Library itself has recorded, so this shows that the client was
    // told of the change, not merely that the server made it.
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
    // The first connection is occupied by its own batch until that ends, so progress has to be
    // observed through a second one.
    DBPROCESS* watcher = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    ASSERT_NE(watcher, nullptr);
    test::db_results(db, "create table reached (step int null)");
    dbcmd(db, "insert into reached values (1)\nwaitfor delay '00:10:00'\ninsert into reached values (2)");
    const auto start = std::chrono::steady_clock::now();
    // dbsqlsend returns once the batch is sent. dbsqlexec would also wait for the server's
    // response, and the test needs to be free to watch and cancel meanwhile.
    ASSERT_EQ(dbsqlsend(db), test::db_succeed);
    ASSERT_TRUE(test::db_sees_rows(watcher, "select step from reached", {{"1"}})) << "the batch never ran";
    // dbcancel sends the attention and reads up to its acknowledgement.
    EXPECT_EQ(dbcancel(db), test::db_succeed);
    // The delay is ten minutes, so finishing within 60 seconds can only mean that the wait was cut
    // short. The clock started before the send, so the limit also covers the time spent watching.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // The single row shows both halves of the rule: the insert committed before the wait survives
    // the cancel, and the insert after the wait never ran.
    EXPECT_EQ(test::db_results(db, "select step from reached"), (std::vector<test::Rows>{{{"1"}}}));
    EXPECT_EQ(test::db_results(db, "select 7"), (std::vector<test::Rows>{{{"7"}}}));
    dbclose(watcher);
    dbclose(db);
}

// A statement that streams rows until the client cancels: the attention is noticed while
// rows are being written, the rest is dropped, and the session serves the next batch.
TEST(ServerSessions, AttentionStopsAnEndlessStreamOfRows) {
    // Written by the script while the test's own thread is reading rows, hence atomic. It is
    // declared before the server so that it is destroyed after it, because the script holds a
    // reference to it.
    std::atomic<bool> cancelled{false};
    test::ScriptedServer s(test::Script{
        [&](std::string_view sql, ResultSink& sink) {
            ColumnInfo n;
            n.name = "n";
            sink.begin_result({n});
            Value v;
            v.kind = Value::Kind::Integer;
            // Only the text "endless" enters the loop, and then only a cancel request ends it. For
            // "once" the condition fails on the first test, so the result has a column, no rows
            // and a count of 0.
            for (v.integer = 0; sql == "endless" && !sink.cancel_requested(); ++v.integer)
                sink.row({v});
            // Reached after the loop, so true here means that the endless statement saw the
            // cancel. The later "once" batch sets it back to false, which is why the test reads it
            // before sending that batch.
            cancelled = sql == "endless";
            sink.end_statement({true, static_cast<std::uint64_t>(v.integer), false, false});
        },
        nullptr});
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    dbcmd(db, "endless");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    ASSERT_EQ(dbresults(db), test::db_succeed);
    // Reading 1000 rows first makes sure that the stream is under way when the attention is sent.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(dbnextrow(db), REG_ROW);
    EXPECT_EQ(dbcancel(db), test::db_succeed);
    EXPECT_TRUE(cancelled);
    dbcmd(db, "once");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    ASSERT_EQ(dbresults(db), test::db_succeed);
    // The second result is empty, so a row left over from the cancelled stream would show up here
    // as REG_ROW.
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
            // 200 rows of 100 bytes carry 20,000 bytes of text, while the client asks for only the
            // first 100 rows. The surplus matters because the last rows may sit in a packet that
            // is not yet full and so has not been sent.
            for (int i = 0; i < 200; ++i)
                sink.row({v});
            // The script holds the statement open until it is cancelled. The 20-second limit keeps
            // a cancel that goes unnoticed from hanging the test.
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
    // Had the rows been held back until the statement ended, the reads above would have lasted
    // until the script gave up, and the flag would already be set.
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
    // 0x20 is the DONE bit that acknowledges an attention. Comparing the whole list demands
    // exactly one DONE with no other bit set, even though no request was running.
    EXPECT_EQ(r.done_status, std::vector<std::uint16_t>{0x20});
}

TEST(ServerSessions, HundredSessionsAtOnce) {
    TestServer s;
    constexpr int sessions = 100;
    std::atomic<int> opened{0};
    std::atomic<int> answered{0};
    // The barrier waits for exactly 100 arrivals, so each thread has to arrive even if its login
    // failed; otherwise the remaining threads would block forever. That is why the null check that
    // returns comes after the wait.
    std::barrier all_open(sessions);
    std::vector<std::thread> clients;
    for (int i = 0; i < sessions; ++i) {
        // The index is copied because the loop goes on changing it. The other captures are
        // references, which stay valid because the threads are joined before those variables go
        // away.
        clients.emplace_back([&, i] {
            DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
            if (db)
                ++opened;
            // Every session is open before any of them works or closes.
            all_open.arrive_and_wait();
            if (!db)
                return;
            // Each session asks for its own number, so a reply delivered to the wrong session is
            // not counted: session 7 must receive exactly one row holding "7".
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

// Builds the eight-byte packet header alone, with the length in big-endian order and the last four
// bytes zero. The length is whatever the caller claims and is not derived from any payload, so a
// header can lie: (0x42, 1, 8) gives 42 01 00 08 00 00 00 00.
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
        // True for input that is meant to reach a session already logged in; the other cases
        // either fail at the first header or bring their own prelogin and login packets.
        bool log_in_first;
        std::string bytes;
    };
    // Some cases break the framing: a length of 4 is less than the header's own 8 bytes, and
    // 0xFFFF announces 65,535 bytes though only 100 follow. Others are well framed but wrong
    // inside. The batch claims headers of 0x7FFFFFFF bytes, and the RPC announces a five-character
    // name but ends after one byte of it. The RPC string needs its explicit length of 7, since it
    // contains zero bytes.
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
        // Each case needs a fresh connection, because the one before it is expected to have been
        // closed.
        RawConnection hostile(s.port());
        if (c.log_in_first) {
            ASSERT_TRUE(hostile.login(request).login_ack);
        }
        hostile.send(c.bytes);
        EXPECT_TRUE(hostile.closed_by_server());

        // The same well-behaved session is used after each case, so damage done to other sessions
        // shows up under the trace of the case that caused it.
        good.send(test::frame(PacketType::SqlBatch, test::sql_batch_payload("select 1")));
        auto r = test::read_tokens(good.receive());
        // A reply passes if it has a DONE status or if the token reader met something it did not
        // parse; a reply with neither fails.
        EXPECT_FALSE(r.done_status.empty() && !r.unparsed);
    }
}

}  // namespace
}  // namespace rowfeed::server

namespace rowfeed::server {
namespace {

// Request types of the transaction manager packet. They are distinct from the numbers in the
// replies, where the change type is 8 for a begin, 9 for a commit and 10 for a rollback, each
// paired with a transaction descriptor.
constexpr std::uint16_t tm_get_dtc_address = 0, tm_propagate = 1, tm_begin = 5, tm_commit = 7,
                        tm_rollback = 8, tm_save = 9;
using Changes = std::vector<std::pair<int, std::uint64_t>>;

TEST(ServerSessions, TransactionManagerRequestsRunTheClientsTransactions) {
    TestServer s;
    RawConnection c(s.port());
    ASSERT_TRUE(c.login(login_of(s)).login_ack);
    ASSERT_TRUE(batch(c, "CREATE TABLE t (a int)").errors.empty());

    auto begun = manage(c, tm_begin, bytes({0, 0}));   // no isolation change, no name
    ASSERT_EQ(begun.transactions.size(), 1u);
    EXPECT_EQ(begun.transactions[0].first, 8);
    // The server chooses the descriptor, and the requests that belong to this transaction have to
    // carry it.
    const std::uint64_t first = begun.transactions[0].second;
    EXPECT_NE(first, 0u);
    // The check runs inside the batch: RAISERROR turns a wrong transaction count into an error, so
    // an empty error list means that the row went in at a count of 1.
    EXPECT_TRUE(batch(c, "INSERT INTO t VALUES (1) IF @@TRANCOUNT <> 1 RAISERROR('count', 16, 1)",
                      first).errors.empty());
    // A descriptor that does not match the open transaction is refused with 3971. The transaction
    // survives this, since the savepoint and commit below still use it.
    EXPECT_EQ(batch(c, "SELECT 1", first + 100).errors, (std::vector<std::int32_t>{3971}));
    // The leading length counts characters: 2 for "sp", whose UTF-16 form takes four bytes.
    EXPECT_TRUE(manage(c, tm_save, bytes({2, 's', 0, 'p', 0}), first).errors.empty());

    // Commit and begin anew (XACT_FLAGS 1), then roll the new one back.
    auto again = manage(c, tm_commit, bytes({0, 1, 0, 0}), first);
    ASSERT_EQ(again.transactions.size(), 2u);
    // One request yields two changes in a fixed order: the end of the old transaction under its
    // own descriptor, then the start of the new one under another.
    EXPECT_EQ(again.transactions[0], (std::pair<int, std::uint64_t>{9, first}));
    EXPECT_EQ(again.transactions[1].first, 8);
    const std::uint64_t second = again.transactions[1].second;
    EXPECT_NE(second, first);
    EXPECT_TRUE(batch(c, "INSERT INTO t VALUES (2)", second).errors.empty());
    EXPECT_EQ(manage(c, tm_rollback, bytes({0, 0}), second).transactions, (Changes{{10, second}}));
    // Value 1 was committed and value 2 rolled back, so one row must remain with no transaction
    // open. The batch carries descriptor 0 again for that reason.
    EXPECT_TRUE(batch(c, "IF @@TRANCOUNT <> 0 OR (SELECT COUNT(*) FROM t) <> 1 "
                         "RAISERROR('kept', 16, 1)").errors.empty());

    // A transaction begun in T-SQL is announced too, and ends the same way.
    auto statement = batch(c, "BEGIN TRANSACTION");
    ASSERT_EQ(statement.transactions.size(), 1u);
    const std::uint64_t third = statement.transactions[0].second;
    EXPECT_EQ(batch(c, "COMMIT", third).transactions, (Changes{{9, third}}));

    // Without an open transaction a commit gives 3902. Propagating a distributed transaction gives
    // 8501, and the unknown type 42 gives 8009. The closing select proves that these refusals
    // leave the connection usable.
    EXPECT_EQ(manage(c, tm_commit, bytes({0, 0})).errors, (std::vector<std::int32_t>{3902}));
    EXPECT_EQ(manage(c, tm_propagate, bytes({0, 0})).errors, (std::vector<std::int32_t>{8501}));
    auto address = manage(c, tm_get_dtc_address, bytes({0, 0}));
    EXPECT_TRUE(address.errors.empty());
    EXPECT_EQ(manage(c, 42, "").errors, (std::vector<std::int32_t>{8009}));
    EXPECT_TRUE(batch(c, "SELECT 1").errors.empty());
}

TEST(ServerSessions, AnOdbcLoginGetsTheAnsiOptions) {
    TestServer s;
    struct Case {
        bool odbc;
        // The values are sums of option bits: 5432 is 4096 + 1024 + 256 + 32 + 16 + 8, while 2048
        // is a single bit.
        int options;                            // @@OPTIONS after the login
        bool null_goes_into_a_plain_column;     // ANSI_NULL_DFLT_ON
    };
    for (const Case& k : {Case{false, 2048, false}, Case{true, 5432, true}}) {
        SCOPED_TRACE(k.odbc ? "ODBC" : "DB-Library");
        RawConnection c(s.port());
        ASSERT_TRUE(c.login(login_of(s, k.odbc)).login_ack);
        EXPECT_TRUE(batch(c, "IF @@OPTIONS <> " + std::to_string(k.options) +
                                 " RAISERROR('options', 16, 1)").errors.empty());
        // The column states neither NULL nor NOT NULL, so the session's default decides whether
        // the insert of NULL succeeds. The temporary table belongs to its session, which lets both
        // cases use the same name.
        ASSERT_TRUE(batch(c, "CREATE TABLE #t (a int)").errors.empty());
        EXPECT_EQ(batch(c, "INSERT INTO #t VALUES (NULL)").errors.empty(),
                  k.null_goes_into_a_plain_column);
        // SET changes them for this session only.
        EXPECT_TRUE(batch(c, "SET CONCAT_NULL_YIELDS_NULL OFF SET NOCOUNT ON "
                             "IF @@OPTIONS <> " + std::to_string((k.options & ~4096) | 512) +
                             " RAISERROR('set', 16, 1)").errors.empty());
    }
}

TEST(ServerSessions, RpcParametersOfEveryTypeKeepTheConnection) {
    TestServer s;
    RawConnection c(s.port());
    ASSERT_TRUE(c.login(login_of(s)).login_ack);
    // The date is a three-byte little-endian count of days since 0001-01-01: 0x0B4680 is 738944.
    const std::string date = bytes({0x80, 0x46, 0x0B});               // 2024-02-29
    // Times are little-endian counts in units of the declared scale. For @t, 0x00C166 is 49510
    // seconds, or 13:45:10. For @dt2 at scale 3, 0x02F376EB is 49510123 milliseconds, or
    // 13:45:10.123, and its length 7 is four time bytes plus three date bytes. @dto is stored in
    // UTC: 84600 seconds on day 738943 is 23:30 on 28 February, and the offset of 0x78, 120
    // minutes, makes it 01:30 on the 29th.
    auto typed = RpcBuilder("sp_executesql")
                     .param("@stmt", nvarchar_param(
                         "IF @d <> '2024-02-29' OR @t <> '13:45:10' OR @g IS NULL "
                         "RAISERROR('values', 16, 1) SELECT @d, @t, @dt2, @dto, @g"))
                     .param("@params", nvarchar_param("@d date, @t time(0), @dt2 datetime2(3), "
                                                      "@dto datetimeoffset(0), @g uniqueidentifier"))
                     .param("@d", bytes({0x28, 3}) + date)
                     .param("@t", bytes({0x29, 0, 3, 0x66, 0xC1, 0x00}))
                     .param("@dt2", bytes({0x2A, 3, 7, 0xEB, 0x76, 0xF3, 0x02}) + date)
                     .param("@dto", bytes({0x2B, 0, 8, 0x78, 0x4A, 0x01, 0x7F, 0x46, 0x0B, 0x78, 0}))
                     .param("@g", bytes({0x24, 16, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // The statement itself compares @d and @t and raises an error on a mismatch. @dt2 and @dto are
    // only selected, so for them the test shows that they are accepted and can be returned.
    auto answered = request(c, PacketType::Rpc, typed.body);
    EXPECT_TRUE(answered.errors.empty());

    auto unknown = RpcBuilder("sp_executesql")
                       .param("@stmt", nvarchar_param("SELECT 1"))
                       .param("@x", bytes({0xF1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The type byte 0xF1 is refused with 8009. The refusal must cover the whole request without
    // upsetting the stream, as the next batch on the same connection shows.
    EXPECT_EQ(request(c, PacketType::Rpc, unknown.body).errors, (std::vector<std::int32_t>{8009}));
    EXPECT_TRUE(batch(c, "SELECT 1").errors.empty());
}

// Output parameters come back as RETURNVALUE tokens, each in its declared type, from a
// procedure and from sp_executesql.
TEST(ServerSessions, OutputParametersReturnTheirValues) {
    TestServer s;
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(test::db_results(db, "create procedure twice @a int, @b int output, @s nvarchar(20) output, "
                                   "@m money output as set @b = @a * 2 set @s = 'Grüße' set @m = 12.3456")
                  .size(),
              0u);
    struct Call {
        const char* procedure;
        // Empty for the stored procedure, which already has its body and declarations;
        // sp_executesql needs both sent ahead of the shared parameters.
        std::vector<std::pair<const char*, std::string>> inputs;   // name, nvarchar text
    };
    // Both calls compute the same values under the same parameter names, so one set of checks
    // serves for both.
    for (const Call& call : {Call{"twice", {}},
                             Call{"sp_executesql",
                                  {{"@stmt", "set @b = @a * 2 set @s = 'Grüße' set @m = 12.3456"},
                                   {"@params", "@a int, @b int output, @s nvarchar(20) output, @m money output"}}}}) {
        SCOPED_TRACE(call.procedure);
        ASSERT_EQ(dbrpcinit(db, const_cast<char*>(call.procedure), 0), test::db_succeed);
        // DB-Library is given pointers to the values, so the texts have to stay alive until
        // dbrpcsend. They do, because they belong to the list being looped over.
        for (const auto& [name, text] : call.inputs)
            ASSERT_EQ(dbrpcparam(db, const_cast<char*>(name), 0, SYBVARCHAR, -1, static_cast<DBINT>(text.size()),
                                 reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))),
                      test::db_succeed);
        DBINT a = 21, b = 0;
        // One byte is enough: the input length passed below is 0, and the returned text is read
        // through dbretdata instead of from this buffer.
        char text[1] = {0};
        DBMONEY m{};
        ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@a"), 0, SYBINT4, -1, -1, reinterpret_cast<BYTE*>(&a)), test::db_succeed);
        ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@b"), DBRPCRETURN, SYBINT4, -1, -1, reinterpret_cast<BYTE*>(&b)),
                  test::db_succeed);
        ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@s"), DBRPCRETURN, SYBVARCHAR, 80, 0, reinterpret_cast<BYTE*>(text)),
                  test::db_succeed);
        ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@m"), DBRPCRETURN, SYBMONEY, -1, -1, reinterpret_cast<BYTE*>(&m)),
                  test::db_succeed);
        ASSERT_EQ(dbrpcsend(db), test::db_succeed);
        ASSERT_EQ(dbsqlok(db), test::db_succeed);
        // Return values arrive after the results, so the results have to be read to the end before
        // dbnumrets and dbretdata can be used.
        while (dbresults(db) == test::db_succeed) {
        }
        // Only the three parameters marked DBRPCRETURN are counted, not @a. They are numbered from
        // 1 in the order they were added.
        ASSERT_EQ(dbnumrets(db), 3);
        EXPECT_STREQ(dbretname(db, 1), "@b");
        DBINT doubled = 0;
        std::memcpy(&doubled, dbretdata(db, 1), sizeof doubled);
        EXPECT_EQ(doubled, 42);
        // The data is not to be taken as null-terminated, so dbretlen supplies its size in bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dbretdata(db, 2)), static_cast<std::size_t>(dbretlen(db, 2))),
                  "Grüße");
        DBMONEY money{};
        std::memcpy(&money, dbretdata(db, 3), sizeof money);
        // Money is a 64-bit integer in ten-thousandths, split into two halves: 12.3456 becomes
        // 123456, which fits in the low half and leaves the high half 0.
        EXPECT_EQ((static_cast<std::int64_t>(money.mnyhigh) << 32) | money.mnylow, 123456);
    }
    dbclose(db);
}

}  // namespace
}  // namespace rowfeed::server

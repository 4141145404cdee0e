// Two sessions over one data directory: a transaction's changes are seen by the other only
// once committed, and a rollback undoes them; a WAITFOR stops at an attention.
#include "tests/server_engine/Recorder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace rowfeed::server::testing {

namespace {

// The first session writes while the second reads the same row between its steps, once for a
// commit and once for a rollback.
TEST_F(EngineTest, TransactionChangesAreSeenByOthersOnlyAfterCommit) {
    run("create table acc (id int not null primary key, amount money not null)\ninsert into acc values (1, 10)");
    auto other = open_session();
    // Gives "?" when the read returns no row, so a failed read shows as a mismatch in the
    // comparison instead of an access past the end.
    auto amount_seen_by_other = [&] {
        Recorder r = run(*other, "select amount from acc where id = 1");
        return r.results.empty() || r.results[0].rows.empty() ? std::string("?") : show(r.results[0].rows[0][0]);
    };
    EXPECT_EQ(run("BEGIN TRANSACTION").errors(), std::vector<int>{});
    EXPECT_EQ(rows_of("select @@trancount"), std::vector<std::string>{"1"});
    run("update acc set amount = 20 where id = 1");
    EXPECT_EQ(rows_of("select amount from acc"), std::vector<std::string>{"200000"});
    // Money shows in ten-thousandths: the writer already reads 20 as 200000, while the other
    // session still gets 10 as 100000 and does not wait.
    EXPECT_EQ(amount_seen_by_other(), "100000");
    EXPECT_EQ(run("COMMIT TRANSACTION").errors(), std::vector<int>{});
    EXPECT_EQ(amount_seen_by_other(), "200000");

    run("begin tran\nupdate acc set amount = 30 where id = 1\ninsert into acc values (2, 1)");
    EXPECT_EQ(run("ROLLBACK TRANSACTION").errors(), std::vector<int>{});
    // Both changes are undone: the second row is gone and the amount is back at the committed 20.
    EXPECT_EQ(rows_of("select count(*), max(amount) from acc"), std::vector<std::string>{"1|200000"});
    EXPECT_EQ(rows_of("select @@trancount"), std::vector<std::string>{"0"});
}

// Two begins raise the depth to 2 and the first commit only lowers it to 1, so the other session
// still counts 0 rows. The second commit makes the insert visible.
TEST_F(EngineTest, NestedBeginNeedsAsManyCommits) {
    run("create table x (a int null)");
    run("begin transaction\nbegin transaction\ninsert into x values (1)\ncommit");
    auto other = open_session();
    EXPECT_EQ(show(run(*other, "select count(*) from x").results.at(0).rows.at(0)[0]), "0");
    run("commit");
    EXPECT_EQ(show(run(*other, "select count(*) from x").results.at(0).rows.at(0)[0]), "1");
}

TEST_F(EngineTest, AnotherSessionsWriteWaitsForTheCommit) {
    run("create table w (a int null)");
    run("begin transaction\ninsert into w values (1)");
    auto other = open_session();
    // The write blocks, so it needs its own thread. The future is declared after the session it
    // uses: it is destroyed first, and its destructor waits for the thread to finish.
    auto write = std::async(std::launch::async, [&] { return run(*other, "insert into w values (2)"); });
    // Without the lock the write would be done long before this wait ends.
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the second write did not wait for the open transaction";
    run("commit transaction");
    // The limit turns a lock that is never released into a reported failure at this point.
    ASSERT_EQ(write.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the second write still waits after the commit";
    EXPECT_EQ(write.get().errors(), std::vector<int>{});
    EXPECT_EQ(rows_of("select count(*) from w"), std::vector<std::string>{"2"});
}

// Opening a session and choosing its database must not need the write lock. The late session sees
// the table but not the uncommitted row.
TEST_F(EngineTest, ASessionOpensWhileAnotherHoldsAWriteTransaction) {
    run("create table held (a int null)");
    run("begin transaction\ninsert into held values (1)");
    Session late(dir, "sa");
    Recorder r;
    EXPECT_TRUE(late.use_database("master", r)) << (r.messages.empty() ? "" : r.messages[0].text);
    EXPECT_EQ(show(run(late, "select count(*) from held").results.at(0).rows.at(0)[0]), "0");
    run("rollback");
}

// A recorder that tells another thread when the statement it runs has asked for a cancel
// more than once: only a waiting statement polls repeatedly, so the wait has begun.
struct WaitWatcher : Recorder {
    // Guards polls, which the statement's thread writes and the test's thread reads.
    std::mutex mutex;
    std::condition_variable polled;
    int polls = 0;
    // Set by the test's thread and read by the statement's thread without the mutex, hence atomic.
    std::atomic<bool> cancel_now{false};
    // Runs on the statement's thread. The lock is released before notifying, so the woken thread
    // can take it at once.
    bool cancel_requested() override {
        {
            std::lock_guard lock(mutex);
            ++polls;
        }
        polled.notify_all();
        return cancel_now.load();
    }
    // Returns true after three polls, or false when the limit passes first. Checking the count in
    // the predicate covers polls that came before this call.
    bool wait_started(std::chrono::seconds limit) {
        std::unique_lock lock(mutex);
        return polled.wait_for(lock, limit, [&] { return polls >= 3; });
    }
};

TEST_F(EngineTest, WaitforStopsPromptlyWhenCancelled) {
    WaitWatcher r;
    const auto start = std::chrono::steady_clock::now();
    std::thread runner([&] { session->execute_batch("waitfor delay '00:01:00'\nselect 1", r); });
    // Kept for later instead of asserted here: a failed ASSERT returns from the test, and
    // destroying a thread that was not joined ends the process.
    const bool started = r.wait_started(std::chrono::seconds(10));
    // Set even if the wait was never seen, so that the join below can finish.
    r.cancel_now = true;
    runner.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(started) << "the WAITFOR never began waiting";
    EXPECT_LT(elapsed, std::chrono::seconds(30));       // far below the minute asked for
    EXPECT_TRUE(r.results.empty());                     // nothing after the cancel runs
    // The cancelled WAITFOR reports no end either.
    EXPECT_TRUE(r.ends.empty());
    // The session serves the next batch.
    EXPECT_EQ(rows_of("select 2"), std::vector<std::string>{"2"});
}

// The part after the seconds is read as milliseconds, and text that is no time is refused with
// 148.
TEST_F(EngineTest, WaitforDelayWaitsAndAcceptsMilliseconds) {
    Recorder r = run("waitfor delay '00:00:00.050'\nselect 1");
    EXPECT_EQ(r.errors(), std::vector<int>{});
    EXPECT_EQ(r.results.size(), 1u);
    EXPECT_EQ(run("waitfor delay 'soon'").errors(), std::vector<int>{148});
}

TEST_F(EngineTest, ACancelBetweenRowsEndsTheStream) {
    run("create table many (a int null)");
    run("insert into many values (1)\ninsert into many values (2)\ninsert into many values (3)");
    struct CancelAfterFirstRow : Recorder {
        // Becomes true with the first recorded row and stays true, so every later poll asks for
        // the cancel again.
        bool cancel_requested() override { return !results.empty() && !results[0].rows.empty(); }
    } r;
    session->execute_batch("select a from many\nselect 9", r);
    ASSERT_EQ(r.results.size(), 1u);
    // One of three rows arrives, and the second select of the batch never starts.
    EXPECT_EQ(r.results[0].rows.size(), 1u);
    // An endless loop stops at the cancel too.
    CancelAfterFirstRow endless;
    // The select in the first round records a row, which triggers the cancel. Without a poll
    // inside the loop this call would never return.
    session->execute_batch("while 1 = 1 select 1", endless);
    EXPECT_EQ(endless.results.size(), 1u);
}

}  // namespace

}  // namespace rowfeed::server::testing

// Faults from outside a session: another session's locks, waited for as SET LOCK_TIMEOUT
// says, and a full disk, reported as SQL Server reports it with a transaction count that
// tells the truth and no file left behind.
#include "tests/server_engine/FullDisk.h"
#include "tests/server_engine/Recorder.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace rowfeed::server::testing {

namespace {

// Runs sql on session from another thread, while the caller holds a lock it waits for.
class Waiter {
public:
    // The batch starts at once on its own thread. The session and the cancel flag are not copied
    // and must outlive that thread, and the Waiter must stay where it is, because the thread
    // writes to its recorder_.
    Waiter(Session& session, std::string sql, const std::atomic<bool>* cancel = nullptr) {
        // The flag must be in place before the thread starts, since the thread uses the recorder
        // from then on.
        recorder_.cancel = cancel;
        thread_ = std::thread([&session, sql = std::move(sql), this] { session.execute_batch(sql, recorder_); });
    }
    // Must be called exactly once: destroying a std::thread that was not joined ends the program,
    // and a second join throws. The join also makes the recorder readable, as the other thread is
    // done with it.
    Recorder& finish() {
        thread_.join();
        return recorder_;
    }

private:
    Recorder recorder_;
    std::thread thread_;
};

// Gives the other thread 300 ms to reach the lock before the caller goes on.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

TEST_F(EngineTest, ALockIsWaitedForUntilReleasedByDefault) {
    run("create table w (a int null)");
    // The transaction stays open after this batch and holds the write lock until the commit below.
    run("begin transaction insert into w values (1)");
    auto other = open_session();
    Waiter waiting(*other, "insert into w values (2) select @@trancount");
    pause();
    run("commit transaction");
    EXPECT_TRUE(waiting.finish().errors().empty());
    // Both rows are there, so the waiting insert went through once the lock was released.
    EXPECT_EQ(rows_of("select count(*) from w"), std::vector<std::string>{"2"});
}

TEST_F(EngineTest, LockTimeoutEndsTheWaitWith1222AndTheSessionGoesOn) {
    run("create table w (a int null)");
    run("begin transaction insert into w values (1)");
    auto other = open_session();
    // 0 gives up at once and 50 waits 50 milliseconds first; both end in the same error.
    for (const char* timeout : {"0", "50"}) {
        SCOPED_TRACE(timeout);
        Recorder r = run(*other, std::string("set lock_timeout ") + timeout + " insert into w values (2)");
        EXPECT_EQ(r.errors(), std::vector<int>{1222});
        EXPECT_EQ(r.first_error(), "Lock request time out period exceeded.");
    }
    run("commit transaction");
    // -1 means waiting without limit again. The commit came first, so this insert finds no lock.
    Recorder after = run(*other, "set lock_timeout -1 insert into w values (3)");
    EXPECT_TRUE(after.errors().empty()) << after.first_error();
    // Row 2 is missing because both attempts to insert it timed out.
    EXPECT_EQ(rows_of("select a from w order by a"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(run("set lock_timeout x").errors(), std::vector<int>{102});
}

TEST_F(EngineTest, ACancelEndsALockWait) {
    run("create table w (a int null)");
    run("begin transaction insert into w values (1)");
    auto other = open_session();
    std::atomic<bool> cancel{false};
    Waiter waiting(*other, "insert into w values (2)", &cancel);
    pause();
    cancel = true;
    // The lock is still held here, so the thread can end only because the cancel stopped its wait.
    // Committing before this line could let the insert through.
    waiting.finish();
    run("commit transaction");
    EXPECT_EQ(rows_of("select count(*) from w"), std::vector<std::string>{"1"});
}

// Adds a disk that can be switched to full. The hook is installed once for the suite, and each
// test turns the state on and off itself.
class FullDiskTest : public EngineTest {
protected:
    static void SetUpTestSuite() { FullDisk::install(); }
    void TearDown() override {
        // Clears the state before the base class cleans up, also when a failed ASSERT left a test
        // early with the disk still full.
        FullDisk::set_full(false);
        EngineTest::TearDown();
    }
    // Builds one insert with the given number of rows, ids from 0 and 900 characters each, so 50
    // rows carry about 45,000 bytes. The table t must have an id and a column wide enough for the
    // text.
    static std::string filler(int rows) {
        std::string sql = "insert into t values ";
        for (int i = 0; i < rows; ++i) sql += (i ? ", (" : "(") + std::to_string(i) + ", replicate('x', 900))";
        return sql;
    }
};

const char* const disk_full_text =
    "Could not allocate space for object 'dbo.t' in database 'master' because the 'PRIMARY' filegroup is full. Create "
    "disk space by deleting unneeded files, dropping objects in the filegroup, adding additional files to the "
    "filegroup, or setting autogrowth on for existing files in the filegroup.";

TEST_F(FullDiskTest, AWriteIsRefusedWith1105AndNothingOfItStays) {
    run("create table t (id int not null primary key, pad varchar(1000) null)");
    FullDisk::set_full(true);
    Recorder r = run(filler(50));
    EXPECT_EQ(r.errors(), std::vector<int>{1105});
    EXPECT_EQ(r.first_error(), disk_full_text);
    FullDisk::set_full(false);
    // A single row would mean that the failed statement was undone only in part.
    EXPECT_EQ(rows_of("select count(*) from t"), std::vector<std::string>{"0"});
}

TEST_F(FullDiskTest, ACommitThatFailsSaysWhetherTheTransactionIsStillOpen) {
    run("create table t (id int not null primary key, pad varchar(1000) null)");
    run("begin transaction");
    // These rows are accepted while there is still room, so the error can come only from the
    // commit.
    EXPECT_TRUE(run(filler(20)).errors().empty());
    FullDisk::set_full(true);
    Recorder commit = run("commit transaction");
    ASSERT_EQ(commit.errors(), std::vector<int>{1105});
    FullDisk::set_full(false);
    // Either outcome is accepted, but the count must agree with what a rollback then does.
    const std::string open = rows_of("select @@trancount").at(0);
    if (open == "1") {
        // Still open: the client decides, and its rollback leaves nothing.
        EXPECT_TRUE(run("rollback transaction").errors().empty());
    } else {
        EXPECT_EQ(open, "0");
        EXPECT_EQ(run("rollback transaction").errors(), std::vector<int>{3903});
    }
    EXPECT_EQ(rows_of("select count(*) from t"), std::vector<std::string>{"0"});
    // Ids 0 to 2 were in the failed transaction too, so leftover rows would make this a duplicate
    // key.
    EXPECT_TRUE(run(filler(3)).errors().empty());
    EXPECT_EQ(rows_of("select count(*) from t"), std::vector<std::string>{"3"});
}

TEST_F(FullDiskTest, ANewDatabaseThatCannotBeMadeLeavesNoFile) {
    FullDisk::set_full(true);
    Recorder r = run("create database newdb");
    EXPECT_EQ(r.errors(), std::vector<int>{1105});
    EXPECT_FALSE(std::filesystem::exists(dir / "newdb.db"));
    FullDisk::set_full(false);
    // The same name must work once there is room, which shows the failed attempt left nothing in
    // the way.
    EXPECT_TRUE(run("create database newdb\nuse newdb").errors().empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "newdb.db"));
}

TEST_F(FullDiskTest, OpeningAnExistingDatabaseOnAFullDiskSays1105) {
    // Ends the fixture's own session before the disk fills, so the new session has to open the
    // database itself.
    session.reset();
    FullDisk::set_full(true);
    Session late(dir, "sa");
    Recorder r;
    EXPECT_FALSE(late.use_database("master", r));
    EXPECT_EQ(r.errors(), std::vector<int>{1105});
}

TEST_F(EngineTest, DatabaseFilesAreTheOwnersAloneWhateverTheUmask) {
    // With a umask of 0 nothing is masked out, so the mode seen is the one the files were given.
    const mode_t old = umask(0);
    run("create database fresh use fresh create table t (a int null) insert into t values (1)");
    // The umask belongs to the whole process, so it is restored before an assertion can leave the
    // test.
    umask(old);
    // The session is still open in fresh, so SQLite's log and shared memory files exist beside the
    // database.
    for (const char* name : {"fresh.db", "fresh.db-wal", "fresh.db-shm"}) {
        SCOPED_TRACE(name);
        struct stat st{};
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

}  // namespace

}  // namespace rowfeed::server::testing

// The trace log: its switch, its file in the temporary directory, its callback, its line form,
// and its behaviour with several threads and with a hostile temporary directory.
#include "client/mvSQLdb.h"
#include "client/mvSQLdbTrace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace mvSQLdb;
namespace fs = std::filesystem;

namespace {

bool IsDigits(std::string_view Text) {
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// "hh:nn:ss.mmm ": the time, a point, the milliseconds right-aligned in three places, a blank.
bool HasTimePrefix(std::string_view Line) {
    if (Line.size() < 13 || Line[2] != ':' || Line[5] != ':' || Line[8] != '.' || Line[12] != ' ')
        return false;
    const std::string_view MSec = Line.substr(9, 3);
    const std::size_t First = MSec.find_first_not_of(' ');
    return IsDigits(Line.substr(0, 2)) && IsDigits(Line.substr(3, 2)) && IsDigits(Line.substr(6, 2)) &&
           First != std::string_view::npos && IsDigits(MSec.substr(First));
}

// The messages of trace lines, each checked for the line form.
std::vector<std::string> MessagesOf(const std::vector<std::string>& Lines) {
    std::vector<std::string> Result;
    for (const std::string& Line : Lines) {
        EXPECT_TRUE(HasTimePrefix(Line)) << "line: '" << Line << "'";
        Result.push_back(Line.size() >= 13 ? Line.substr(13) : Line);
    }
    return Result;
}

std::vector<std::string> CallbackLines;
std::mutex CallbackMutex;

void RecordLine(const char* Line) {
    const std::lock_guard Lock(CallbackMutex);
    CallbackLines.emplace_back(Line);
}

// A callback with no lock of its own, as most are: the trace must never enter it from two
// threads at once.
std::atomic<int> InsideCallback{0};
std::atomic<bool> CallbackOverlapped{false};

void RecordLineAlone(const char* Line) {
    if (InsideCallback.fetch_add(1) != 0)
        CallbackOverlapped = true;
    std::this_thread::yield();   // widens the window in which a second caller would show
    CallbackLines.emplace_back(Line);
    InsideCallback.fetch_sub(1);
}

void OtherCallback(const char*) {}

// Each case gets a temporary directory of its own and starts with tracing off and no callback.
class TraceLog : public ::testing::Test {
protected:
    void SetUp() override {
        dbRegisterTraceCallback(nullptr);
        SQLTraceActive(false);
        CallbackLines.clear();
        char Template[] = "/tmp/rowfeed-trace-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Directory = Template;
        setenv("TMPDIR", Directory.c_str(), 1);
    }
    void TearDown() override {
        dbRegisterTraceCallback(nullptr);
        SQLTraceActive(false);
        fs::remove_all(Directory);
    }

    fs::path LogPath() const { return Directory / "~Rowfeed.log"; }

    std::vector<std::string> FileLines() const {
        std::vector<std::string> Lines;
        std::ifstream In(LogPath(), std::ios::binary);
        for (std::string Line; std::getline(In, Line);)
            Lines.push_back(Line);
        return Lines;
    }

    fs::path Directory;
};

TEST_F(TraceLog, FileLivesInTheTemporaryDirectory) {
    EXPECT_EQ(Internal::TraceFilePath(), Directory.string() + "/~Rowfeed.log");
}

TEST_F(TraceLog, SwitchingOnTwiceWritesOneStartLine) {
    SQLTraceActive(true);
    SQLTraceActive(true);
    SQLTraceActive(false);
    EXPECT_EQ(MessagesOf(FileLines()),
              (std::vector<std::string>{"Rowfeed logging started", "Rowfeed logging ended"}));
}

TEST_F(TraceLog, SwitchingOffWhenOffWritesNothing) {
    SQLTraceActive(false);
    EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(TraceLog, FileLinesEndWithLineFeed) {
    SQLTraceActive(true);
    SQLWriteTrace("dbsqlexec");
    SQLTraceActive(false);
    std::ifstream In(LogPath(), std::ios::binary);
    const std::string Content((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(Content.begin(), Content.end(), '\n'), 3) << Content;
    EXPECT_EQ(Content.back(), '\n');
    EXPECT_EQ(Content.find('\r'), std::string::npos);
    EXPECT_EQ(MessagesOf(FileLines()),
              (std::vector<std::string>{"Rowfeed logging started", "dbsqlexec", "Rowfeed logging ended"}));
}

TEST_F(TraceLog, NewTracingPeriodStartsAnEmptyFile) {
    SQLTraceActive(true);
    SQLWriteTrace("first period");
    SQLTraceActive(false);
    SQLTraceActive(true);
    SQLWriteTrace("second period");
    SQLTraceActive(false);
    EXPECT_EQ(MessagesOf(FileLines()), (std::vector<std::string>{"Rowfeed logging started", "second period",
                                                                 "Rowfeed logging ended"}));
}

TEST_F(TraceLog, CallbackGetsLinesWithoutLineEndsAndFileStaysUntouched) {
    EXPECT_EQ(dbRegisterTraceCallback(RecordLine), nullptr);
    SQLTraceActive(true);
    SQLWriteTrace("dbcmd:'select 1'");
    SQLTraceActive(false);   // with a callback, switching off writes nothing
    EXPECT_EQ(MessagesOf(CallbackLines),
              (std::vector<std::string>{"Rowfeed logging started", "dbcmd:'select 1'"}));
    for (const std::string& Line : CallbackLines)
        EXPECT_EQ(Line.find_first_of("\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(TraceLog, RegisteringReturnsThePreviousCallbackAndNullSwitchesBackToTheFile) {
    dbRegisterTraceCallback(RecordLine);
    EXPECT_EQ(dbRegisterTraceCallback(OtherCallback), RecordLine);
    EXPECT_EQ(dbRegisterTraceCallback(nullptr), OtherCallback);
    SQLTraceActive(true);
    SQLTraceActive(false);
    EXPECT_TRUE(CallbackLines.empty());
    EXPECT_EQ(FileLines().size(), 2u);
}

// At program end the callback is cleared first, then tracing is switched off, so the closing
// line goes to the log file, which is created for it.
TEST_F(TraceLog, ProgramEndWritesTheClosingLineToTheFileEvenWithACallback) {
    dbRegisterTraceCallback(RecordLine);
    EXPECT_EXIT(
        {
            SQLTraceActive(true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(MessagesOf(FileLines()), std::vector<std::string>{"Rowfeed logging ended"});
}

struct LineCase {
    int MSec;
    const char* Expected;
};

TEST(TraceLineForm, MillisecondsAreRightAlignedInThreePlaces) {
    const LineCase Cases[] = {
        {0, "14:03:07.  0 dbsqlexec"},
        {2, "14:03:07.  2 dbsqlexec"},
        {5, "14:03:07.  5 dbsqlexec"},
        {45, "14:03:07. 45 dbsqlexec"},
        {999, "14:03:07.999 dbsqlexec"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Expected);
        EXPECT_EQ(Internal::FormatTraceLine(host::EncodeTime(14, 3, 7, C.MSec), "dbsqlexec"), C.Expected);
    }
}

// Each thread writes lines that carry its name and number, padded long enough that a torn
// write would show.
void WriteLinesFrom(char Thread, int Count) {
    for (int I = 0; I < Count; ++I)
        SQLWriteTrace((std::string(1, Thread) + " " + std::to_string(I) + " " + std::string(200, Thread)).c_str());
}

void ExpectWholeLinesFromTwoThreads(const std::vector<std::string>& Messages, int Count) {
    int Seen[2] = {0, 0};
    for (const std::string& Message : Messages) {
        if (Message.rfind("Rowfeed logging", 0) == 0)
            continue;
        // "A 12 AAA...A": the thread, the line's number, the thread's letter 200 times.
        const char Thread = Message.empty() ? '?' : Message[0];
        ASSERT_TRUE(Thread == 'A' || Thread == 'B') << Message;
        const std::size_t NumberEnd = Message.find(' ', 2);
        ASSERT_NE(NumberEnd, std::string::npos) << Message;
        const std::string Number = Message.substr(2, NumberEnd - 2);
        ASSERT_TRUE(Message[1] == ' ' && IsDigits(Number)) << Message;
        ASSERT_EQ(Message.substr(NumberEnd + 1), std::string(200, Thread)) << Message;
        EXPECT_EQ(std::stoi(Number), Seen[Thread - 'A']++);   // in order within a thread
    }
    EXPECT_EQ(Seen[0], Count);
    EXPECT_EQ(Seen[1], Count);
}

TEST_F(TraceLog, LinesFromTwoThreadsStayWholeInTheFile) {
    constexpr int Count = 2000;
    SQLTraceActive(true);
    std::thread A(WriteLinesFrom, 'A', Count), B(WriteLinesFrom, 'B', Count);
    A.join();
    B.join();
    SQLTraceActive(false);
    ExpectWholeLinesFromTwoThreads(MessagesOf(FileLines()), Count);
}

TEST_F(TraceLog, LinesFromTwoThreadsStayWholeAtTheCallback) {
    constexpr int Count = 2000;
    dbRegisterTraceCallback(RecordLineAlone);
    SQLTraceActive(true);
    std::thread A(WriteLinesFrom, 'A', Count), B(WriteLinesFrom, 'B', Count);
    A.join();
    B.join();
    EXPECT_FALSE(CallbackOverlapped);
    ExpectWholeLinesFromTwoThreads(MessagesOf(CallbackLines), Count);
}

mode_t ModeOf(const fs::path& Path) {
    struct stat Info {};
    EXPECT_EQ(stat(Path.c_str(), &Info), 0);
    return Info.st_mode & 0777;
}

// A callback on a worker thread that waits for the main thread, as one that hands its line to
// the main thread with Synchronize does, while the main thread makes a traced call. The wait
// gives up after a while, so a trace that holds its lock around the callback fails the test
// instead of hanging it.
struct TWaitingForMain {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool WorkerInside = false;
    bool MainReturned = false;
    bool GaveUp = false;
} Handoff;

void WaitForMainOnFirstLine(const char* Line) {
    RecordLine(Line);
    if (std::string_view(Line).find("worker") == std::string_view::npos)
        return;
    std::unique_lock Lock(Handoff.Mutex);
    Handoff.WorkerInside = true;
    Handoff.Changed.notify_all();
    Handoff.GaveUp = !Handoff.Changed.wait_for(Lock, std::chrono::seconds(10), [] { return Handoff.MainReturned; });
}

TEST_F(TraceLog, CallbackRunsOutsideTheTraceLockAndLosesNoLine) {
    {
        const std::lock_guard Lock(Handoff.Mutex);
        Handoff.WorkerInside = Handoff.MainReturned = Handoff.GaveUp = false;
    }
    dbRegisterTraceCallback(WaitForMainOnFirstLine);
    SQLTraceActive(true);
    std::thread Worker([] { SQLWriteTrace("worker"); });
    {
        std::unique_lock Lock(Handoff.Mutex);
        Handoff.Changed.wait(Lock, [] { return Handoff.WorkerInside; });
    }
    SQLWriteTrace("main");
    {
        const std::lock_guard Lock(Handoff.Mutex);
        Handoff.MainReturned = true;
        Handoff.Changed.notify_all();
    }
    Worker.join();
    EXPECT_FALSE(Handoff.GaveUp) << "the main thread's traced call waited for the worker's callback";
    // Both lines arrive, in the order they were written.
    EXPECT_EQ(MessagesOf(CallbackLines), (std::vector<std::string>{"Rowfeed logging started", "worker", "main"}));
}

TEST_F(TraceLog, HardLinkPlantedAtTheTracePathIsLeftAlone) {
    const fs::path Victim = Directory / "victim";
    std::ofstream(Victim) << "keep";
    fs::permissions(Victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    fs::create_hard_link(Victim, LogPath());
    SQLTraceActive(true);
    SQLWriteTrace("dbcmd:'secret'");
    SQLTraceActive(false);
    std::ifstream In(Victim);
    std::string Content;
    std::getline(In, Content);
    EXPECT_EQ(Content, "keep");
    EXPECT_EQ(ModeOf(Victim), 0644u);
}

TEST_F(TraceLog, SymlinkPlantedAtTheTracePathIsNotFollowed) {
    const fs::path Victim = Directory / "victim";
    std::ofstream(Victim) << "keep";
    fs::create_symlink(Victim, LogPath());
    SQLTraceActive(true);
    SQLWriteTrace("dbcmd:'secret'");
    SQLTraceActive(false);
    std::ifstream In(Victim);
    std::string Content;
    std::getline(In, Content);
    EXPECT_EQ(Content, "keep");
    EXPECT_TRUE(fs::is_symlink(LogPath()));
}

TEST_F(TraceLog, FileOfAnotherUserAtTheTracePathIsLeftAlone) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to give a file to another user";
    std::ofstream(LogPath()) << "theirs";
    ASSERT_EQ(chown(LogPath().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(LogPath().c_str(), 0666), 0);
    SQLTraceActive(true);
    SQLWriteTrace("dbcmd:'secret'");
    SQLTraceActive(false);
    std::ifstream In(LogPath());
    std::string Content;
    std::getline(In, Content);
    EXPECT_EQ(Content, "theirs");
}

TEST_F(TraceLog, FifoPlantedAtTheTracePathIsRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo(LogPath().c_str(), 0666), 0);
    SQLTraceActive(true);
    SQLTraceActive(false);
    EXPECT_EQ(fs::status(LogPath()).type(), fs::file_type::fifo);
}

TEST_F(TraceLog, FileIsReadableAndWritableByItsOwnerOnly) {
    SQLTraceActive(true);
    EXPECT_EQ(ModeOf(LogPath()), 0600u);
    SQLTraceActive(false);

    // A file left with a wider mode is narrowed when a new period takes it over.
    fs::permissions(LogPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    SQLTraceActive(true);
    SQLTraceActive(false);
    EXPECT_EQ(ModeOf(LogPath()), 0600u);
}

}  // namespace

// The trace log: its switch, its file in the temporary directory, its callback, its line form,
// and its behaviour with several threads and with a hostile temporary directory.
#include "client/mvSQLdb.h"
#include "client/mvSQLdbTrace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace mvSQLdb;
namespace fs = std::filesystem;

namespace {

const std::regex LineForm(R"(\d\d:\d\d:\d\d\.[ \d]{2}\d (.*))");

// The messages of trace lines, each checked for the line form.
std::vector<std::string> MessagesOf(const std::vector<std::string>& Lines) {
    std::vector<std::string> Result;
    for (const std::string& Line : Lines) {
        std::smatch Match;
        EXPECT_TRUE(std::regex_match(Line, Match, LineForm)) << "line: '" << Line << "'";
        Result.push_back(Match.size() > 1 ? Match[1].str() : Line);
    }
    return Result;
}

std::vector<std::string> CallbackLines;
std::mutex CallbackMutex;

void RecordLine(const char* Line) {
    const std::lock_guard Lock(CallbackMutex);
    CallbackLines.emplace_back(Line);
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
    const std::regex FileForm(R"((\d\d:\d\d:\d\d\.[ \d]{3} [a-zA-Z ]+\n){3})");
    EXPECT_TRUE(std::regex_match(Content, FileForm)) << Content;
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
    const std::regex Whole(R"(([AB]) (\d+) (A{200}|B{200}))");
    int Seen[2] = {0, 0};
    for (const std::string& Message : Messages) {
        std::smatch Match;
        if (Message.rfind("Rowfeed logging", 0) == 0)
            continue;
        ASSERT_TRUE(std::regex_match(Message, Match, Whole)) << Message;
        const int Thread = Match[1].str()[0] - 'A';
        ASSERT_EQ(Match[3].str()[0], Match[1].str()[0]);
        EXPECT_EQ(std::stoi(Match[2].str()), Seen[Thread]++);   // in order within a thread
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
    dbRegisterTraceCallback(RecordLine);
    SQLTraceActive(true);
    std::thread A(WriteLinesFrom, 'A', Count), B(WriteLinesFrom, 'B', Count);
    A.join();
    B.join();
    ExpectWholeLinesFromTwoThreads(MessagesOf(CallbackLines), Count);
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

TEST_F(TraceLog, FifoPlantedAtTheTracePathIsRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo(LogPath().c_str(), 0666), 0);
    SQLTraceActive(true);
    SQLTraceActive(false);
    EXPECT_EQ(fs::status(LogPath()).type(), fs::file_type::fifo);
}

mode_t ModeOf(const fs::path& Path) {
    struct stat Info {};
    EXPECT_EQ(stat(Path.c_str(), &Info), 0);
    return Info.st_mode & 0777;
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

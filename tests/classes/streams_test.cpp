// Memory and file streams: positions, short reads, file errors and the private open used
// for files in shared directories.
#include "host/classes/Errors.h"
#include "host/classes/Stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace host;
namespace fs = std::filesystem;

namespace {

// Gives each test its own directory and removes it with all its contents on scope exit, also when
// a failed ASSERT returns early.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char Template[] = "/tmp/classes-streams-XXXXXX";
        FPath = ::mkdtemp(Template);
    }
    ~TempDir() { fs::remove_all(FPath); }
    std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }

private:
    fs::path FPath;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteFile(const std::string& Name, const std::string& Text) {
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // function returns.
    std::ofstream(Name, std::ios::binary) << Text;
}

// Uses lstat so that a symbolic link would report its own mode and not its target's. The mask
// drops the file type and keeps the permission bits.
unsigned ModeOf(const std::string& Name) {
    struct stat St {};
    ::lstat(Name.c_str(), &St);
    return St.st_mode & 0777;
}

} // namespace

TEST(MemoryStream, SeekOriginsAndShortReads) {
    TMemoryStream S;
    S.WriteBuffer("abcdef", 6);
    struct Case { std::int64_t Offset; TSeekOrigin Origin; std::int64_t Position; };
    // The cases build on each other: 2 from the start, then 2 + 1 = 3, then 6 - 2 = 4, then the
    // end at 6.
    const Case Cases[] = {{2, soFromBeginning, 2}, {1, soFromCurrent, 3}, {-2, soFromEnd, 4}, {0, soFromEnd, 6}};
    for (const Case& C : Cases)
        EXPECT_EQ(S.Seek(C.Offset, C.Origin), C.Position);
    // Six bytes minus seven lands at -1, before the start, which is refused.
    EXPECT_THROW(S.Seek(-7, soFromEnd), EStreamError);

    char Buffer[8] = {};
    S.SetPosition(4);
    // Read may return less than asked: from position 4 of 6 only two bytes remain. ReadBuffer
    // below treats the same shortage as an error.
    EXPECT_EQ(S.Read(Buffer, 8), 2);
    EXPECT_EQ(std::string(Buffer, 2), "ef");
    S.SetPosition(4);
    try {
        S.ReadBuffer(Buffer, 3);
        FAIL() << "short read accepted";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "Stream read error");
    }
}

TEST(MemoryStream, WritePastEndFillsGapAndSetSizeClampsPosition) {
    TMemoryStream S;
    // Moving past the end of an empty stream is allowed. The following write fills bytes 0 to 2
    // with zeros and puts "x" at 3, so the size becomes 4.
    S.SetPosition(3);
    S.WriteBuffer("x", 1);
    EXPECT_EQ(S.Size(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(S.Memory()), 4), std::string("\0\0\0x", 4));
    S.SetSize(2);
    // The position was 4 after the write and is pulled back to the new end.
    EXPECT_EQ(S.Position(), 2);
    S.Clear();
    EXPECT_EQ(S.Size(), 0);
    EXPECT_EQ(S.Position(), 0);
}

TEST(MemoryStream, CopyFromWholeSourceOrCount) {
    TMemoryStream Source;
    Source.WriteBuffer("0123456789", 10);
    TMemoryStream Whole;
    // A count of 0 means the whole source from its start; the source stands at its end here, after
    // its own write.
    EXPECT_EQ(Whole.CopyFrom(Source, 0), 10);
    EXPECT_EQ(Whole.Bytes(), Source.Bytes());
    Source.SetPosition(8);
    TMemoryStream Part;
    // Only two bytes remain after position 8, so five cannot be delivered. Part must stay empty,
    // as the "234" below has nothing in front of it.
    EXPECT_THROW(Part.CopyFrom(Source, 5), EReadError);
    Source.SetPosition(2);
    EXPECT_EQ(Part.CopyFrom(Source, 3), 3);
    EXPECT_EQ(std::string(Part.Bytes().begin(), Part.Bytes().end()), "234");
}

TEST(FileStream, WritesReadsAndReportsOpenFailures) {
    TempDir Dir;
    const std::string Name = Dir / "data.bin";
    {
        TFileStream Out(Name, fmCreate);
        Out.WriteBuffer("hello", 5);
        // Cuts "hello" to "hell"; the block below puts the last letter back.
        Out.SetSize(4);
    }
    TMemoryStream In;
    In.LoadFromFile(Name);
    EXPECT_EQ(std::string(In.Bytes().begin(), In.Bytes().end()), "hell");
    {
        TFileStream RW(Name, fmOpenReadWrite);
        RW.Seek(0, soFromEnd);
        RW.WriteBuffer("o", 1);
        EXPECT_EQ(RW.Size(), 5);
    }
    EXPECT_EQ(ReadFile(Name), "hello");

    const std::string Missing = Dir / "missing.txt";
    try {
        TFileStream S(Missing, fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& E) {
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(E.Message().rfind("Cannot open file \"" + Missing + "\". ", 0), 0u) << E.Message();
    }
    EXPECT_THROW(TFileStream(Dir / "no/such/dir.txt", fmCreate), EFCreateError);
    TFileStream Reader(Name, fmOpenRead);
    char Buffer[10];
    EXPECT_THROW(Reader.ReadBuffer(Buffer, 10), EReadError);
    EXPECT_THROW(Reader.WriteBuffer("x", 1), EWriteError);
}

// Each refused open is followed by a look at the victim's contents, since an open that raised
// after truncating would still have done the damage.
TEST(FileStream, PrivateOpenRefusesPlantedLinksAndNarrowsMode) {
    TempDir Dir;
    const std::string Victim = Dir / "victim.txt";
    WriteFile(Victim, "keep me");
    const std::string Planted = Dir / "~Rowfeed.log";
    ASSERT_EQ(::symlink(Victim.c_str(), Planted.c_str()), 0);
    EXPECT_THROW(OpenPrivateFile(Planted, true), EFCreateError);
    EXPECT_THROW(TFileStream(Planted, fmCreate | fmPrivate), EFCreateError);
    EXPECT_THROW(TFileStream(Planted, fmOpenRead | fmNoFollow), EFOpenError);
    EXPECT_EQ(ReadFile(Victim), "keep me");

    const std::string Linked = Dir / "hardlink.log";
    ASSERT_EQ(::link(Victim.c_str(), Linked.c_str()), 0);
    // A hard link is an ordinary file, so refusing symbolic links would not catch it; what sets it
    // apart is the second name for the same data.
    EXPECT_THROW(OpenPrivateFile(Linked, true), EFCreateError);
    EXPECT_EQ(ReadFile(Victim), "keep me");

    const std::string Fifo = Dir / "fifo.log";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // A plain open of a FIFO for writing waits for a reader. There is none, so the test would hang
    // if the open were not refused without blocking.
    EXPECT_THROW(OpenPrivateFile(Fifo, true), EFCreateError);

    const std::string Fresh = Dir / "fresh.log";
    const int Fd = OpenPrivateFile(Fresh, true);
    ASSERT_GE(Fd, 0);
    EXPECT_EQ(::write(Fd, "x", 1), 1);
    ::close(Fd);
    EXPECT_EQ(ModeOf(Fresh), 0600u);

    const std::string Open = Dir / "open.log";
    WriteFile(Open, "old contents");
    ::chmod(Open.c_str(), 0666);
    {
        // Creating over an existing file empties it and also narrows its mode from 0666 to 0600.
        TFileStream S(Open, fmCreate | fmPrivate);
        EXPECT_EQ(S.Size(), 0);
    }
    EXPECT_EQ(ModeOf(Open), 0600u);
    // With false the file is opened without being emptied, so the "x" written earlier survives.
    const int Again = OpenPrivateFile(Fresh, false);
    ::close(Again);
    EXPECT_EQ(ReadFile(Fresh), "x");
}

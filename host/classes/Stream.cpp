// Streams over memory and over files, and the safe open for files in shared directories.
#include "host/classes/Stream.h"

#include "host/classes/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

// ---- TStream ----

TStream::~TStream() = default;

// A short read counts as a failure, and the bytes that did arrive stay consumed. A Count of 0
// returns without touching Read or Buffer.
void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

// Bytes accepted before a short write stay written; the exception does not undo them.
void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

// Measured by seeking to the end and back, so it needs a seekable stream. TFileStream relies on
// this version.
std::int64_t TStream::Size() {
    const std::int64_t Pos = Seek(0, soFromCurrent);
    const std::int64_t Result = Seek(0, soFromEnd);
    Seek(Pos, soFromBeginning);
    return Result;
}

// A resize is silently ignored unless the class overrides this, as both streams below do.
void TStream::SetSize(std::int64_t) {}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    constexpr std::int64_t ChunkSize = 64 * 1024;
    // The buffer is never larger than the copy itself. A copy of 150000 bytes goes in pieces of
    // 65536, 65536 and 18928, written from the destination's current position.
    std::vector<std::uint8_t> Chunk(static_cast<std::size_t>(std::min(Count, ChunkSize)));
    std::int64_t Left = Count;
    while (Left > 0) {
        const std::int64_t N = std::min(Left, ChunkSize);
        Source.ReadBuffer(Chunk.data(), N);
        WriteBuffer(Chunk.data(), N);
        Left -= N;
    }
    return Count;
}

namespace {
// With End 10, an offset of -4 from soFromEnd gives 6, while -11 gives -1 and raises. A result
// past End is let through.
std::int64_t NewPosition(std::int64_t Offset, TSeekOrigin Origin, std::int64_t Current, std::int64_t End) {
    std::int64_t Result = Offset;
    if (Origin == soFromCurrent)
        Result += Current;
    else if (Origin == soFromEnd)
        Result += End;
    if (Result < 0)
        throw EStreamError("Invalid stream position (%d)", {Result});
    return Result;
}
} // namespace

// ---- TMemoryStream ----

TMemoryStream::~TMemoryStream() = default;

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
    // Negative when the position lies past the end; such a read yields 0 bytes and leaves the
    // position alone.
    const std::int64_t Available = Size() - FPosition;
    if (Count <= 0 || Available <= 0)
        return 0;
    const std::int64_t N = std::min(Count, Available);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(N));
    FPosition += N;
    return N;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    const std::int64_t End = FPosition + Count;
    // With 4 bytes held and the position at 10, writing 3 gives End 13: bytes 4 to 9 become zero
    // and 10 to 12 take the data. A write that ends inside the data leaves the size as it is.
    if (End > Size())
        FData.resize(static_cast<std::size_t>(End), 0);
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
    FPosition = End;
    return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    FPosition = NewPosition(Offset, Origin, FPosition, Size());
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
    if (NewSize < 0)
        throw EStreamError("Invalid stream size (%d)", {NewSize});
    FData.resize(static_cast<std::size_t>(NewSize), 0);
    FPosition = std::min(FPosition, NewSize);
}

void TMemoryStream::Clear() {
    FData.clear();
    // clear alone keeps the vector's capacity, so this asks for the memory to be given back.
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
    Stream.SetPosition(0);
    const std::int64_t N = Stream.Size();
    // Reading into a separate buffer keeps the old contents when ReadBuffer raises; FData is
    // replaced only once all the bytes are in.
    std::vector<std::uint8_t> Data(static_cast<std::size_t>(N));
    Stream.ReadBuffer(Data.data(), N);
    FData = std::move(Data);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(Stream);
}

void TMemoryStream::SaveToStream(TStream& Stream) const {
    Stream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
    TFileStream Stream(FileName, fmCreate);
    SaveToStream(Stream);
}

// ---- files ----

namespace {

// Selects the two low bits of a mode; the share modes start at 0x0010 and fall outside it.
constexpr std::uint32_t AccessMask = 0x0003;

// Repeats a read or write until Count bytes are done or it reports the end of the file or an
// error; a call interrupted by a signal is retried. Returns the bytes done.
template <class Byte, class Call>
std::int64_t TransferAll(int Handle, Byte* Bytes, std::int64_t Count, Call Transfer) {
    std::int64_t Done = 0;
    while (Done < Count) {
        const ssize_t N = Transfer(Handle, Bytes + Done, static_cast<std::size_t>(Count - Done));
        if (N < 0 && errno == EINTR)
            continue;
        // An error after some progress shows up only as a short count, which ReadBuffer and
        // WriteBuffer turn into an exception.
        if (N <= 0)
            break;
        Done += N;
    }
    return Done;
}

// Checks a descriptor opened with fmPrivate's rules: a regular file of this user with a
// single link, then narrowed to 0600. Returns an error text, empty when accepted.
std::string CheckPrivate(int Fd) {
    // The checks ask the descriptor and not the name, so they describe the file actually opened
    // even if the name is replaced meanwhile.
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        return std::strerror(errno);
    if (!S_ISREG(St.st_mode))
        return "Not a regular file";
    if (St.st_uid != ::geteuid())
        return "The file belongs to another user";
    // A second hard link would let the same data be reached and changed under another name.
    if (St.st_nlink != 1)
        return "The file has other links";
    // The mask also covers the set-user-ID, set-group-ID and sticky bits, so 0644 and 04600 both
    // become 0600.
    if ((St.st_mode & 07777) != 0600 && ::fchmod(Fd, 0600) != 0)
        return std::strerror(errno);
    return {};
}

// Opens with O_NONBLOCK so that a planted FIFO cannot hang the open, then clears it.
int OpenChecked(const std::string& FileName, int Flags, bool Private, bool Truncate, std::string& Error) {
    // The umask still applies to the creation mode: 0666 under umask 022 gives 0644. Without
    // Private, the checks and Truncate below are skipped, so emptying must then come from O_TRUNC
    // in Flags.
    const int Fd = ::open(FileName.c_str(), Flags | O_CLOEXEC | (Private ? O_NONBLOCK : 0), Private ? 0600 : 0666);
    if (Fd < 0) {
        Error = std::strerror(errno);
        return -1;
    }
    if (Private) {
        Error = CheckPrivate(Fd);
        if (Error.empty()) {
            const int Fl = ::fcntl(Fd, F_GETFL);
            // F_SETFL replaces the status flags together, so the current ones are read first and
            // only O_NONBLOCK is dropped.
            if (Fl < 0 || ::fcntl(Fd, F_SETFL, Fl & ~O_NONBLOCK) != 0)
                Error = std::strerror(errno);
        }
        if (Error.empty() && Truncate && ::ftruncate(Fd, 0) != 0)
            Error = std::strerror(errno);
        // The reason is already copied into Error, because close may change errno.
        if (!Error.empty()) {
            ::close(Fd);
            return -1;
        }
    }
    return Fd;
}

} // namespace

// The descriptor starts at offset 0 even when the old contents are kept, so a caller that wants to
// append must seek to the end first.
int OpenPrivateFile(const std::string& FileName, bool Truncate) {
    std::string Error;
    const int Fd = OpenChecked(FileName, O_WRONLY | O_CREAT | O_NOFOLLOW, true, Truncate, Error);
    if (Fd < 0)
        throw EFCreateError("Cannot create file \"%s\". %s", {FileName, Error});
    return Fd;
}

TFileStream::TFileStream(const std::string& FileName, std::uint32_t Mode) : FFileName(FileName) {
    const bool Private = (Mode & fmPrivate) != 0;
    const bool NoFollow = Private || (Mode & fmNoFollow) != 0;
    // Compares the whole byte, so flags outside it do not matter: fmCreate | fmPrivate is 0x2FF00,
    // and masking leaves 0xFF00. The access bits are then ignored.
    const bool Create = (Mode & 0xFF00) == fmCreate;
    int Flags = NoFollow ? O_NOFOLLOW : 0;
    std::string Error;
    if (Create) {
        // A private file is emptied only after it passed the checks.
        Flags |= O_RDWR | O_CREAT | (Private ? 0 : O_TRUNC);
        FHandle = OpenChecked(FileName, Flags, Private, Private, Error);
        if (FHandle < 0)
            throw EFCreateError("Cannot create file \"%s\". %s", {FileName, Error});
        return;
    }
    // The value 3 names no access mode and is opened read-only, like fmOpenRead.
    switch (Mode & AccessMask) {
    case fmOpenWrite: Flags |= O_WRONLY; break;
    case fmOpenReadWrite: Flags |= O_RDWR; break;
    default: Flags |= O_RDONLY; break;
    }
    FHandle = OpenChecked(FileName, Flags, Private, false, Error);
    if (FHandle < 0)
        throw EFOpenError("Cannot open file \"%s\". %s", {FileName, Error});
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
    return TransferAll(FHandle, static_cast<std::uint8_t*>(Buffer), Count, ::read);
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
    return TransferAll(FHandle, static_cast<const std::uint8_t*>(Buffer), Count, ::write);
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const int Whence = Origin == soFromCurrent ? SEEK_CUR : Origin == soFromEnd ? SEEK_END : SEEK_SET;
    const off_t Result = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
    if (Result < 0)
        throw EStreamError("Invalid stream position (%d)", {Offset});
    return Result;
}

void TFileStream::SetSize(std::int64_t NewSize) {
    const std::int64_t Pos = Position();
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        throw EWriteError("Stream write error");
    // ftruncate leaves the file offset alone. After cutting 100 bytes to 40 with the offset at 80,
    // a write would otherwise leave zero bytes from 40 to 79.
    if (Pos > NewSize)
        Seek(NewSize, soFromBeginning);
}

} // namespace host

// Streams: the framework's byte streams with a position. TMemoryStream keeps its bytes in
// memory (BLOB streams and stored-form data derive from it); TFileStream reads and writes a
// file. Sizes and positions are 64-bit. Read and Write move as many bytes as they can and
// return the count; ReadBuffer and WriteBuffer insist on all of them and raise EReadError
// "Stream read error" / EWriteError "Stream write error" otherwise.
#pragma once

#include "host/classes/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum TSeekOrigin { soFromBeginning, soFromCurrent, soFromEnd };

class TStream : public TObject {
public:
    ~TStream() override;

    virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
    virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
    // Returns the new position. A position past the end is allowed (a write there fills
    // the gap with zero bytes on a memory stream); a negative one raises EStreamError.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

    void ReadBuffer(void* Buffer, std::int64_t Count);
    void WriteBuffer(const void* Buffer, std::int64_t Count);

    std::int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(std::int64_t Pos) { Seek(Pos, soFromBeginning); }
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t NewSize);

    // Copies Count bytes from Source's current position; Count 0 copies the whole of Source
    // from its beginning. Returns the bytes copied; a short source raises EReadError.
    std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
    // Keeps the position unless it is beyond the new end, where it moves to the end.
    void SetSize(std::int64_t NewSize) override;

    // The bytes; valid until the next change of size.
    std::uint8_t* Memory() noexcept { return FData.data(); }
    const std::uint8_t* Memory() const noexcept { return FData.data(); }
    const std::vector<std::uint8_t>& Bytes() const noexcept { return FData; }

    void Clear();
    // Replaces the contents with the whole of Stream (from its beginning); position 0.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);
    // Writes the whole contents, whatever the position.
    void SaveToStream(TStream& Stream) const;
    void SaveToFile(const std::string& FileName) const;

private:
    std::vector<std::uint8_t> FData;
    std::int64_t FPosition = 0;
};

// File modes: one access mode, optionally or-ed with a share mode (accepted, not enforced:
// Linux has no mandatory share locks) and with the Linux safety flags below.
inline constexpr std::uint32_t fmOpenRead = 0x0000;
inline constexpr std::uint32_t fmOpenWrite = 0x0001;
inline constexpr std::uint32_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint32_t fmShareCompat = 0x0000;
inline constexpr std::uint32_t fmShareExclusive = 0x0010;
inline constexpr std::uint32_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint32_t fmShareDenyRead = 0x0030;
inline constexpr std::uint32_t fmShareDenyNone = 0x0040;
// Create the file, or empty it when it exists; opened for reading and writing.
inline constexpr std::uint32_t fmCreate = 0xFF00;
// Never follow a symbolic link at the last component of the name (the open fails).
inline constexpr std::uint32_t fmNoFollow = 0x10000;
// For files in shared directories: implies fmNoFollow; a created file gets mode 0600; an
// existing file is accepted only when it is a regular file owned by this user with one
// link, and its mode is narrowed to 0600. With fmCreate it is emptied only after the checks.
inline constexpr std::uint32_t fmPrivate = 0x20000;

// Raises EFOpenError "Cannot open file "%s". <reason>" when a file cannot be opened and
// EFCreateError "Cannot create file "%s". <reason>" when it cannot be created.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& FileName, std::uint32_t Mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override;

    const std::string& FileName() const noexcept { return FFileName; }
    int Handle() const noexcept { return FHandle; }

private:
    std::string FFileName;
    int FHandle = -1;
};

// The safe-open primitive for files in shared directories (the trace log in the temporary
// directory): opens FileName for writing with fmPrivate's rules (no symbolic link followed,
// created 0600, an existing file only when it is this user's regular single-link file,
// narrowed to 0600), emptied when Truncate is set. Returns a POSIX descriptor opened with
// O_CLOEXEC that the caller closes; raises EFCreateError naming the file on failure.
int OpenPrivateFile(const std::string& FileName, bool Truncate);

} // namespace host

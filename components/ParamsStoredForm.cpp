// The stored form of a parameter list: the binary property "Data" of the component that
// holds the list.
//
// Version 1, as written: version (2 bytes), count (2), then per entry the name length (1)
// and name, the direction (1), the data type (1), for a type other than ftUnknown the value
// size (2) and the value's binary form, then the null flag (1) and the bound flag (1).
// Version 0 reads like version 1; version 2 widens count, name length and value size to
// 4 bytes. Every integer is little-endian.
//
// The block comes from a saved form, that is from outside, so the reader trusts none of its
// sizes: each is checked against what is left of the block before anything is read or
// allocated, and a refused block leaves the collection exactly as it was (the entries are
// built in a scratch list that replaces the old entries only once the whole block has read).
#include "components/Params.h"

#include "client/mvSQLConst.h"
#include "host/classes/Filer.h"
#include "host/classes/Stream.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"

#include <cstdint>
#include <cstring>

namespace rowfeed {

namespace {

constexpr std::size_t MaxValueSize = 2048;
constexpr int MaxStoredCount = 32767;
constexpr std::size_t MaxStoredName = 255;
constexpr std::uint16_t WrittenVersion = 1;
constexpr std::uint16_t LastReadableVersion = 2;

class TBlockWriter {
public:
    template <class T>
    void Put(T Value)
    {
        char Bytes[sizeof Value];
        std::memcpy(Bytes, &Value, sizeof Value);
        FBytes.append(Bytes, sizeof Value);
    }
    void PutBytes(const void* Data, std::size_t Size) { FBytes.append(static_cast<const char*>(Data), Size); }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

// Reads the block from a stream, never further than its end: a field that would run past
// the end raises EReadError naming the field.
class TBlockReader {
public:
    explicit TBlockReader(host::TStream& Stream)
        : FStream(Stream), FLeft(Stream.Size() - Stream.Position())
    {
    }

    std::uint64_t Left() const { return FLeft > 0 ? static_cast<std::uint64_t>(FLeft) : 0; }

    void Need(std::uint64_t Size, const char* What) const
    {
        if (Size > Left())
            throw host::EReadError(host::Format("Stored parameters: the %s runs past the end of the data", {What}));
    }

    std::uint64_t Unsigned(std::size_t Width, const char* What)
    {
        Need(Width, What);
        std::uint8_t Bytes[4] = {};
        FStream.ReadBuffer(Bytes, static_cast<std::int64_t>(Width));
        FLeft -= static_cast<std::int64_t>(Width);
        std::uint64_t Value = 0;
        for (std::size_t I = Width; I-- > 0;)
            Value = Value << 8 | Bytes[I];
        return Value;
    }

    std::string Bytes(std::uint64_t Size, const char* What)
    {
        Need(Size, What);
        std::string Result(static_cast<std::size_t>(Size), '\0');
        FStream.ReadBuffer(Result.data(), static_cast<std::int64_t>(Size));
        FLeft -= static_cast<std::int64_t>(Size);
        return Result;
    }

private:
    host::TStream& FStream;
    std::int64_t FLeft;
};

bool IsBlobType(TFieldType Type) { return Type == ftBlob || (Type >= ftGraphic && Type <= ftDBaseOle); }

void WriteEntry(TBlockWriter& Out, const TParam& P)
{
    if (P.Name().size() > MaxStoredName)
        throw host::EWriteError(host::Format("Parameter name '%s' is %d bytes long; a stored name holds at most %d",
                                             {P.Name().substr(0, 40) + "...", P.Name().size(), MaxStoredName}));
    Out.Put(static_cast<std::uint8_t>(P.Name().size()));
    Out.PutBytes(P.Name().data(), P.Name().size());
    Out.Put(static_cast<std::uint8_t>(P.ParamType()));
    Out.Put(static_cast<std::uint8_t>(P.DataType()));
    if (P.DataType() != ftUnknown) {
        const std::size_t Size = P.GetDataSize();
        if (Size > MaxValueSize)
            host::DatabaseErrorFmt(mvSQLConst::SParameterTooBig, {P.Name(), MaxValueSize});
        char Scratch[MaxValueSize + 1];    // GetData ends a text with a zero byte
        P.GetData(Scratch);
        Out.Put(static_cast<std::uint16_t>(Size));
        Out.PutBytes(Scratch, Size);
    }
    Out.Put(static_cast<std::uint8_t>(P.IsNull() ? 1 : 0));
    Out.Put(static_cast<std::uint8_t>(P.Bound() ? 1 : 0));
}

// The fewest bytes an entry can take, to refuse an entry count the block cannot hold before
// creating any entry: name length, direction, type, null and bound flags.
std::uint64_t SmallestEntry(std::size_t Width) { return Width + 4; }

}  // namespace

void TParams::WriteBinaryData(host::TStream& Stream) const
{
    if (Count() > MaxStoredCount)
        throw host::EWriteError(host::Format("%d parameters cannot be stored; a stored list holds at most %d",
                                             {Count(), MaxStoredCount}));
    TBlockWriter Out;
    Out.Put(WrittenVersion);
    Out.Put(static_cast<std::uint16_t>(Count()));
    for (int I = 0; I < Count(); ++I)
        WriteEntry(Out, GetParam(I));
    Stream.WriteBuffer(Out.Bytes().data(), static_cast<std::int64_t>(Out.Bytes().size()));
}

void TParams::ReadBinaryData(host::TStream& Stream)
{
    TBlockReader In(Stream);
    const auto Version = In.Unsigned(2, "version");
    if (Version > LastReadableVersion)
        host::DatabaseError(mvSQLConst::SInvalidVersion);
    const std::size_t Width = Version == 2 ? 4 : 1;       // of a name length
    const std::size_t SizeWidth = Version == 2 ? 4 : 2;   // of the count and a value size
    const auto Count = In.Unsigned(SizeWidth, "parameter count");
    In.Need(Count * SmallestEntry(Width), "parameter count");

    TParams Scratch;
    for (std::uint64_t I = 0; I < Count; ++I) {
        TParam* P = Scratch.CreateParam(ftUnknown, "", ptUnknown);
        const auto NameLength = In.Unsigned(Width, "name length");
        P->SetName(In.Bytes(NameLength, "parameter name"));
        P->FParamType = static_cast<TParamType>(In.Unsigned(1, "direction"));
        P->FDataType = static_cast<TFieldType>(In.Unsigned(1, "data type"));
        if (P->FDataType != ftUnknown) {
            const auto Size = In.Unsigned(SizeWidth, "value size");
            if (Size > MaxValueSize)
                throw host::EReadError(host::Format("Stored parameter '%s' has a value of %d bytes; at most %d are allowed",
                                                    {P->Name(), Size, MaxValueSize}));
            const std::string Value = In.Bytes(Size, "parameter value");
            if (IsBlobType(P->FDataType)) {
                P->SetBlobData(Value.data(), Value.size());
            } else if (P->FDataType == ftBytes || P->FDataType == ftVarBytes) {
                // Written from the raw bytes, so read back as the raw bytes of the same type.
                P->MarkGiven();
                P->FData = Value;
            } else {
                P->SetData(Value.data(), Value.size());
            }
        }
        P->FNull = In.Unsigned(1, "null flag") != 0;
        P->FBound = In.Unsigned(1, "bound flag") != 0;
    }
    TakeEntries(Scratch);
}

void TParams::DefineProperties(host::TFiler& Filer)
{
    host::TPersistent::DefineProperties(Filer);
    bool HasData = Count() > 0;
    if (const auto* Ancestor = dynamic_cast<const TParams*>(Filer.Ancestor()))
        HasData = !IsEqual(*Ancestor);
    Filer.DefineBinaryProperty(
        "Data", [this](host::TStream& Stream) { ReadBinaryData(Stream); },
        [this](host::TStream& Stream) { WriteBinaryData(Stream); }, HasData);
}

}  // namespace rowfeed

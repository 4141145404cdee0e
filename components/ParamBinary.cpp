// The binary form of a parameter's value, one fixed layout per data type: what a prepared
// statement hands to the server and what the stored form "Data" holds. All integers are
// little-endian; dates are day numbers from 1 January of year 1 and milliseconds of the day.
#include "components/Params.h"

#include "client/mvSQLConst.h"
#include "components/ParamDates.h"
#include "host/sysutils/Exceptions.h"

#include <bit>
#include <cstring>

namespace rowfeed {

// Turns a parameter's value into bytes and back, with FDataType choosing the layout both ways. A
// caller sizes its buffer with GetDataSize and has GetData fill it; for ftString, ftMemo and
// ftGuid it must allow one byte more for the terminator. SetData decodes most types through the
// typed setters, which also mark the parameter given. RecBufDataSize and RecBufGetData wrap the
// first two and keep blobs and long strings out of the record buffer.
static_assert(std::endian::native == std::endian::little,
              "the binary forms are little-endian and copied as they lie in memory");

namespace {

// Writes exactly sizeof(T) bytes, so the casts at the calls fix the width of the layout. Copying
// also works where Buffer is not aligned for T.
template <class T>
void Put(void* Buffer, T Value)
{
    std::memcpy(Buffer, &Value, sizeof Value);
}

template <class T>
T Get(const void* Buffer)
{
    T Value;
    std::memcpy(&Value, Buffer, sizeof Value);
    return Value;
}

// Relies on the order of the enumeration: whatever is declared between the two ends counts as a
// blob.
bool IsBlobType(TFieldType Type) { return Type >= ftBlob && Type <= ftDBaseOle; }

// The fixed size of a type's binary form that SetData reads, 0 for a text or none.
std::size_t FixedSize(TFieldType Type)
{
    // These sizes must match what GetData writes and SetData reads: a boolean is an int16_t, a
    // date an int32_t, a date-time a double. Too small an entry would let a short buffer past
    // SetData's check.
    switch (Type) {
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: return 8;
    case ftFMTBcd: return sizeof(host::TBcd);
    default: return 0;
    }
}

}  // namespace

// The switches count on this not returning: no break follows the calls, so ftUnknown would run on
// into the text case.
void TParam::RaiseUndefinedType() const
{
    host::DatabaseErrorFmt(mvSQLConst::SFieldUndefinedType, {FName});
}

void TParam::RaiseUnsupportedType() const
{
    host::DatabaseErrorFmt(mvSQLConst::SFieldUnsupportedType, {FName});
}

// The value's own text, not GetAsString: a cleared string parameter holds the integer 0 and
// its binary form is the text "0".
std::string TParam::BinaryText() const
{
    return FData.AsString();
}

// FNull is not consulted: a cleared ftInteger still takes 4 bytes, and a cleared ftString takes 1,
// for the text "0".
std::size_t TParam::GetDataSize() const
{
    switch (FDataType) {
    case ftUnknown:
        RaiseUndefinedType();
    case ftString: case ftMemo: case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic:
    case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftGuid:
        return BinaryText().size();
    case ftCursor:
        return 0;
    default:
        if (const std::size_t Size = FixedSize(FDataType))
            return Size;
        RaiseUnsupportedType();    // ftBCD, ftTypedBinary, ordinals beyond the enumeration
    }
}

void TParam::GetData(void* Buffer) const
{
    switch (FDataType) {
    case ftUnknown:
        RaiseUndefinedType();
    case ftString: case ftMemo: case ftGuid: {
        const std::string Text = BinaryText();
        // The terminator is copied too, because SetData without a size finds the end with strlen:
        // "abc" has size 3 but fills 4 bytes.
        std::memcpy(Buffer, Text.c_str(), Text.size() + 1);
        return;
    }
    case ftLargeint:
        Put(Buffer, FData.AsInt64());
        return;
    case ftFMTBcd:
        Put(Buffer, GetAsFMTBCD());
        return;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: {
        const std::string Bytes = BinaryText();
        std::memcpy(Buffer, Bytes.data(), Bytes.size());
        return;
    }
    case ftSmallint: case ftWord:
        // Both types share the same 16 bits: -1 is written as 0xFFFF, which SetData reads as -1
        // for ftSmallint and as 65535 for ftWord.
        Put(Buffer, static_cast<std::uint16_t>(FData.AsInteger()));
        return;
    case ftInteger: case ftAutoInc:
        Put(Buffer, static_cast<std::int32_t>(FData.AsInteger()));
        return;
    case ftBoolean:
        // True is written as -1, but SetData takes any nonzero value as true.
        Put(Buffer, static_cast<std::int16_t>(FData.AsBoolean() ? -1 : 0));
        return;
    case ftFloat: case ftCurrency:
        Put(Buffer, FData.AsDouble());
        return;
    case ftDate:
        Put(Buffer, static_cast<std::int32_t>(ParamTimeStamp(FData.AsDateTime()).Date));
        return;
    case ftTime:
        // Only the milliseconds of the day are written, so one o'clock is 3600000 and the day is
        // dropped.
        Put(Buffer, static_cast<std::int32_t>(ParamTimeStamp(FData.AsDateTime()).Time));
        return;
    case ftDateTime:
        Put(Buffer, static_cast<double>(host::TimeStampToMSecs(ParamTimeStamp(FData.AsDateTime()))));
        return;
    case ftCursor:
        return;
    default:
        RaiseUnsupportedType();
    }
}

// Without a size, a text must end in a zero byte, and any other type must have its full fixed size
// in the buffer.
void TParam::SetData(const void* Buffer)
{
    if (FDataType == ftString || FDataType == ftMemo || FDataType == ftGuid)
        SetData(Buffer, std::strlen(static_cast<const char*>(Buffer)));
    else
        SetData(Buffer, FixedSize(FDataType));
}

void TParam::SetData(const void* Buffer, std::size_t Size)
{
    // Checked before anything is stored: 3 bytes for an ftInteger raise, since it needs 4. Extra
    // bytes are ignored for the fixed types, and types of size 0 pass.
    if (Size < FixedSize(FDataType))
        throw host::EReadError(host::Format("Binary value of parameter '%s' is %d bytes, its type needs %d",
                                            {FName, Size, FixedSize(FDataType)}));
    switch (FDataType) {
    case ftUnknown:
        RaiseUndefinedType();
    case ftString: case ftMemo: case ftGuid: {
        const char* Text = static_cast<const char*>(Buffer);
        // Ends at the first zero byte or at Size, so "abc" reads the same with its terminator
        // counted (4) or not (3).
        const std::string Value(Text, ::strnlen(Text, Size));
        if (FDataType == ftString)
            SetAsString(Value);
        else if (FDataType == ftGuid)
            SetAsGuid(Value);
        else
            SetAsMemo(Value);
        return;
    }
    case ftLargeint: SetAsLargeInt(Get<std::int64_t>(Buffer)); return;
    case ftFMTBcd: SetAsFMTBCD(Get<host::TBcd>(Buffer)); return;
    case ftSmallint: SetAsSmallInt(Get<std::int16_t>(Buffer)); return;
    // SetAsInteger stores its own type, so an ftAutoInc parameter is ftInteger afterwards.
    case ftInteger: case ftAutoInc: SetAsInteger(Get<std::int32_t>(Buffer)); return;
    case ftWord: SetAsWord(Get<std::uint16_t>(Buffer)); return;
    case ftBoolean: SetAsBoolean(Get<std::int16_t>(Buffer) != 0); return;
    case ftFloat: SetAsFloat(Get<double>(Buffer)); return;
    case ftCurrency: SetAsCurrency(Get<double>(Buffer)); return;
    case ftBCD: return;
    case ftDate:
        // The time comes first in the time stamp, here 0 for midnight.
        SetAsDate(host::TimeStampToDateTime({0, Get<std::int32_t>(Buffer)}));
        return;
    case ftTime:
        // DateDelta is the day a TDateTime counts as 0, so only the fraction remains: 43200000
        // gives 0.5, noon.
        SetAsTime(host::TimeStampToDateTime({Get<std::int32_t>(Buffer), host::DateDelta}));
        return;
    case ftDateTime:
        SetAsDateTime(ParamDateTimeFromMSecs(Get<double>(Buffer)));
        return;
    case ftCursor:
        FData = 0;
        return;
    default:
        RaiseUnsupportedType();    // the byte forms are read back through SetBlobData
    }
}

std::size_t TParam::RecBufDataSize() const
{
    if ((FDataType == ftString && BinaryText().size() > 255) || IsBlobType(FDataType))
        return 255;
    return GetDataSize();
}

// The test must stay the same as in RecBufDataSize. A string of 300 characters is given 255 bytes
// there, and GetData would write past them.
void TParam::RecBufGetData(void* Buffer) const
{
    if ((FDataType == ftString && BinaryText().size() > 255) || IsBlobType(FDataType))
        return;
    GetData(Buffer);
}

}  // namespace rowfeed

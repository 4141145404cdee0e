// TParam: one parameter's value, its typed accessors and text entry.
//
// The value is a host Variant and every getter is a variant conversion, so a parameter reads
// the way the host's values read everywhere else ("12" is 12, true is -1). Each setter marks
// the parameter given (bound, not null) before it stores anything.
#include "components/Params.h"

#include "client/mvSQLConst.h"
#include "host/classes/Stream.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/Strings.h"

namespace rowfeed {

// Keeps three parts of a parameter in step: the variant in FData, the type in FDataType and the
// flags FNull and FBound. The typed setters go through Store, which takes the type from the
// setter; SetAsVariant derives the type from the value, and SetText converts text to the type
// already set. Clear and SetDataType leave the integer 0 in FData, so only FNull tells a null from
// a zero. GetAsString and GetAsDateTime look at FNull; the other getters convert whatever FData
// holds.
const host::TClassInfo& TParam::StaticClassInfo()
{
    static const host::TClassInfo Info("TParam", &host::TPersistent::StaticClassInfo(), {}, nullptr);
    return Info;
}

TParam::TParam(TParams* AParamList, TParamType AParamType)
{
    // The list gets the parameter before its types are set below, so AddParam must not depend on
    // them.
    if (AParamList)
        AParamList->AddParam(this);
    FParamType = AParamType;
    SetDataType(ftUnknown);
    FBound = false;
}

TParam::~TParam()
{
    // A parameter destroyed on its own has to leave its list, which would otherwise keep a pointer
    // to freed memory.
    if (FParamList)
        FParamList->RemoveParam(this);
}

// Discards the value even when the type stays the same, and leaves FNull and FBound alone. Callers
// therefore set the type first and store the value after it.
void TParam::SetDataType(TFieldType Value)
{
    FData = 0;
    FDataType = Value;
}

// The type and FBound survive, so a bound parameter that is cleared is a bound null of its type.
void TParam::Clear()
{
    FNull = true;
    FData = 0;
}

void TParam::MarkGiven()
{
    FBound = true;
    FNull = false;
}

// The variant types are compared before the values, so an integer 1 and a double 1.0 are not equal
// even though they compare as equal numbers.
bool TParam::IsEqual(const TParam& Value) const
{
    return host::VarType(FData) == host::VarType(Value.FData)
        && host::VarCompareValue(FData, Value.FData) == host::vrEqual && FName == Value.FName
        && FDataType == Value.FDataType && FNull == Value.FNull && FBound == Value.FBound
        && FParamType == Value.FParamType;
}

bool TParam::GetAsBoolean() const { return FData.AsBoolean(); }
double TParam::GetAsFloat() const { return FData.AsDouble(); }
host::Currency TParam::GetAsBCD() const { return FData.AsCurrency(); }
int TParam::GetAsInteger() const { return FData.AsInteger(); }
std::int64_t TParam::GetAsLargeInt() const { return FData.AsInt64(); }

host::TBcd TParam::GetAsFMTBCD() const
{
    host::TBcd Value;
    // Text is parsed as it stands and keeps digits a double could not hold; any other value goes
    // through a double first. A cleared parameter holds 0 and so gives the decimal 0.
    const std::string Text = host::VarIsStr(FData) ? FData.AsString() : host::FloatToStr(FData.AsDouble());
    if (host::StrToBcd(Text, Value) != host::TBcdResult::Ok)
        throw host::EConvertError(host::Format("'%s' is not an exact decimal (parameter '%s')", {Text, FName}));
    return Value;
}
std::string TParam::GetAsMemo() const { return FData.AsString(); }

std::string TParam::GetAsString() const
{
    if (FNull)
        return "";
    switch (FDataType) {
    case ftBoolean:
        return FData.AsBoolean() ? mvSQLConst::STextTrue : mvSQLConst::STextFalse;
    case ftDate: case ftTime: case ftDateTime:
        // Wrapped as a date again, so that a value held as a plain number reads as a date and not
        // as digits.
        return host::Variant::FromDateTime(FData.AsDouble()).AsString();
    default:
        return FData.AsString();
    }
}

host::TDateTime TParam::GetAsDateTime() const
{
    return FNull ? 0.0 : FData.AsDateTime();
}

// Replaces the type along with the value: SetAsInteger on an ftString parameter makes it
// ftInteger.
void TParam::Store(TFieldType Type, host::Variant Value)
{
    MarkGiven();
    FDataType = Type;
    FData = std::move(Value);
}

void TParam::SetAsBoolean(bool Value) { Store(ftBoolean, Value); }
void TParam::SetAsFloat(double Value) { Store(ftFloat, Value); }
void TParam::SetAsCurrency(double Value) { Store(ftCurrency, Value); }
void TParam::SetAsBCD(host::Currency Value) { Store(ftBCD, Value); }
void TParam::SetAsInteger(int Value) { Store(ftInteger, Value); }
void TParam::SetAsLargeInt(std::int64_t Value) { Store(ftLargeint, Value); }
// Held as decimal text, which GetAsFMTBCD parses back without passing through a double.
void TParam::SetAsFMTBCD(const host::TBcd& Value) { Store(ftFMTBcd, host::BcdToStr(Value)); }

void TParam::SetAsFMTBCD(const std::string& Value)
{
    // Parsed before anything is stored, so text that is refused leaves the value, type and flags
    // as they were.
    host::TBcd Exact;
    if (host::StrToBcd(Value, Exact) != host::TBcdResult::Ok)
        throw host::EConvertError(host::Format("'%s' is not an exact decimal (parameter '%s')", {Value, FName}));
    SetAsFMTBCD(Exact);
}

void TParam::SetAsGuid(const std::string& Value)
{
    std::string Canonical;
    if (!host::CanonicalGuid(Value, Canonical))
        throw host::EConvertError(host::Format("'%s' is not a GUID (parameter '%s')", {Value, FName}));
    Store(ftGuid, Canonical);
}

void TParam::SetAsWord(int Value) { Store(ftWord, Value); }
void TParam::SetAsSmallInt(int Value) { Store(ftSmallint, Value); }
void TParam::SetAsString(const std::string& Value) { Store(ftString, Value); }
void TParam::SetAsDate(host::TDateTime Value) { Store(ftDate, host::Variant::FromDateTime(Value)); }
void TParam::SetAsTime(host::TDateTime Value) { Store(ftTime, host::Variant::FromDateTime(Value)); }
void TParam::SetAsDateTime(host::TDateTime Value) { Store(ftDateTime, host::Variant::FromDateTime(Value)); }
void TParam::SetAsMemo(const std::string& Value) { Store(ftMemo, Value); }
void TParam::SetAsBlob(const std::string& Value) { Store(ftBlob, Value); }

// A currency value becomes ftBCD, not ftCurrency. A variant type without a case gives ftUnknown,
// for which GetDataSize and GetData raise.
void TParam::SetAsVariant(const host::Variant& Value)
{
    MarkGiven();
    switch (host::VarType(Value)) {
    case host::varSmallint: SetDataType(ftSmallint); break;
    case host::varInteger: SetDataType(ftInteger); break;
    case host::varSingle: case host::varDouble: SetDataType(ftFloat); break;
    case host::varCurrency: SetDataType(ftBCD); break;
    case host::varDate: SetDataType(ftDateTime); break;
    case host::varOleStr: case host::varString: SetDataType(ftString); break;
    case host::varBoolean: SetDataType(ftBoolean); break;
    default: SetDataType(ftUnknown); break;
    }
    // Has to follow the switch, since SetDataType resets FData to 0.
    FData = Value;
}

// With type ftInteger, "12" is first stored as text and then becomes the integer 12; with
// ftUnknown the type turns into ftString and the text stays.
void TParam::SetText(const std::string& Value)
{
    MarkGiven();
    if (FDataType == ftUnknown)
        SetDataType(ftString);
    FData = Value;
    // Converted in place; text that does not convert raises and the text stays the value.
    switch (FDataType) {
    case ftSmallint: case ftInteger: case ftWord:
        FData = host::VarAsType(FData, host::varInteger);
        break;
    case ftBoolean:
        FData = host::VarAsType(FData, host::varBoolean);
        break;
    case ftFloat: case ftCurrency: case ftBCD:
        FData = host::VarAsType(FData, host::varDouble);
        break;
    case ftDate: case ftTime: case ftDateTime:
        FData = host::VarAsType(FData, host::varDate);
        break;
    // The remaining types keep the text. For ftFMTBcd it is parsed only when GetAsFMTBCD reads it,
    // which is also when text that is no decimal raises.
    default:
        break;
    }
}

// The length is counted, so zero bytes inside the data are kept.
void TParam::SetBlobData(const void* Buffer, std::size_t Size)
{
    SetAsBlob(std::string(static_cast<const char*>(Buffer), Size));
}

void TParam::LoadFromStream(host::TStream& Stream, TFieldType BlobType)
{
    // Read first, so that a stream that fails leaves the parameter as it was.
    Stream.SetPosition(0);
    // Sized for the whole stream, which is why the position goes back to 0 first: from a later
    // position the read would run past the end. An empty stream gives an empty value that is not
    // null.
    std::string Bytes(static_cast<std::size_t>(Stream.Size()), '\0');
    Stream.ReadBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    Store(BlobType, std::move(Bytes));
}

void TParam::LoadFromFile(const std::string& FileName, TFieldType BlobType)
{
    host::TFileStream Stream(FileName, host::fmOpenRead);
    LoadFromStream(Stream, BlobType);
}

}  // namespace rowfeed

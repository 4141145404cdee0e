// TRowfeed: finding rows by key values in the record cache, reading on from the server when
// the search runs past the rows cached so far.
//
// Each key is turned into the framework's buffer form of its field once, before the search.
// A row's payload is compared with it directly where the cache keeps the value in that form
// already (int, smallint, float, date-time, text); other payloads (real, money, numeric,
// tinyint, bit) go through the field's own conversion first, so a key equals a row exactly
// when it equals what the field reads there.
#include "components/Rowfeed.h"

#include "client/mvSQLConst.h"
#include "client/mvSQLdb.h"
#include "host/db/DBError.h"
#include "host/db/Field.h"
#include "host/sysutils/Bcd.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Strings.h"
#include "host/sysutils/Utf8.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace rowfeed {

using namespace mvSQLdb;

namespace {

// The largest field value a row's payload is converted into for comparing.
constexpr int MaxConvertedSize = 32;

constexpr const char* SNoKeyFields = "A search needs at least one key field";
constexpr const char* SKeyNotColumn = "Field '%s' is not a column of the result and cannot be searched";

// Decimal: an exact decimal field's value compared as the double it reads as.
enum class TKeyCompare { Text, Double, Decimal, Bytes };

TKeyCompare KeyCompareOf(host::TFieldType Type) {
    switch (Type) {
    case host::ftString: return TKeyCompare::Text;
    case host::ftFloat: case host::ftCurrency: case host::ftDateTime: return TKeyCompare::Double;
    case host::ftFMTBcd: return TKeyCompare::Decimal;
    default: return TKeyCompare::Bytes;
    }
}

// The cache keeps these payloads in the framework's own form already.
bool PayloadIsHostForm(host::TFieldType Type, int ColumnType) {
    switch (Type) {
    case host::ftString: case host::ftDateTime: return true;
    case host::ftInteger: return ColumnType == SQLINT4;
    case host::ftSmallint: return ColumnType == SQLINT2;
    case host::ftFloat: return ColumnType == SQLFLT8;
    default: return false;
    }
}

// An integral key for an integer field: false when the value is not a whole number or lies
// outside Low .. High, so that it can never match (rather than wrap onto another row).
bool IntegralKey(const host::Variant& Value, std::int64_t Low, std::int64_t High, std::int64_t& Result) {
    const host::TVarType Type = host::VarType(Value);
    if (Type == host::varDouble || Type == host::varCurrency || Type == host::varDate) {
        const double D = Value.AsDouble();
        if (std::trunc(D) != D || D < static_cast<double>(Low) || D > static_cast<double>(High))
            return false;
        Result = static_cast<std::int64_t>(D);
        return true;
    }
    Result = Value.AsInt64();
    return Result >= Low && Result <= High;
}

std::size_t CodePoints(std::string_view Text) {
    std::size_t Count = 0;
    for (std::size_t Pos = 0; Pos < Text.size(); ++Count)
        host::utf8::Next(Text, Pos);
    return Count;
}

// The key's bytes at Payload; the usual sizes compare as one word.
bool SameBytes(const std::byte* Payload, const std::string& Key) {
    switch (Key.size()) {
    case 2: return std::memcmp(Payload, Key.data(), 2) == 0;
    case 4: return std::memcmp(Payload, Key.data(), 4) == 0;
    case 8: return std::memcmp(Payload, Key.data(), 8) == 0;
    default: return std::memcmp(Payload, Key.data(), Key.size()) == 0;
    }
}

// A slot with a value of exactly the key's bytes.
bool HasBytes(const std::byte* Slot, const std::string& Key) {
    return Slot[0] == std::byte{1} && SameBytes(Slot + 1, Key);
}

template <class T>
void AppendBytes(std::string& Buffer, T Value) {
    Buffer.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

}  // namespace

// One key field of a search, ready to be compared with every row.
class TRowfeed::TKeyMatch {
public:
    host::TField* Field = nullptr;
    int Column = 0;
    int Offset = 0;
    TKeyCompare Compare = TKeyCompare::Bytes;
    bool Direct = false;
    bool NullKey = false;
    // False when no value of the field can equal the key.
    bool Possible = true;
    std::string Key;
    // Partial text keys: the key's length in characters.
    std::size_t KeyChars = 0;
};

bool TRowfeed::KeyValueToBuffer(const host::Variant& Value, host::TField* Field, std::string& Buffer) {
    Buffer.clear();
    std::int64_t Integral = 0;
    switch (Field->DataType()) {
    case host::ftUnknown:
        host::DatabaseErrorFmt(mvSQLConst::SFieldUndefinedType, {Field->DisplayName()}, this);
    case host::ftString:
        Buffer = Value.AsString();
        return true;
    case host::ftSmallint:
        if (!IntegralKey(Value, INT16_MIN, INT16_MAX, Integral))
            return false;
        AppendBytes(Buffer, static_cast<std::int16_t>(Integral));
        return true;
    case host::ftWord:
        if (!IntegralKey(Value, 0, UINT16_MAX, Integral))
            return false;
        AppendBytes(Buffer, static_cast<std::uint16_t>(Integral));
        return true;
    case host::ftInteger:
    case host::ftAutoInc:
        if (!IntegralKey(Value, INT32_MIN, INT32_MAX, Integral))
            return false;
        AppendBytes(Buffer, static_cast<std::int32_t>(Integral));
        return true;
    case host::ftLargeint:
        if (!IntegralKey(Value, INT64_MIN, INT64_MAX, Integral))
            return false;
        AppendBytes(Buffer, Integral);
        return true;
    case host::ftFMTBcd:
        AppendBytes(Buffer, Value.AsDouble());
        return true;
    case host::ftBoolean:
        AppendBytes(Buffer, static_cast<std::int16_t>(Value.AsBoolean() ? 1 : 0));
        return true;
    case host::ftFloat:
    case host::ftCurrency:
        AppendBytes(Buffer, Value.AsDouble());
        return true;
    case host::ftDate:
        AppendBytes(Buffer, static_cast<std::int32_t>(host::DateTimeToTimeStamp(Value.AsDateTime()).Date));
        return true;
    case host::ftTime:
        AppendBytes(Buffer, static_cast<std::int32_t>(host::DateTimeToTimeStamp(Value.AsDateTime()).Time));
        return true;
    case host::ftDateTime:
        AppendBytes(Buffer, static_cast<double>(host::TimeStampToMSecs(host::DateTimeToTimeStamp(Value.AsDateTime()))));
        return true;
    default:
        // BLOB values are not in the cache, and binary and BCD keys have no variant form.
        host::DatabaseErrorFmt(mvSQLConst::SFieldUnsupportedType, {Field->DisplayName()}, this);
    }
}

bool TRowfeed::RowMatches(const std::byte* Record, const std::vector<TKeyMatch>& Keys,
                          host::TLocateOptions Options) const {
    for (const TKeyMatch& K : Keys) {
        const std::byte* Slot = Record + K.Offset;
        if (Slot[0] != std::byte{1}) {
            if (!K.NullKey)
                return false;
            continue;
        }
        if (K.NullKey)
            return false;
        const std::byte* Payload = Slot + 1;
        alignas(8) std::byte Converted[MaxConvertedSize];
        if (!K.Direct) {
            ReadColumn(*K.Field, K.Column, Payload, Converted);
            Payload = Converted;
        }
        switch (K.Compare) {
        case TKeyCompare::Text: {
            const std::string_view Have(reinterpret_cast<const char*>(Payload));
            const bool NoCase = Options.Contains(host::loCaseInsensitive);
            if (Options.Contains(host::loPartialKey)) {
                if ((NoCase ? host::AnsiStrLIComp(Have, K.Key, K.KeyChars) : host::AnsiStrLComp(Have, K.Key, K.KeyChars)) != 0)
                    return false;
            } else if (NoCase ? !host::AnsiSameText(Have, K.Key) : Have != K.Key) {
                return false;
            }
            break;
        }
        case TKeyCompare::Double: {
            double Have, Want;
            std::memcpy(&Have, Payload, sizeof Have);
            std::memcpy(&Want, K.Key.data(), sizeof Want);
            if (Have != Want)
                return false;
            break;
        }
        case TKeyCompare::Decimal: {
            host::TBcd Have;
            std::memcpy(&Have, Payload, sizeof Have);
            double Want;
            std::memcpy(&Want, K.Key.data(), sizeof Want);
            if (host::BcdToDouble(Have) != Want)
                return false;
            break;
        }
        case TKeyCompare::Bytes:
            if (!SameBytes(Payload, K.Key))
                return false;
            break;
        }
    }
    return true;
}

// The framework's GetRecord reads the row, so that a search fetches exactly as scrolling
// does (the end of the result releases the process); the cursor is put back afterwards.
bool TRowfeed::FetchRowForSearch(host::TRecordBuffer Buffer) {
    const std::int32_t Saved = FCurrentRec;
    FCurrentRec = FBuffers->Count();
    try {
        const bool Read = GetRecord(Buffer, host::gmNext, true) == host::grOK;
        FCurrentRec = Saved;
        return Read;
    } catch (...) {
        FCurrentRec = Saved;
        throw;
    }
}

int TRowfeed::SearchRecord(const std::string& KeyFields, const host::Variant& KeyValues,
                           host::TLocateOptions Options) {
    if (host::VarIsNull(KeyValues))
        return 0;
    CheckBrowseMode();
    CursorPosChanged();
    std::vector<host::TField*> Fields;
    GetFieldList(Fields, KeyFields);
    if (Fields.empty())
        host::DatabaseError(SNoKeyFields, this);
    std::vector<TKeyMatch> Keys(Fields.size());
    // One key field takes KeyValues itself, or the single element of a one-element array.
    const bool Single = Fields.size() == 1 && !KeyValues.IsArray();
    for (std::size_t J = 0; J < Fields.size(); ++J) {
        TKeyMatch& K = Keys[J];
        K.Field = Fields[J];
        K.Column = K.Field->FieldNo();
        if (K.Column < 1)
            host::DatabaseErrorFmt(SKeyNotColumn, {K.Field->DisplayName()}, this);
        const host::Variant& Value = Single ? KeyValues : KeyValues[KeyValues.ArrayLowBound() + static_cast<int>(J)];
        K.Offset = FFieldOffsets[static_cast<std::size_t>(K.Column - 1)];
        K.Compare = KeyCompareOf(K.Field->DataType());
        K.Direct = PayloadIsHostForm(K.Field->DataType(), FColumnTypes[static_cast<std::size_t>(K.Column)]);
        if (!K.Direct && K.Field->DataSize() > MaxConvertedSize)
            host::DatabaseErrorFmt(mvSQLConst::SFieldUnsupportedType, {K.Field->DisplayName()}, this);
        K.NullKey = host::VarIsNull(Value);
        if (!K.NullKey)
            K.Possible = KeyValueToBuffer(Value, K.Field, K.Key);
        if (!K.Possible)
            return 0;
        K.KeyChars = CodePoints(K.Key);
    }

    // One key compared byte for byte (an int, a smallint, a date-time) is the usual search;
    // it gets a loop of its own, with nothing in it but the comparison.
    const TKeyMatch& First = Keys.front();
    const bool OneBytesKey = Keys.size() == 1 && First.Direct && First.Compare == TKeyCompare::Bytes && !First.NullKey;
    const TmvBuffers& Cache = *FBuffers;
    host::TTempStateScope Scope(*this, host::dsFilter);
    FFilterBuffer = TempBuffer();
    for (int I = 1;; ++I) {
        if (I > Cache.Count() && (FAllFetched || !FetchRowForSearch(FFilterBuffer)))
            return 0;
        const std::byte* Record = Cache.GetBuffer(I);
        if (OneBytesKey ? HasBytes(Record + First.Offset, First.Key) : RowMatches(Record, Keys, Options))
            return I;
    }
}

bool TRowfeed::LocateRecord(const std::string& KeyFields, const host::Variant& KeyValues,
                            host::TLocateOptions Options, bool SyncCursor) {
    const int Position = SearchRecord(KeyFields, KeyValues, Options);
    if (Position > 0 && SyncCursor)
        FCurrentRec = Position;
    return Position > 0;
}

bool TRowfeed::Locate(const std::string& KeyFields, const host::Variant& KeyValues, host::TLocateOptions Options) {
    CheckBrowseMode();
    DoBeforeScroll();
    if (!LocateRecord(KeyFields, KeyValues, Options, true))
        return false;
    Resync({host::rmExact, host::rmCenter});
    DoAfterScroll();
    return true;
}

// The row is read into the framework's spare buffer, with its calculated fields, and the
// values taken from there: the active record and the cursor stay as they were.
host::Variant TRowfeed::Lookup(const std::string& KeyFields, const host::Variant& KeyValues,
                               const std::string& ResultFields) {
    const int Position = SearchRecord(KeyFields, KeyValues, {});
    if (Position == 0)
        return host::Null();
    host::TTempStateScope Scope(*this, host::dsCalcFields);
    host::TRecordBuffer Buffer = TempBuffer();
    CopyFromCache(Buffer, Position);
    CalculateFields(Buffer);
    return GetFieldValue(ResultFields);
}

}  // namespace rowfeed

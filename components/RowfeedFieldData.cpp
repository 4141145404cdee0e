// TRowfeed: field values between the record's slots, which keep most values in the server's
// own form, and the framework's field buffers; the record of each dataset state; BLOB values
// of records; whether the dataset may be edited.
#include "components/Rowfeed.h"

#include "client/mvSQLConst.h"
#include "client/mvSQLdb.h"
#include "components/BlobStream.h"
#include "components/ServerErrors.h"
#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/Field.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rowfeed {

using namespace mvSQLdb;

namespace {

std::size_t DataSizeOf(const host::TField& Field) { return static_cast<std::size_t>(std::max(Field.DataSize(), 0)); }

// Days of the framework's date form (1 January of year 1 is day 1) and of a DBDATETIMEALL
// (1 January 1900 is day 0).
constexpr std::int32_t DaysBefore1900 = 693596;
constexpr std::uint64_t TicksPerMSec = 10000;
constexpr DBUSMALLINT HasTime = 1u << 13, HasDate = 1u << 14, FractionDigits = 7;

// A uniqueidentifier's bytes hold its first three groups least significant byte first.
constexpr int GuidByteOfDigitPair[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

void GuidToText(const std::byte* Bytes, char* Text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    char* Out = Text;
    for (int Pair = 0; Pair < 16; ++Pair) {
        if (Pair == 4 || Pair == 6 || Pair == 8 || Pair == 10)
            *Out++ = '-';
        const auto Byte = static_cast<unsigned>(Bytes[GuidByteOfDigitPair[Pair]]);
        *Out++ = Hex[Byte >> 4];
        *Out++ = Hex[Byte & 15];
    }
    *Out = '\0';
}

int HexValue(char C) {
    return C >= '0' && C <= '9' ? C - '0' : C >= 'A' && C <= 'F' ? C - 'A' + 10 : C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
}

// The field hands over its canonical text; anything else is refused.
bool GuidFromText(const char* Text, std::byte* Bytes) {
    std::string Canonical;
    if (!host::CanonicalGuid(Text, Canonical))
        return false;
    std::size_t At = 0;
    for (int Pair = 0; Pair < 16; ++Pair) {
        if (Canonical[At] == '-')
            ++At;
        const int Byte = HexValue(Canonical[At]) * 16 + HexValue(Canonical[At + 1]);
        Bytes[GuidByteOfDigitPair[Pair]] = static_cast<std::byte>(Byte);
        At += 2;
    }
    return true;
}

// The largest magnitude a column of a floating or money type holds, as a double.
struct TFloatRange {
    double Low, High;
    const char* LowText;
    const char* HighText;
};

const TFloatRange* FloatRangeOf(int Type) {
    static constexpr TFloatRange Real{-3.40282346638528859812e38, 3.40282346638528859812e38,
                                      "-3.40282346638529E38", "3.40282346638529E38"};
    static constexpr TFloatRange Money{-922337203685477.5808, 922337203685477.5807,
                                       "-922337203685477.5808", "922337203685477.5807"};
    static constexpr TFloatRange SmallMoney{-214748.3648, 214748.3647, "-214748.3648", "214748.3647"};
    switch (Type) {
    case SQLFLT4: return &Real;
    case SQLMONEY: return &Money;
    case SQLMONEY4: return &SmallMoney;
    default: return nullptr;
    }
}

// Money in DB-Library's form: the count of ten-thousandths, for money as its high and then
// its low 32 bits. Rounded half away from zero; money's limits have no double of their own,
// so the nearest double, just beyond a limit, stands for the limit.
void WriteMoney(int Type, double Value, std::byte* Payload) {
    const double Scaled = std::round(Value * 10000.0);
    if (Type == SQLMONEY4) {
        const auto Raw = static_cast<std::int32_t>(std::clamp(Scaled, -2147483648.0, 2147483647.0));
        std::memcpy(Payload, &Raw, sizeof Raw);
        return;
    }
    const std::int64_t Raw = Scaled <= -9223372036854775808.0 ? INT64_MIN
                             : Scaled >= 9223372036854775807.0 ? INT64_MAX
                                                              : static_cast<std::int64_t>(Scaled);
    const auto High = static_cast<std::int32_t>(Raw >> 32);
    const auto Low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(Raw) & 0xFFFFFFFFu);
    std::memcpy(Payload, &High, sizeof High);
    std::memcpy(Payload + 4, &Low, sizeof Low);
}

}  // namespace

bool TRowfeed::GetStateRecordBuffer(host::TRecordBuffer& Buffer) {
    Buffer = nullptr;
    switch (State()) {
    case host::dsBrowse:
        if (!IsEmpty())
            Buffer = ActiveBuffer();
        break;
    case host::dsEdit:
    case host::dsInsert:
    case host::dsNewValue:
        Buffer = ActiveBuffer();
        break;
    case host::dsCalcFields:
        Buffer = CalcBuffer();
        break;
    case host::dsFilter:
        Buffer = FFilterBuffer;
        break;
    case host::dsOldValue: {
        // The cache still holds the record as it was before the edit. A record being
        // inserted has no cached form, hence no old value.
        if (host::TRecordBuffer Active = ActiveBuffer())
            if (const int Position = FindBookmark(BookmarkOf(Active)); Position > 0)
                Buffer = FBuffers->GetBuffer(Position);
        break;
    }
    default:
        break;
    }
    return Buffer != nullptr;
}

bool TRowfeed::GetFieldData(host::TField* Field, void* Buffer) {
    host::TRecordBuffer Rec;
    if (!GetStateRecordBuffer(Rec))
        return false;
    const int N = Field->FieldNo();
    if (N >= 1) {
        const std::byte* Slot = Rec + FFieldOffsets[static_cast<std::size_t>(N - 1)];
        const bool HasValue = Slot[0] == std::byte{1};
        if (HasValue && Buffer)
            ReadColumn(*Field, N, Slot + 1, Buffer);
        return HasValue;
    }
    const host::TDataSetState S = State();
    if (S != host::dsBrowse && S != host::dsEdit && S != host::dsInsert && S != host::dsCalcFields)
        return false;
    const std::byte* Slot = Rec + FDataSize + Field->Offset();
    const bool HasValue = Slot[0] != std::byte{0};
    if (HasValue && Buffer)
        std::memcpy(Buffer, Slot + 1, DataSizeOf(*Field));
    return HasValue;
}

// Conversions go through DB-Library from the column's own type; a source is never read
// beyond its payload.
void TRowfeed::ReadColumn(const host::TField& Field, int Column, const std::byte* Payload, void* Buffer) const {
    const int Type = FColumnTypes[static_cast<std::size_t>(Column)];
    const std::size_t Size = SlotPayload(Column);
    const auto* Source = reinterpret_cast<const BYTE*>(Payload);
    auto* Target = static_cast<BYTE*>(Buffer);
    const auto SourceLength = [&](std::size_t Wanted) { return static_cast<DBINT>(std::min(Wanted, Size)); };
    switch (Field.DataType()) {
    case host::ftBlob:
    case host::ftMemo:
        std::memcpy(Buffer, Payload, 32);
        break;
    case host::ftString: {
        const std::size_t Length = strnlen(reinterpret_cast<const char*>(Payload), Size);
        const std::size_t Count = std::min(Length, DataSizeOf(Field) - 1);
        std::memcpy(Buffer, Payload, Count);
        Target[Count] = 0;
        break;
    }
    case host::ftFloat:
    case host::ftCurrency:
        dbconvert(nullptr, Type, Source, SourceLength(DataSizeOf(Field)), SQLFLT8, Target, 8);
        break;
    case host::ftSmallint:
        dbconvert(nullptr, Type, Source, SourceLength(2), SQLINT2, Target, 2);
        break;
    case host::ftBoolean: {
        const std::int16_t Value = Payload[0] == std::byte{1} ? 1 : 0;
        std::memcpy(Buffer, &Value, sizeof Value);
        break;
    }
    case host::ftInteger:
        if (Type == SQLINT4)
            std::memcpy(Buffer, Payload, 4);
        else
            dbconvert(nullptr, Type, Source, SourceLength(4), SQLINT4, Target, 4);
        break;
    case host::ftGuid:
        GuidToText(Payload, static_cast<char*>(Buffer));
        break;
    case host::ftDate:
    case host::ftTime: {
        DBDATETIMEALL Value;
        std::memcpy(&Value, Payload, sizeof Value);
        const std::int32_t Part = Field.DataType() == host::ftDate
                                      ? Value.Date + DaysBefore1900
                                      : static_cast<std::int32_t>(Value.Time / TicksPerMSec);
        std::memcpy(Buffer, &Part, sizeof Part);
        break;
    }
    default: {
        const std::size_t Count = std::min(DataSizeOf(Field), Size);
        std::memcpy(Buffer, Payload, Count);
        std::memset(Target + Count, 0, DataSizeOf(Field) - Count);
        break;
    }
    }
}

void TRowfeed::SetFieldData(host::TField* Field, const void* Buffer) {
    const host::TDataSetState S = State();
    if (!host::dsWriteModes.Contains(S))
        host::DatabaseError(mvSQLConst::SNotEdit, this);
    host::TRecordBuffer Rec;
    if (!GetStateRecordBuffer(Rec))
        return;
    const int N = Field->FieldNo();
    if (N >= 1) {
        if (S == host::dsCalcFields)
            host::DatabaseError(mvSQLConst::SNotEdit, this);
        if (Field->ReadOnly() && S != host::dsSetKey && S != host::dsFilter)
            host::DatabaseErrorFmt(mvSQLConst::SFieldReadOnly, {Field->DisplayName()}, this);
        Field->Validate(Buffer);
        std::byte* Slot = Rec + FFieldOffsets[static_cast<std::size_t>(N - 1)];
        // The payload is written first, so a value refused there leaves the record as it was.
        if (Buffer)
            WriteColumn(*Field, N, Slot + 1, Buffer);
        Slot[0] = std::byte{Buffer ? std::uint8_t{1} : std::uint8_t{0}};
    } else {
        std::byte* Slot = Rec + FDataSize + Field->Offset();
        Slot[0] = std::byte{Buffer ? std::uint8_t{1} : std::uint8_t{0}};
        if (Buffer)
            std::memcpy(Slot + 1, Buffer, DataSizeOf(*Field));
    }
    if (S != host::dsCalcFields && S != host::dsFilter && S != host::dsNewValue)
        DataEvent(host::deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

// Values go back into the column's own type, as the fetch keeps them: floats and money
// through DB-Library, a tinyint or bit as its one byte (a tinyint refuses what it cannot hold).
void TRowfeed::WriteColumn(const host::TField& Field, int Column, std::byte* Payload, const void* Buffer) {
    const int Type = FColumnTypes[static_cast<std::size_t>(Column)];
    const std::size_t Size = SlotPayload(Column);
    const auto* Source = static_cast<const BYTE*>(Buffer);
    auto* Target = reinterpret_cast<BYTE*>(Payload);
    switch (Field.DataType()) {
    case host::ftBlob:
    case host::ftMemo:
        WriteBlobValue(Payload, Buffer);
        return;
    case host::ftFloat:
    case host::ftCurrency:
        WriteFloat(Field, Type, Payload, Size, Buffer);
        return;
    case host::ftGuid:
        if (!GuidFromText(static_cast<const char*>(Buffer), Payload))
            host::DatabaseErrorFmt("'%s' is not a valid GUID value for field '%s'",
                                   {std::string(static_cast<const char*>(Buffer)), Field.DisplayName()}, this);
        return;
    case host::ftDate:
    case host::ftTime: {
        std::int32_t Part;
        std::memcpy(&Part, Buffer, sizeof Part);
        DBDATETIMEALL Value{};
        if (Field.DataType() == host::ftDate) {
            Value.Date = Part - DaysBefore1900;
            Value.Info = HasDate;
        } else {
            Value.Time = static_cast<std::uint64_t>(std::max(Part, 0)) * TicksPerMSec;
            Value.Info = HasTime | FractionDigits;
        }
        std::memcpy(Payload, &Value, sizeof Value);
        return;
    }
    case host::ftSmallint: {
        std::int16_t Value;
        std::memcpy(&Value, Buffer, sizeof Value);
        if (Type == SQLINT1) {
            if (Value < 0 || Value > 255)
                host::DatabaseErrorFmt(host::SFieldRangeError,
                                       {std::to_string(Value), Field.DisplayName(), "0", "255"}, this);
            Payload[0] = static_cast<std::byte>(Value);
        } else {
            std::memcpy(Payload, &Value, std::min<std::size_t>(sizeof Value, Size));
        }
        return;
    }
    case host::ftBoolean:
        if (Type == SQLBIT) {
            std::int16_t Value;
            std::memcpy(&Value, Buffer, sizeof Value);
            Payload[0] = std::byte{Value != 0 ? std::uint8_t{1} : std::uint8_t{0}};
        } else {
            std::memcpy(Payload, Buffer, std::min<std::size_t>(2, Size));
        }
        return;
    case host::ftInteger:
        if (Type == SQLINT4)
            std::memcpy(Payload, Buffer, 4);
        else
            dbconvert(nullptr, SQLINT4, Source, 4, Type, Target, static_cast<DBINT>(Size));
        return;
    case host::ftString:
        // The payload and the spare byte hold the longest value and its terminating zero.
        std::memcpy(Payload, Buffer, std::min(DataSizeOf(Field), Size + 1));
        return;
    default:
        std::memcpy(Payload, Buffer, std::min(DataSizeOf(Field), Size));
        return;
    }
}

// A value the column's type cannot hold is refused before the payload changes; DB-Library
// does the conversion of the floating types, and a failure there is refused the same way.
void TRowfeed::WriteFloat(const host::TField& Field, int Type, std::byte* Payload, std::size_t Size,
                          const void* Buffer) {
    double Value;
    std::memcpy(&Value, Buffer, sizeof Value);
    const TFloatRange* Range = FloatRangeOf(Type);
    const auto Refuse = [&] {
        host::DatabaseErrorFmt(host::SFieldRangeError,
                               {host::FloatToStr(Value), Field.DisplayName(),
                                Range ? Range->LowText : "-1.79769313486232E308",
                                Range ? Range->HighText : "1.79769313486232E308"},
                               this);
    };
    if (!std::isfinite(Value) || (Range && (Value < Range->Low || Value > Range->High)))
        Refuse();
    if (Type == SQLMONEY || Type == SQLMONEY4) {
        WriteMoney(Type, Value, Payload);
        return;
    }
    std::byte Converted[16];
    const std::size_t Length = std::min(Size, sizeof Converted);
    if (dbconvert(nullptr, SQLFLT8, static_cast<const BYTE*>(Buffer), 8, Type, reinterpret_cast<BYTE*>(Converted),
                  static_cast<DBINT>(Length)) < 0)
        Refuse();
    std::memcpy(Payload, Converted, Length);
}

// The descriptor's list index says where the value lives: -1 on the server (the record's
// BLOB value slot holds the new value, only the length changes), 0 nowhere yet (it joins
// FBlobValues), n an entry of FBlobValues.
void TRowfeed::WriteBlobValue(std::byte* Payload, const void* Buffer) {
    const auto& Value = *static_cast<const std::string*>(Buffer);
    std::int32_t Index;
    std::memcpy(&Index, Payload + 28, sizeof Index);
    if (Index < 0) {
        const auto Length = static_cast<std::int32_t>(std::min<std::size_t>(Value.size(), INT32_MAX));
        std::memcpy(Payload + 24, &Length, sizeof Length);
        return;
    }
    if (Index == 0 || Index >= FBlobValues->Count()) {
        FBlobValues->Add(Value);
        Index = FBlobValues->Count() - 1;
        std::memcpy(Payload + 28, &Index, sizeof Index);
    } else {
        FBlobValues->SetStrings(Index, Value);
    }
    const auto Length = static_cast<std::int32_t>(std::min<std::size_t>(Value.size(), INT32_MAX));
    std::memcpy(Payload + 24, &Length, sizeof Length);
}

const std::string& TRowfeed::ReadBlobCache(const host::TField* Field, host::TRecordBuffer Buffer) const {
    std::uint32_t Handle;
    std::memcpy(&Handle, Buffer + FBlobCacheOfs + 4 * Field->Offset(), sizeof Handle);
    return FBlobStore.Get(Handle);
}

void TRowfeed::WriteBlobCache(const host::TField* Field, host::TRecordBuffer Buffer, std::string Value) {
    if (Buffer != ActiveBuffer())
        return;
    std::byte* Slot = Buffer + FBlobCacheOfs + 4 * Field->Offset();
    std::uint32_t Handle;
    std::memcpy(&Handle, Slot, sizeof Handle);
    FBlobStore.Set(Handle, std::move(Value));
    std::memcpy(Slot, &Handle, sizeof Handle);
}

void TRowfeed::VerifyField(host::TField* Field, const void* Buffer) {
    if (Field->Required() && !Buffer)
        RaiseDatabaseError(host::Format(mvSQLConst::SFieldRequired, {Field->DisplayName()}));
}

std::unique_ptr<host::TStream> TRowfeed::CreateBlobStream(host::TField* Field, host::TBlobStreamMode Mode) {
    auto* Blob = dynamic_cast<host::TBlobField*>(Field);
    if (!Blob)
        host::DatabaseErrorFmt(host::SNotBlobField, {Field->DisplayName()}, this);
    // A stream that may write empties the record's value at once; outside an edit that would
    // change a record nobody is editing, with the error only seen once the stream is gone.
    if (Mode != host::bmRead && !host::dsWriteModes.Contains(State()))
        host::DatabaseError(mvSQLConst::SNotEdit, this);
    return std::make_unique<TBlobStream>(Blob, Mode);
}

bool TRowfeed::GetCanModify() const {
    return FUpdateObject || FOptions.Contains(LocalEdit) || FUpdateParams;
}

}  // namespace rowfeed

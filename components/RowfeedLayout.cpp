// TRowfeed: field definitions from the result's column descriptions, and the record layout
// with the small record-buffer overrides of the dataset framework.
//
// Slot sizes. A slot is a null indicator, the payload and one spare byte. The payload is the
// column's maximum length (8 for date-times, 32 for a text or image descriptor), widened
// where the value kept there needs more: a numeric value in its 19-byte form, and a
// varbinary value, which is kept in the framework's own form (a 16-bit length, then the
// bytes) so that a read hands it over whole. The fetch never copies more than the value's
// own length into a payload, and never more than the payload holds.
//
// Field kinds. The classic tokens keep their kinds, with three changes that keep values
// whole: decimal and numeric columns are exact decimals (ftFMTBcd, precision and scale of
// the column) rather than doubles, and a varbinary column (a binary one of the varbinary
// user type) is ftVarBytes, so a value keeps its own length. The newer tokens add bigint
// (ftLargeint), uniqueidentifier (ftGuid), date (ftDate), time (ftTime) and datetime2
// (ftDateTime, to the millisecond). A column of any other token is a string field reading
// its text, never a missing field: the provider hands such values over as text.
//
// Names. The full name comes from dbcolname (DBCOL's holds 30 bytes). A name met before in
// the result gets the first free suffix _1, _2, ..., so that every column is a field.
#include "components/Rowfeed.h"

#include "client/mvSQLdb.h"
#include "components/ServerErrors.h"
#include "host/db/DBError.h"
#include "host/db/FieldDefs.h"
#include "host/sysutils/Format.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace rowfeed {

using namespace mvSQLdb;

namespace {

constexpr int NumericValueSize = 19;
constexpr int BlobDescriptorSize = 32;

host::TFieldType FieldTypeOf(int Type) {
    switch (Type) {
    case SQLIMAGE: return host::ftBlob;
    case SQLTEXT: return host::ftMemo;
    case SQLVARBINARY: return host::ftVarBytes;
    case SQLINTN: return host::ftInteger;
    case SQLVARCHAR: return host::ftString;
    case SQLBINARY: return host::ftBytes;
    case SQLCHAR: return host::ftString;
    case SQLINT1: return host::ftSmallint;
    case SQLBIT: return host::ftBoolean;
    case SQLINT2: return host::ftSmallint;
    case SQLINT4: return host::ftInteger;
    case SQLDATETIM4: return host::ftDateTime;
    case SQLFLT4: return host::ftFloat;
    case SQLMONEY: return host::ftCurrency;
    case SQLDATETIME: return host::ftDateTime;
    case SQLFLT8: return host::ftFloat;
    case SQLDECIMAL: return host::ftFMTBcd;
    case SQLNUMERIC: return host::ftFMTBcd;
    case SQLFLTN: return host::ftFloat;
    case SQLMONEYN: return host::ftCurrency;
    case SQLDATETIMN: return host::ftDateTime;
    case SQLMONEY4: return host::ftCurrency;
    case SQLINT8: return host::ftLargeint;
    case SQLUNIQUE: return host::ftGuid;
    case SQLDATE: return host::ftDate;
    case SQLTIME: return host::ftTime;
    case SQLDATETIME2: return host::ftDateTime;
    default: return host::ftString;
    }
}

constexpr int GuidTextLength = 36;
constexpr int GuidSize = 16;

// The field type of a column: by its description's token, except that a binary column of the
// varbinary user type is a varbinary field.
host::TFieldType FieldTypeOf(const DBCOL& Info) {
    if (Info.Type == SQLBINARY && Info.UserType == 4)
        return host::ftVarBytes;
    return FieldTypeOf(Info.Type);
}

int DefinitionSize(host::TFieldType FieldType, const DBCOL& Info) {
    switch (FieldType) {
    case host::ftString: case host::ftBytes: case host::ftVarBytes: return Info.MaxLength;
    case host::ftFMTBcd: return Info.Scale;
    case host::ftGuid: return GuidTextLength;
    default: return 0;
    }
}

// The type the query keeps for a column: a binary column of the varbinary user type and a
// char column flagged variable-length are their variable kinds.
int StoredType(const DBCOL& Info) {
    if (Info.Type == SQLBINARY && Info.UserType == 4)
        return SQLVARBINARY;
    if (Info.Type == SQLCHAR && Info.VarLength)
        return SQLVARCHAR;
    return Info.Type;
}

std::int64_t PayloadSize(host::TFieldType FieldType, int Type, std::int64_t MaxLength) {
    if (FieldType == host::ftDateTime)
        return 8;
    if (Type == SQLIMAGE || Type == SQLTEXT)
        return BlobDescriptorSize;
    if (Type == SQLDECIMAL || Type == SQLNUMERIC)
        return std::max<std::int64_t>(MaxLength, NumericValueSize);
    if (Type == SQLDATE || Type == SQLTIME)
        return sizeof(DBDATETIMEALL);
    if (Type == SQLINT8)
        return 8;
    if (Type == SQLUNIQUE)
        return GuidSize;
    if (FieldType == host::ftVarBytes)
        return MaxLength + 2;
    return MaxLength;
}

// "id", "id_1", "id_2": a name taken before gets the first suffix that is still free.
std::string UniqueName(const host::TFieldDefs& Defs, const std::string& Name) {
    if (Defs.IndexOf(Name) < 0)
        return Name;
    for (int Suffix = 1;; ++Suffix)
        if (std::string Candidate = Name + "_" + std::to_string(Suffix); Defs.IndexOf(Candidate) < 0)
            return Candidate;
}

}  // namespace

// Only a name that (nearly) fills DBCOL's 30 bytes can have been cut (a cut never splits a
// UTF-8 character), so only then is the provider asked for the whole of it.
std::string TRowfeed::ColumnName(int Column, const DBCOL& Info) const {
    const std::string_view Cut = Info.Name;
    if (Cut.size() + 4 < sizeof Info.Name)
        return std::string(Cut);
    const char* Full = dbcolname(FProcess, Column);
    return Full && std::string_view(Full).starts_with(Cut) ? std::string(Full) : std::string(Cut);
}

void TRowfeed::DescribeColumn(int Column, DBCOL& Info) {
    std::memset(&Info, 0, sizeof Info);
    Info.SizeOfStruct = static_cast<DBINT>(sizeof(DBCOL));
    if (dbcolinfo(FProcess, CI_REGULAR, Column, 0, &Info) != SUCCEED)
        host::DatabaseErrorFmt("Column %d of the result could not be described", {Column}, this);
    Info.Name[sizeof Info.Name - 1] = '\0';
    if (Info.MaxLength < 0)
        host::DatabaseErrorFmt("Column %d of the result has an invalid length (%d)",
                               {Column, Info.MaxLength}, this);
}

void TRowfeed::InternalInitFieldDefs() {
    FieldDefs().Clear();
    FDataSize = 0;
    if (!FProcess)
        InternalExecSQL(qtQuery);
    if (dbcmdrow(FProcess) != SUCCEED)
        return;
    const int Columns = dbnumcols(FProcess);
    if (Columns > MaxResultColumns)
        host::DatabaseErrorFmt("The result has %d columns; a query holds at most %d",
                               {Columns, MaxResultColumns}, this);
    FFieldOffsets.assign(static_cast<std::size_t>(std::max(Columns, 0)), 0);
    FColumnNames.assign(FFieldOffsets.size(), std::string());
    std::int64_t DataSize = 0;
    for (int N = 1; N <= Columns; ++N) {
        FFieldOffsets[static_cast<std::size_t>(N - 1)] = static_cast<std::int32_t>(DataSize);
        DBCOL Info;
        DescribeColumn(N, Info);
        const int Type = Info.Type;
        const std::int64_t MaxLength = Info.MaxLength;
        std::string Name = ColumnName(N, Info);
        FColumnNames[static_cast<std::size_t>(N - 1)] = Name;
        if (Name.empty())
            Name = host::Format("Field%d", {N});
        const bool Required = Info.Null == 0 && Type != SQLIMAGE && Type != SQLTEXT;
        FColumnTypes[static_cast<std::size_t>(N)] = StoredType(Info);
        const host::TFieldType FieldType = FieldTypeOf(Info);
        DataSize += PayloadSize(FieldType, Type, MaxLength) + 2;
        if (DataSize > INT32_MAX / 2)
            host::DatabaseErrorFmt("The records of this result would exceed %d bytes",
                                   {INT32_MAX / 2}, this);
        host::TFieldDef& Def = FieldDefs().Add(UniqueName(FieldDefs(), Name), FieldType,
                                               DefinitionSize(FieldType, Info), Required, N);
        if (FieldType == host::ftFMTBcd)
            Def.SetPrecision(Info.Precision);
    }
    FDataSize = static_cast<int>(DataSize);
}

void TRowfeed::ComputeRecordLayout() {
    FCopyPlan.clear();
    FBlobCacheOfs = FDataSize + CalcFieldsSize();
    FBookmarkOfs = FBlobCacheOfs + 4 * BlobFieldCount();
    FRecBufSize = FBookmarkOfs + 6;
    FBuffers->ClearBuffers();
    FBuffers->SetRecordSize(FRecBufSize);
    FBuffers->SetBlobSlots(BlobSlots());
    SetBookmarkSize(4);
}

std::size_t TRowfeed::SlotPayload(int Column) const {
    const auto Index = static_cast<std::size_t>(Column - 1);
    const std::size_t End = Index + 1 < FFieldOffsets.size() ? static_cast<std::size_t>(FFieldOffsets[Index + 1])
                                                              : static_cast<std::size_t>(FDataSize);
    return End - static_cast<std::size_t>(FFieldOffsets[Index]) - 2;
}

int TRowfeed::FindBookmark(std::int32_t Number) const {
    const int Count = FBuffers->Count();
    if (Number >= 1 && Number <= Count && BookmarkOf(FBuffers->GetBuffer(Number)) == Number)
        return Number;
    for (int Position = Count; Position >= 1; --Position)
        if (BookmarkOf(FBuffers->GetBuffer(Position)) == Number)
            return Position;
    return 0;
}

TBlobSlots TRowfeed::BlobSlots() noexcept { return {FBlobCacheOfs, BlobFieldCount(), &FBlobStore}; }

// --- Record buffers --------------------------------------------------------------------------

host::TRecordBuffer TRowfeed::AllocRecordBuffer() {
    // Zero-filled: every BLOB value slot starts empty.
    return new std::byte[static_cast<std::size_t>(FRecBufSize)]();
}

void TRowfeed::FreeRecordBuffer(host::TRecordBuffer& Buffer) {
    if (!Buffer)
        return;
    BlobSlots().ReleaseValues(Buffer);
    delete[] Buffer;
    Buffer = nullptr;
}

TRowfeed::TScratchRecord::TScratchRecord(TRowfeed& Query)
    : FQuery(Query), FBuffer(Query.AllocRecordBuffer()) {}

TRowfeed::TScratchRecord::~TScratchRecord() { FQuery.FreeRecordBuffer(FBuffer); }

void TRowfeed::InternalInitRecord(host::TRecordBuffer Buffer) {
    std::memset(Buffer, 0, static_cast<std::size_t>(FDataSize));
}

void TRowfeed::ClearCalcFields(host::TRecordBuffer Buffer) {
    std::memset(Buffer + FDataSize, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TRowfeed::GetBookmarkData(host::TRecordBuffer Buffer, std::byte* Data) {
    std::memcpy(Data, Buffer + FBookmarkOfs, 4);
}

void TRowfeed::SetBookmarkData(host::TRecordBuffer Buffer, const std::byte* Data) {
    std::memcpy(Buffer + FBookmarkOfs, Data, 4);
}

host::TBookmarkFlag TRowfeed::GetBookmarkFlag(host::TRecordBuffer Buffer) {
    return static_cast<host::TBookmarkFlag>(Buffer[FBookmarkOfs + 5]);
}

void TRowfeed::SetBookmarkFlag(host::TRecordBuffer Buffer, host::TBookmarkFlag Value) {
    Buffer[FBookmarkOfs + 5] = static_cast<std::byte>(Value);
}

std::int32_t TRowfeed::BookmarkOf(const std::byte* Record) const {
    std::int32_t Number;
    std::memcpy(&Number, Record + FBookmarkOfs, sizeof Number);
    return Number;
}

}  // namespace rowfeed

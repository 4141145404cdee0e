// TRowfeed: reading rows into the cache and answering the framework's navigation from it.
//
// The result is read forward only; every row read stays in the cache until the dataset
// closes, so moving back never needs the server. Positions: FCurrentRec is -1 before any
// row was asked for, 0 before the first row, 1 .. count on a row, count + 1 past the last.
#include "components/Rowfeed.h"

#include "client/mvSQLConst.h"
#include "client/mvSQLdb.h"
#include "components/ServerErrors.h"
#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/Field.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/System.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace rowfeed {

using namespace mvSQLdb;

namespace {

// At most this many rows are read by one ReadAhead, and it reads nothing while this many are
// cached ahead of the current record.
constexpr int ReadAheadRows = 300;

constexpr double MSecsPerDayF = 86400000.0;

// The size of every value of a fixed-size type token; 0 for the others.
int FixedSize(int Type) {
    switch (Type) {
    case SQLINT1: case SQLBIT: return 1;
    case SQLINT2: return 2;
    case SQLINT4: case SQLFLT4: case SQLMONEY4: case SQLDATETIM4: return 4;
    case SQLFLT8: case SQLMONEY: case SQLDATETIME: case SQLINT8: return 8;
    case SQLDECIMAL: case SQLNUMERIC: return 19;
    default: return 0;
    }
}

}  // namespace

// --- GetRecord ----------------------------------------------------------------------------------

host::TGetResult TRowfeed::GetRecord(host::TRecordBuffer Buffer, host::TGetMode GetMode, bool DoCheck) {
    host::TGetResult Result = host::grOK;
    const int Count = FBuffers->Count();
    switch (GetMode) {
    case host::gmCurrent:
        if (FCurrentRec < 1 || FCurrentRec > Count)
            Result = host::grError;
        break;
    case host::gmNext:
        ++FCurrentRec;
        if (FCurrentRec != 0 && FCurrentRec <= Count)
            break;
        if (FAllFetched) {
            FCurrentRec = Count + 1;
            Result = host::grEOF;
        } else if (FetchRow(Buffer)) {
            FCurrentRec = FBuffers->Count();
        } else {
            if (FAllFetched && !KeepsProcessAtEnd())
                Disconnect();
            FCurrentRec = Count;
            Result = host::grEOF;
        }
        break;
    case host::gmPrior:
        if (FCurrentRec > 1)
            --FCurrentRec;
        else
            Result = host::grBOF;
        break;
    }
    if (Result == host::grOK) {
        CopyFromCache(Buffer, FCurrentRec);
        GetCalcFields(Buffer);
    } else if (Result == host::grError && DoCheck) {
        host::DatabaseError(host::SNoRecords, this);
    }
    return Result;
}

// The cached record, with copies of its BLOB values, marked as the current record.
void TRowfeed::CopyFromCache(host::TRecordBuffer Buffer, int Position) {
    BlobSlots().CopyRecord(Buffer, FBuffers->GetBuffer(Position), FRecBufSize);
    SetBookmarkFlag(Buffer, host::bfCurrent);
}

// Only a regular row or a compute row is a row. Any other answer of dbnextrow (FAIL, after
// a server error or a lost connection) ends the result with that error; taken as a row, it
// would add an empty record for every later move, for ever.
bool TRowfeed::FetchRow(host::TRecordBuffer Buffer) {
    const STATUS Row = dbnextrow(FProcess);
    if (Row == NO_MORE_ROWS) {
        FAllFetched = true;
        return false;
    }
    if (Row != REG_ROW && Row <= 0)
        EndFetchWithError();
    return AppendCurrentRow(Buffer);
}

// The rows read so far stay and the dataset reaches its end; the process is released (a
// dead one is closed) before the error, taken first, is raised.
void TRowfeed::EndFetchWithError() {
    FAllFetched = true;
    std::exception_ptr Error;
    try {
        if (dbdead(FProcess))
            throw EmvSQLError(-1, mvSQLConst::SConnectionLost);
        CheckRetCode(FAIL);
    } catch (...) {
        Error = std::current_exception();
    }
    FCurrentRec = std::min(FCurrentRec, FBuffers->Count());
    Disconnect();
    std::rethrow_exception(Error);
}

// --- The row copy -----------------------------------------------------------------------------

bool TRowfeed::AppendCurrentRow(host::TRecordBuffer Buffer) {
    if (FieldCount() == 0)
        return false;
    if (FCopyPlan.empty())
        BuildCopyPlan();
    ++FRowCount;
    for (const TColumnCopy& Copy : FCopyPlan)
        CopyColumn(Copy, Buffer + Copy.Offset);
    BlobSlots().ReleaseValues(Buffer);
    ++FLastBookmark;
    std::memcpy(Buffer + FBookmarkOfs, &FLastBookmark, sizeof FLastBookmark);
    FBuffers->AppendBuffer(Buffer);
    if (FUniDirectional)
        DropRowsBehind();
    return true;
}

// The fields' types, the slots and the column types do not change within a result, so each
// column's copy is chosen once, not for every value.
void TRowfeed::BuildCopyPlan() {
    using TKind = TColumnCopy::TKind;
    for (const host::TField* Field : Fields()) {
        const int N = Field->FieldNo();
        if (N < 1)
            continue;
        TColumnCopy Copy;
        Copy.Column = N;
        Copy.Offset = static_cast<std::size_t>(FFieldOffsets[static_cast<std::size_t>(N - 1)]);
        Copy.Payload = SlotPayload(N);
        Copy.ColumnType = FColumnTypes[static_cast<std::size_t>(N)];
        switch (Field->DataType()) {
        case host::ftBlob:
        case host::ftMemo: Copy.Kind = TKind::Blob; break;
        // Fixed-length values lose their padding at the end; blanks at the start are data.
        case host::ftString:
            Copy.Kind = Field->Required() && Copy.ColumnType == SQLCHAR ? TKind::TrimmedString : TKind::String;
            break;
        case host::ftDateTime: Copy.Kind = TKind::DateTime; break;
        case host::ftVarBytes: Copy.Kind = TKind::VarBytes; break;
        default: {
            // A value of a fixed-size type has that size, so it fills its slot: only the
            // others need their length asked and the rest of the slot cleared.
            const auto Fixed = static_cast<std::size_t>(FixedSize(Copy.ColumnType));
            Copy.Fixed = std::min(Fixed, Copy.Payload);
            Copy.Kind = Fixed > 0 && Fixed >= Copy.Payload ? TKind::Fixed : TKind::Sized;
            break;
        }
        }
        FCopyPlan.push_back(Copy);
    }
}

// One column of DB-Library's current row into its slot. Nothing larger than the value or
// the payload is copied, whichever is smaller.
void TRowfeed::CopyColumn(const TColumnCopy& Copy, host::TRecordBuffer Slot) {
    using TKind = TColumnCopy::TKind;
    const int Column = Copy.Column;
    if (Copy.Kind == TKind::Blob) {
        CopyBlobDescriptor(Column, Slot);
        return;
    }
    const BYTE* Data = dbdata(FProcess, Column);
    if (!Data) {
        Slot[0] = std::byte{0};
        return;
    }
    Slot[0] = std::byte{1};
    std::byte* Target = Slot + 1;
    switch (Copy.Kind) {
    case TKind::Fixed:
        std::memcpy(Target, Data, Copy.Fixed);
        break;
    case TKind::String:
    case TKind::TrimmedString: {
        std::size_t Count = std::min(ValueLength(Column), Copy.Payload);
        if (Copy.Kind == TKind::TrimmedString)
            while (Count > 0 && Data[Count - 1] <= ' ')
                --Count;
        std::memcpy(Target, Data, Count);
        Target[Count] = std::byte{0};
        break;
    }
    case TKind::DateTime:
        CopyDateTime(Column, Data, Target);
        break;
    case TKind::VarBytes: {
        const auto Count =
            static_cast<std::uint16_t>(std::min<std::size_t>({ValueLength(Column), Copy.Payload - 2, 0xFFFF}));
        std::memcpy(Target, &Count, 2);
        std::memcpy(Target + 2, Data, Count);
        break;
    }
    default: {
        const std::size_t Count = std::min(Copy.Fixed > 0 ? Copy.Fixed : ValueLength(Column), Copy.Payload);
        std::memcpy(Target, Data, Count);
        if (Count < Copy.Payload)
            std::memset(Target + Count, 0, Copy.Payload - Count);
        break;
    }
    }
}

void TRowfeed::CopyBlobDescriptor(int Column, host::TRecordBuffer Slot) {
    std::byte Descriptor[32] = {};
    const BYTE* Pointer = dbtxptr(FProcess, Column);
    DBINT Length = 0;
    if (Pointer) {
        std::memcpy(Descriptor, Pointer, 16);
        if (const BYTE* Stamp = dbtxtimestamp(FProcess, Column))
            std::memcpy(Descriptor + 16, Stamp, 8);
        Length = dbdatlen(FProcess, Column);
        const std::int32_t OnServer = -1;
        std::memcpy(Descriptor + 24, &Length, 4);
        std::memcpy(Descriptor + 28, &OnServer, 4);
    }
    Slot[0] = std::byte{Pointer && Length > 0 ? std::uint8_t{1} : std::uint8_t{0}};
    std::memcpy(Slot + 1, Descriptor, sizeof Descriptor);
}

std::size_t TRowfeed::ValueLength(int Column) const {
    return static_cast<std::size_t>(std::max<DBINT>(dbdatlen(FProcess, Column), 0));
}

// A date-time in the framework's buffer form: milliseconds since the start of 1 January of
// year 1, that day counted as day 1. Built from the parts as integers, so it is exact. A
// value of another date type is converted to a datetime first, except a datetime2, whose
// 100-nanosecond ticks and years from 1 on a datetime could not hold: it is taken to the
// millisecond from its own parts.
void TRowfeed::CopyDateTime(int Column, const BYTE* Data, host::TRecordBuffer Payload) {
    DBDATETIME Value{};
    const int ColumnType = FColumnTypes[static_cast<std::size_t>(Column)];
    if (ColumnType == SQLDATETIME2) {
        DBDATETIMEALL Wide;
        std::memcpy(&Wide, Data, sizeof Wide);
        constexpr std::int64_t DaysBefore1900 = 693596;
        const double MSecs = static_cast<double>((Wide.Date + DaysBefore1900) * 86400000LL +
                                                 static_cast<std::int64_t>(Wide.Time / 10000));
        std::memcpy(Payload, &MSecs, sizeof MSecs);
        return;
    }
    if (ColumnType == SQLDATETIME)
        std::memcpy(&Value, Data, sizeof Value);
    else
        dbconvert(FProcess, ColumnType, Data, static_cast<DBINT>(ValueLength(Column)), SQLDATETIME,
                  reinterpret_cast<BYTE*>(&Value), sizeof Value);
    const double MSecs = DateTimeMSecs(Value);
    std::memcpy(Payload, &MSecs, sizeof MSecs);
}

// What splitting the value into its parts and encoding them gives, computed straight from
// the days since 1900 and the 1/300-second ticks (milliseconds rounded to the nearest, as
// the parts carry them). A value outside years 1 to 9999 or a day gives the date-time 0.
double TRowfeed::DateTimeMSecs(const DBDATETIME& Value) {
    constexpr std::int64_t Day1900 = host::DateDelta + 2;  // 1 January 1900
    constexpr std::int64_t LastDay = 3652059;              // 31 December 9999
    const std::int64_t Day = Day1900 + Value.Days;
    const std::int64_t Ticks = std::max<std::int64_t>(Value.Time, 0);
    if (Day < 1 || Day > LastDay || Ticks >= 300LL * 86400)
        return static_cast<double>(host::DateDelta) * MSecsPerDayF;
    // Whole seconds' 300 ticks are 1000 ms exactly, so one rounding of ticks x 10/3 gives
    // what the parts give.
    const std::int64_t Ms = (Ticks * 10 + 1) / 3;
    return static_cast<double>(Day * 86400000LL + Ms);
}

// --- Read-ahead ---------------------------------------------------------------------------------

// Bounded by time (MaxTimeSlice) and rows (301); the wait for the server's reply counts
// against the same time, so a call never blocks the caller for long.
int TRowfeed::ReadAhead() {
    if (!Active() || !FProcess || FAllFetched)
        return 0;
    if (FCacheMaxRecords == 0 && FRowCount - FCurrentRec > ReadAheadRows)
        return 0;
    int Count = 0;
    {
        TScratchRecord Scratch(*this);
        const std::uint32_t Start = host::GetTickCount();
        const auto Elapsed = [Start] { return host::GetTickCount() - Start; };
        const auto Slice = static_cast<std::uint32_t>(std::max(FMaxTimeSlice, 0));
        for (;;) {
            bool Ready = dbdataready(FProcess);
            while (!Ready && Elapsed() <= Slice) {
                host::Sleep(1);
                Ready = dbdataready(FProcess);
            }
            if (!Ready)
                break;
            if (!FetchRow(Scratch.Get())) {
                if (FAllFetched) {
                    DropPendingResults();
                    FSQLServer->DropConnection(this, FProcess);
                }
                break;
            }
            ++Count;
            if (Elapsed() > Slice || Count > ReadAheadRows)
                break;
        }
    }
    if (!FAllFetched && FCacheMaxRecords > 0)
        FAllFetched = static_cast<std::uint32_t>(FRowCount) > FCacheMaxRecords;
    return Count;
}

// --- Ends and bookmarks -------------------------------------------------------------------------

void TRowfeed::InternalFirst() {
    CheckBidirectional(true);
    FCurrentRec = 0;
}

void TRowfeed::InternalLast() {
    CheckBidirectional(false);
    {
        TScratchRecord Scratch(*this);
        while (GetRecord(Scratch.Get(), host::gmNext, true) != host::grEOF) {
        }
    }
    FCurrentRec = FRowCount + 1;
}

// Bookmark numbers are handed out once each, so the first match is the only one. A cache
// in arrival order holds bookmark n at position n, which is tried first.
void TRowfeed::InternalGotoBookmark(const std::byte* Bookmark) {
    std::int32_t Number;
    std::memcpy(&Number, Bookmark, sizeof Number);
    const int Position = FindBookmark(Number);
    if (Position == 0)
        host::DatabaseError(mvSQLConst::SBookmarkNotFound, this);
    FCurrentRec = Position;
}

void TRowfeed::InternalSetToRecord(host::TRecordBuffer Buffer) { InternalGotoBookmark(Buffer + FBookmarkOfs); }

int TRowfeed::CompareBookmarks(const std::byte* Bookmark1, const std::byte* Bookmark2) {
    if (!Bookmark1 && !Bookmark2)
        return 0;
    if (!Bookmark1 || !Bookmark2)
        return 1;
    return std::memcmp(Bookmark1, Bookmark2, 4) == 0 ? 0 : 1;
}

// --- Record count and number ------------------------------------------------------------------

// Twice the cached rows while more remain on the server: an estimate that keeps scroll bars
// proportional.
int TRowfeed::GetRecordCount() { return FAllFetched ? FBuffers->Count() : 2 * FBuffers->Count(); }

// An empty result has no record to number, also once the cursor went past its end.
int TRowfeed::GetRecNo() {
    UpdateCursorPos();
    if (FBuffers->Count() == 0)
        return 0;
    if (FCurrentRec == 0)
        return 1;
    return FCurrentRec + FDroppedRows;
}

// A move like any other: a pending edit is posted first, and the scroll events fire.
void TRowfeed::SetRecNo(int Value) {
    CheckBidirectional(false);
    CheckBrowseMode();
    if (Value < 1 || Value > FBuffers->Count())
        return;
    DoBeforeScroll();
    FCurrentRec = Value;
    Resync({});
    DoAfterScroll();
}

}  // namespace rowfeed

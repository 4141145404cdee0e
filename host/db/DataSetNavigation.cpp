// The ring of record buffers and the navigation over it.
//
// Records in view occupy buffers 0 .. FRecordCount - 1 in order; the next buffer is the
// target of every fetch. Moving the active record inside the window needs no fetch; moving
// past either edge fetches one record into the free buffer and rotates the ring, so that a
// scroll costs one GetRecord whatever the window's size. Data links are told how far the
// buffers moved (deDataSetScroll) or that the window was rebuilt (deDataSetChange).
#include "host/db/DataSet.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/DataLink.h"
#include "host/db/DataSource.h"

#include <algorithm>

namespace host {

namespace {
// Keeps a sliding window of records over the descendant's cursor and moves the active record
// through it. FActiveRecord is the row the dataset is on, FCurrentRecord the row the cursor was
// last placed on, and SetCurrentRecord brings the cursor to a row before a fetch continues from
// it. First, Last and Resync restart the window and refill it through GetNextRecord and
// GetPriorRecord, while MoveBy reuses the rows already there. The buffer list is one longer than
// FBufferCount, so a fetch has somewhere to land even when the window is full.
constexpr int MaxBufferCount = 1024;
}

TRecordBuffer TDataSet::ActiveBuffer() const {
    return FBuffers.empty() ? nullptr : FBuffers[static_cast<std::size_t>(FActiveRecord)];
}

// --- The ring ----------------------------------------------------------------------------

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen())
        return;
    int Wanted = 1;
    for (TDataSource* Source : FDataSources)
        for (TDataLink* Link : Source->FDataLinks)
            Wanted = std::max(Wanted, Link->FBufferCount);
    SetBufferCount(Wanted);
}

void TDataSet::SetBufListSize(int Value) {
    auto Wanted = static_cast<std::size_t>(Value);
    // Reserving first means push_back cannot fail for want of room and lose a buffer just
    // allocated.
    FBuffers.reserve(Wanted);
    while (FBuffers.size() < Wanted)
        FBuffers.push_back(AllocRecordBuffer());
    while (FBuffers.size() > Wanted) {
        FreeRecordBuffer(FBuffers.back());
        FBuffers.pop_back();
    }
}

// Shrinking keeps the active record. With 5 records, row 4 active and a new size of 3, Drop is 2:
// two rows rotate to the back, the active index becomes 2 and 3 records remain. With row 1 active
// nothing is dropped in front, and the surplus falls off the end.
void TDataSet::SetBufferCount(int Value) {
    Value = std::clamp(Value, 1, MaxBufferCount);
    if (Value == FBufferCount)
        return;
    if (FRecordCount > Value) {
        // Keep the active record in view: drop records before it first, then after it.
        int Drop = std::max(0, FActiveRecord - (Value - 1));
        for (int I = 0; I < Drop; ++I)
            MoveBuffer(0, static_cast<int>(FBuffers.size()) - 1);
        FActiveRecord -= Drop;
        FRecordCount = std::min(FRecordCount - Drop, Value);
        AdjustLinksFirstRecord(-Drop);
        CursorPosChanged();
    }
    // One buffer more than the window holds, as the target of the next fetch. The rows dropped
    // above were rotated to the back, so those are the buffers freed here.
    SetBufListSize(Value + 1);
    bool Grew = Value > FBufferCount;
    FBufferCount = Value;
    // More room: fill it after the records in view, then before them. (At an open this
    // reads the first records.) An insert keeps its window until it is posted.
    if (Grew && FState != dsInsert) {
        GetNextRecords();
        // Records fetched in front push the existing ones to higher indexes, so the links' first
        // record moves by the same number.
        AdjustLinksFirstRecord(GetPriorRecords());
    }
}

void TDataSet::AdjustLinksFirstRecord(int Delta) {
    if (Delta == 0)
        return;
    for (TDataSource* Source : FDataSources)
        for (TDataLink* Link : Source->FDataLinks)
            if (Link->Active())
                Link->MoveFirstRecord(Delta);
}

// BOF and EOF both true stand for an empty dataset, and this is how they remain if no record is
// then fetched. An FCurrentRecord of -1 matches no row, so the next SetCurrentRecord really moves
// the cursor.
void TDataSet::ClearBuffers() noexcept {
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

void TDataSet::ActivateBuffers() noexcept {
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = false;
    FEOF = false;
}

// Rotates pointers without copying records. On A B C D, MoveBuffer(0, 3) gives B C D A and
// MoveBuffer(3, 0) gives D A B C.
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) noexcept {
    auto Begin = FBuffers.begin();
    if (CurIndex < NewIndex)
        std::rotate(Begin + CurIndex, Begin + CurIndex + 1, Begin + NewIndex + 1);
    else if (CurIndex > NewIndex)
        std::rotate(Begin + NewIndex, Begin + CurIndex, Begin + CurIndex + 1);
}

// Skips the move when the cursor is already on that row. A buffer flagged bfBOF or bfEOF has no
// record to go to, so the cursor goes to that end of the data instead.
void TDataSet::SetCurrentRecord(int Index) {
    if (FCurrentRecord == Index)
        return;
    TRecordBuffer Buffer = FBuffers[static_cast<std::size_t>(Index)];
    switch (GetBookmarkFlag(Buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(Buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
    if (FRecordCount > 0)
        SetCurrentRecord(FActiveRecord);
}

// Reads on from the last row in view. FActiveRecord is not adjusted: when the window is full the
// oldest row becomes the spare buffer, and the same index then names the following record.
bool TDataSet::GetNextRecord() {
    TGetMode Mode = gmNext;
    if (FRecordCount > 0) {
        SetCurrentRecord(FRecordCount - 1);
        // An insert whose record the cursor already stands on reads that record itself.
        if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            Mode = gmCurrent;
    }
    if (GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)], Mode, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (FRecordCount == 0)
        ActivateBuffers();
    else if (FRecordCount < FBufferCount)
        ++FRecordCount;
    else
        MoveBuffer(0, FRecordCount);
    FCurrentRecord = FRecordCount - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    if (FRecordCount > 0)
        SetCurrentRecord(0);
    if (GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (FRecordCount == 0) {
        ActivateBuffers();
    } else {
        // With room in the window the rows shift up by one, so FActiveRecord is raised to stay on
        // its record. In a full window the last row becomes the spare buffer and the unchanged
        // index names the record before.
        MoveBuffer(FRecordCount, 0);
        if (FRecordCount < FBufferCount) {
            ++FRecordCount;
            ++FActiveRecord;
        }
    }
    FCurrentRecord = 0;
    return true;
}

// Stops when the window is full, so filling never pushes a record out of view.
int TDataSet::GetNextRecords() {
    int Result = 0;
    while (FRecordCount < FBufferCount && GetNextRecord())
        ++Result;
    return Result;
}

int TDataSet::GetPriorRecords() {
    int Result = 0;
    while (FRecordCount < FBufferCount && GetPriorRecord())
        ++Result;
    return Result;
}

// --- Navigation --------------------------------------------------------------------------

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        FBOF = true;
        DataEvent(deDataSetChange);
        throw;
    }
    // Set again because ActivateBuffers cleared it when the first record arrived. FEOF stays false
    // even for a single record, until a move past it fails.
    FBOF = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        // Each record fetched in front raises FActiveRecord, so the last record stays active: in a
        // full window of three it ends at index 2.
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        FEOF = true;
        DataEvent(deDataSetChange);
        throw;
    }
    FEOF = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// Returns the signed number of records moved, which falls short of Distance when an edge is met.
// In a full window of three with row 1 active, MoveBy(3) steps once inside the window and fetches
// twice, so the result is 3 and the links are told of a scroll by -2.
int TDataSet::MoveBy(int Distance) {
    CheckBrowseMode();
    DoBeforeScroll();
    int Result = 0;
    if (!((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)))
        return Result;
    FBOF = false;
    FEOF = false;
    int OldRecordCount = FRecordCount;
    int ScrollCount = 0;
    // A changed record count means rows were added, not just shifted, so a scroll distance would
    // not describe it.
    auto Notify = [&] {
        if (FRecordCount != OldRecordCount)
            DataEvent(deDataSetChange);
        else
            DataEvent(deDataSetScroll, ScrollCount);
    };
    try {
        for (; Distance > 0; --Distance, ++Result) {
            if (FActiveRecord < FRecordCount - 1) {
                ++FActiveRecord;
                continue;
            }
            bool Grows = FRecordCount < FBufferCount;
            if (!GetNextRecord()) {
                FEOF = true;
                break;
            }
            // While the window grows, the new row must be made active explicitly; in a full window
            // the rotation has already put it under the active index.
            if (Grows)
                FActiveRecord = FRecordCount - 1;
            else
                --ScrollCount;   // every buffer index moved down by one
        }
        for (; Distance < 0; ++Distance, --Result) {
            if (FActiveRecord > 0) {
                --FActiveRecord;
                continue;
            }
            bool Grows = FRecordCount < FBufferCount;
            if (!GetPriorRecord()) {
                FBOF = true;
                break;
            }
            if (Grows)
                FActiveRecord = 0;
            else
                ++ScrollCount;
        }
    } catch (...) {
        Notify();
        throw;
    }
    Notify();
    DoAfterScroll();
    return Result;
}

// Rereads the window around the cursor's record. With rmExact that record must exist or an error
// is raised; otherwise the next and then the prior record may take its place, and if none can be
// read the window is left empty.
void TDataSet::Resync(TResyncMode Mode) {
    if (FBuffers.empty())
        DatabaseError(SDataSetClosed, this);
    TRecordBuffer Target = FBuffers[static_cast<std::size_t>(FRecordCount)];
    if (Mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(Target, gmCurrent, true) != grOK)
            DatabaseError(SRecordNotFound, this);
    } else if (GetRecord(Target, gmCurrent, false) != grOK &&
               GetRecord(Target, gmNext, false) != grOK &&
               GetRecord(Target, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // Read before ActivateBuffers resets FActiveRecord. It is the number of rows wanted above the
    // record: its old row, or with rmCenter the middle, 3 for a window of 7.
    int Before = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
    try {
        while (Before > 0 && GetPriorRecord())
            --Before;
        GetNextRecords();
        // Near the end of the data too few records follow, so the remaining room is filled from
        // above.
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    UpdateCursorPos();
    InternalRefresh();
    Resync({});
}

// --- Bookmarks ---------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
    bool Available = (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
                     FBookmarkSize > 0 && GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
    if (!Available)
        return {};
    std::vector<std::byte> Data(static_cast<std::size_t>(FBookmarkSize));
    GetBookmarkData(ActiveBuffer(), Data.data());
    return TBookmark(Data.data(), Data.size());
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
    // Tested before CheckBrowseMode, so a null bookmark does not post or cancel an edit in
    // progress.
    if (Bookmark.IsNull())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark.Data());
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

}  // namespace host

// Editing: the transitions between browsing, editing and inserting, each with its before
// and after events, the descendant's Internal... step run under the error event's
// fail / abort / retry decision, and the window rebuilt around the record afterwards.
#include "host/db/DataSet.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"

namespace host {

// Moves a dataset between browsing, editing and inserting, and hands the changes to the
// descendant's Internal... methods. Edit, Post and Delete run that step through CheckOperation,
// which puts the cursor on the active record before each attempt and, on a database error, lets
// the error event decide; without a handler the error is rethrown. A step that fails there leaves
// the state as it was. Insert and Append share one opening and one closing and differ in where the
// blank buffer goes. Post, Cancel and Delete end by having Resync reread the window from where the
// cursor stands.
void TDataSet::CheckOperation(const std::function<void()>& Operation,
                              const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            Operation();
            return;
        } catch (EDatabaseError& E) {
            TDataAction Action = daFail;
            if (ErrorEvent)
                ErrorEvent(*this, E, Action);
            if (Action == daFail)
                throw;
            if (Action == daAbort)
                Abort();
            // daRetry: the handler has mended what failed; run the operation again.
        }
    }
}

void TDataSet::FreeFieldBuffers() {
    for (TField* Field : FFields)
        Field->FreeBuffers();
}

void TDataSet::UpdateRecord() {
    if (!dsWriteModes.Contains(FState))
        DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord);
}

// UpdateRecord runs before FModified is tested, so a change made in answer to its event still
// counts. A modified record is posted and an untouched one cancelled, so leaving an unchanged
// insert stores nothing.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    switch (FState) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert)
        return;
    // With no record to edit, the call becomes an insert, and the insert events fire instead of
    // the edit events.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeEdit);
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Cleared after DoOnNewRecord, so values filled in there do not count as changes and
    // CheckBrowseMode can still cancel the record.
    FModified = false;
    DataEvent(deDataSetChange);
    Fire(AfterInsert);
    DoAfterScroll();
}

// With records A B C and B active, the order becomes A, new, B, C. In a window of three, C then
// lies in the spare buffer and FRecordCount stays 3.
TRecordBuffer TDataSet::InsertBufferAtCursor() {
    // Taken before the buffers move, because afterwards ActiveBuffer() is the blank one.
    TBookmark OldCurrent = GetBookmark();
    // The free buffer takes the active position; the records from there on move down,
    // the last one out of view when the window is full.
    MoveBuffer(FRecordCount, FActiveRecord);
    CursorPosChanged();
    TRecordBuffer Buffer = ActiveBuffer();
    InitRecord(Buffer);
    // The new record borrows the bookmark of the one it displaced, so SetCurrentRecord can find
    // its place. Without a bookmark it is marked bfBOF, which SetCurrentRecord answers with
    // InternalFirst.
    if (FRecordCount == 0 || OldCurrent.IsNull())
        SetBookmarkFlag(Buffer, bfBOF);
    else
        SetBookmarkData(Buffer, OldCurrent.Data());
    if (FRecordCount < FBufferCount)
        ++FRecordCount;
    return Buffer;
}

// Starts an empty window with the new record and fills in the records before it. In a window of
// five with enough records the new one ends at index 4. The rotation moves pointers, not contents,
// so the returned Buffer still names the new record.
TRecordBuffer TDataSet::AppendBufferAtEnd() {
    ClearBuffers();
    TRecordBuffer Buffer = FBuffers[0];
    InitRecord(Buffer);
    SetBookmarkFlag(Buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    GetPriorRecords();
    return Buffer;
}

void TDataSet::Insert() {
    BeginInsertAppend();
    InsertBufferAtCursor();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    AppendBufferAtEnd();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Post() {
    UpdateRecord();
    if (FState == dsSetKey) {
        SetState(dsBrowse);
        return;
    }
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    Fire(BeforePost);
    CheckOperation([this] { InternalPost(); }, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    Fire(AfterPost);
}

void TDataSet::Cancel() {
    if (FState == dsSetKey) {
        SetState(dsBrowse);
        return;
    }
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    Fire(BeforeCancel);
    // The cursor may stand on another row fetched for the window, so it is brought to the active
    // one before the descendant cancels.
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    Fire(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    // A record still being inserted has nothing stored to delete, so it is cancelled and no delete
    // events fire.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0)
        DatabaseError(SDataSetEmpty, this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    Fire(BeforeDelete);
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    Fire(AfterDelete);
    DoAfterScroll();
}

// Values go to fields by position: an empty Variant leaves its field alone and surplus values are
// ignored. The record goes straight to InternalAddRecord, so InternalPost and OnPostError take no
// part. On failure the dataset returns to browsing and the error is rethrown.
void TDataSet::InsertOrAppendRecord(const std::vector<Variant>& Values, bool Append) {
    BeginInsertAppend();
    TRecordBuffer Buffer = Append ? AppendBufferAtEnd() : InsertBufferAtCursor();
    InternalInsert();
    SetState(dsInsert);
    try {
        for (std::size_t I = 0; I < Values.size() && I < static_cast<std::size_t>(FieldCount()); ++I)
            if (!Values[I].IsEmpty())
                FFields[static_cast<int>(I)]->SetValue(Values[I]);
        Fire(BeforePost);
        UpdateCursorPos();
        InternalAddRecord(Buffer, Append);
    } catch (...) {
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    Fire(AfterPost);
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) { InsertOrAppendRecord(Values, false); }
void TDataSet::AppendRecord(const std::vector<Variant>& Values) { InsertOrAppendRecord(Values, true); }

}  // namespace host

// TDataSet: opening and closing, the state machine's primitives, temporary states and the
// notifications that reach data sources and data links.
#include "host/db/DataSet.h"

#include "host/db/Attached.h"
#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/DataLink.h"
#include "host/db/DataSource.h"

#include <algorithm>

namespace host {

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFields(this), FFieldDefs(this) {}

TDataSet::~TDataSet() {
    // Marks the component as being destroyed first, so that RemoveDataSource leaves the buffer
    // ring alone.
    Destroying();
    // The descendant has closed the cursor; its overrides are gone by now, so nothing here
    // may call them.
    FState = dsInactive;
    // Each SetDataSet(nullptr) must take its source out of FDataSources, or this loop would not
    // end.
    while (!FDataSources.empty())
        FDataSources.back()->SetDataSet(nullptr);
    FFields.Clear();
}

void TDataSet::Fire(const TDataSetNotifyEvent& Event) {
    if (Event)
        Event(*this);
}

// --- Opening and closing -----------------------------------------------------------------

void TDataSet::SetActive(bool Value) {
    if (IsLoading() || IsReading()) {
        FStreamedActive = Value;
        return;
    }
    // Must come before the comparison below, since waiting for an opening thread can change the
    // state.
    CheckActiveChange(Value);
    if (Active() == Value)
        return;
    if (Value) {
        Fire(BeforeOpen);
        try {
            OpenCursor();
        } catch (...) {
            // A failed open leaves nothing open behind it.
            SetState(dsInactive);
            CloseCursor();
            throw;
        }
        // Outside the try block: an exception from an AfterOpen or AfterScroll handler reaches the
        // caller with the dataset still open.
        OpenCursorComplete();
    } else {
        // Close events are left out during destruction, but the cursor is still released.
        if (!IsDestroying())
            Fire(BeforeClose);
        SetState(dsInactive);
        CloseCursor();
        if (!IsDestroying())
            Fire(AfterClose);
    }
}

void TDataSet::OpenCursor() { DoInternalOpen(); }

void TDataSet::DoInternalOpen() {
    // Taken before InternalOpen, which may create fields; afterwards the count could no longer
    // tell default fields from ones that existed earlier.
    FDefaultFields = FieldCount() == 0;
    InternalOpen();
    FInternalOpenComplete = true;
    FFieldDefs.SetUpdated(true);
    UpdateBufferCount();
    FBOF = true;
}

// The state changes first, so data links and the AfterOpen handler find the dataset open. An empty
// dataset gets no AfterScroll.
void TDataSet::OpenCursorComplete() {
    SetState(dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty())
        DoAfterScroll();
}

void TDataSet::CloseCursor() {
    // Links are told of the closing while the buffers still exist, so they stop using them before
    // they are freed.
    if (FState != dsInactive)
        SetState(dsInactive);
    CloseCursorSteps();
}

// Also runs after a failed or temporary open, so it sends no state event. FDefaultFields is
// cleared last, which lets InternalClose still see whether the fields came from the open.
void TDataSet::CloseCursorSteps() {
    FInternalOpenComplete = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    FBufferCount = 0;
    InternalClose();
    FDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
    // An open cursor is used as it is and left open. Otherwise whatever the descendant opened to
    // read the definitions is released again, on success and on failure alike.
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    try {
        InternalInitFieldDefs();
    } catch (...) {
        CloseCursorSteps();
        throw;
    }
    CloseCursorSteps();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    try {
        if (FStreamedActive)
            SetActive(true);
    } catch (...) {
        // In the designer a failed open goes to InternalHandleException, so the form still loads;
        // at run time the exception passes on.
        if (!IsDesigning())
            throw;
        InternalHandleException();
    }
}

void TDataSet::CheckActive() const {
    if (FState == dsInactive)
        DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (FState == dsInactive)
        return;
    // In the designer the dataset is closed on the caller's behalf instead of raising an error,
    // hence the const_cast.
    if (IsDesigning()) {
        const_cast<TDataSet*>(this)->Close();
        return;
    }
    DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
    if (!GetCanModify())
        DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::SetFiltered(bool Value) {
    if (Value == FFiltered)
        return;
    FFiltered = Value;
    // Going to the first record makes the new filter setting take effect on the records in view; a
    // closed dataset just keeps the flag for its next open.
    if (Active()) {
        CheckBrowseMode();
        First();
    }
}

// --- States ------------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState Value) {
    if (FState == Value)
        return;
    FState = Value;
    // Each real change of state starts unmodified, and the flag is cleared before the links hear
    // of it. SetTempState bypasses this, so a temporary state does not lose FModified.
    FModified = false;
    DataEvent(deUpdateState);
}

// Calls may nest; each needs its own RestoreState with the value returned here, in reverse order.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
    TDataSetState Result = FState;
    FState = Value;
    ++FTempStateCount;
    return Result;
}

void TDataSet::RestoreState(TDataSetState Value) {
    FState = Value;
    // Only the outermost restore reports. With two nested states the count goes from 2 to 1
    // silently, then from 1 to 0 with a single deDataSetChange, however many rebuilds there were.
    if (FTempStateCount > 0 && --FTempStateCount == 0 && FTempStatePending) {
        // The buffers were rebuilt while the temporary state kept the controls uninformed.
        FTempStatePending = false;
        DataEvent(deDataSetChange);
    }
}

// --- Notifications -----------------------------------------------------------------------

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
    switch (Event) {
    case deFieldChange: {
        auto* Field = reinterpret_cast<TField*>(Info);
        // Changes to calculated and lookup fields do not mark the record as modified.
        if (Field && Field->FieldKind() == fkData)
            FModified = true;
        // Done before Field->Change, so whatever reacts to the change follows the update of the
        // calculated fields.
        UpdateCalcFields();
        if (Field)
            Field->Change();
        break;
    }
    case dePropertyChange:
        FFieldDefs.SetUpdated(false);
        break;
    default:
        break;
    }
    if (FDisableCount == 0 && FTempStateCount == 0) {
        db_detail::ForEachAttached(FDataSources, [&](TDataSource* Source) { Source->DataEvent(Event, Info); });
        return;
    }
    bool Rebuilt = Event == deDataSetChange || Event == deDataSetScroll || Event == deLayoutChange;
    if (FDisableCount != 0) {
        // A close followed by a reopen leaves the state looking unchanged to EnableControls, so
        // the layout event is remembered here; the fields may be different ones. Other events are
        // dropped while controls are disabled.
        if (Event == deLayoutChange || (Event == deUpdateState && FState == dsInactive))
            FEnableEvent = deLayoutChange;
    } else if (Rebuilt) {
        FTempStatePending = true;
    }
}

void TDataSet::DisableControls() {
    // Only the outermost call records the state and resets the event to send; nested calls just
    // count.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0)
        return;
    if (--FDisableCount != 0)
        return;
    // The state goes out first, so links are up to date before the change event. From browse to
    // edit, they get deUpdateState and then FEnableEvent; if the dataset was opened or closed
    // meanwhile, deUpdateState alone.
    if (FDisableState != FState)
        DataEvent(deUpdateState);
    if (FDisableState != dsInactive && FState != dsInactive)
        DataEvent(FEnableEvent);
}

bool TDataSet::IsLinkedTo(TDataSource* DataSource) const {
    // The chain is short; the bound only guards against a cycle made behind our back.
    for (int Step = 0; DataSource && Step < 1000; ++Step) {
        // The dataset of the given source is tested first, then its master's, and so on until a
        // source or dataset is missing.
        TDataSet* DataSet = DataSource->DataSet();
        if (!DataSet)
            break;
        if (DataSet == this)
            return true;
        DataSource = DataSet->GetDataSource();
    }
    return false;
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
    FDataSources.push_back(DataSource);
    // The new source may bring links with a larger window than the ring now serves.
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
    auto It = std::find(FDataSources.begin(), FDataSources.end(), DataSource);
    if (It != FDataSources.end())
        FDataSources.erase(It);
    // Resizing the ring could call buffer overrides, which no longer exist once the base
    // destructor runs.
    if (!IsDestroying())
        UpdateBufferCount();
}

// --- Default behaviour of the overridable operations ---------------------------------------

void TDataSet::GetBookmarkData(TRecordBuffer, std::byte*) {}
void TDataSet::SetBookmarkData(TRecordBuffer, const std::byte*) {}
TBookmarkFlag TDataSet::GetBookmarkFlag(TRecordBuffer) { return bfCurrent; }
void TDataSet::SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}
void TDataSet::InternalInitRecord(TRecordBuffer) {}
void TDataSet::ClearCalcFields(TRecordBuffer) {}
void TDataSet::InternalPost() { CheckRequiredFields(); }
void TDataSet::InternalDelete() { DatabaseError(SDataSetReadOnly, this); }
void TDataSet::InternalAddRecord(TRecordBuffer, bool) { DatabaseError(SDataSetReadOnly, this); }
// By default no bookmark is valid and all compare as equal, so a descendant with real bookmarks
// must override both.
bool TDataSet::BookmarkValid(const std::byte*) { return false; }
int TDataSet::CompareBookmarks(const std::byte*, const std::byte*) { return 0; }

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
    // DatabaseErrorFmt does not return, so no stream has to be returned here.
    DatabaseErrorFmt(SNoBlobStream, {Name()}, this);
}

bool TDataSet::Locate(const std::string&, const Variant&, TLocateOptions) { return false; }

// The base searches nothing: Locate reports not found and Lookup gives Null.
Variant TDataSet::Lookup(const std::string&, const Variant&, const std::string&) { return Null(); }

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }
void TDataSet::DoBeforeScroll() { Fire(BeforeScroll); }
void TDataSet::DoAfterScroll() { Fire(AfterScroll); }

// --- Names for traces --------------------------------------------------------------------

const char* DataEventName(TDataEvent Event) noexcept {
    // Indexed by the event's ordinal without a range check, so the names must follow the order of
    // TDataEvent and grow with it.
    static const char* const Names[] = {
        "deFieldChange", "deRecordChange", "deDataSetChange", "deDataSetScroll",
        "deLayoutChange", "deUpdateRecord", "deUpdateState", "deCheckBrowseMode",
        "dePropertyChange", "deFieldListChange", "deFocusControl"};
    return Names[Event];
}

const char* DataSetStateName(TDataSetState State) noexcept {
    // Kept in the order of TDataSetState for the same reason; dsInactive is index 0 and dsOpening
    // index 10.
    static const char* const Names[] = {
        "dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey", "dsCalcFields",
        "dsFilter", "dsNewValue", "dsOldValue", "dsCurValue", "dsOpening"};
    return Names[State];
}

}  // namespace host

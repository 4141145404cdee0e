// TDataLink: a window of records over its data source's dataset.
#include "host/db/DataLink.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/DataSet.h"
#include "host/db/DataSource.h"

#include <algorithm>

namespace host {

// Clearing the fixed flag first matters: SetDataSource would otherwise throw out of the
// destructor. With FActive and FEditing already false, a state update during the detach finds
// nothing to switch off and sends no notification.
TDataLink::~TDataLink() {
    FActive = false;
    FEditing = false;
    FDataSourceFixed = false;
    SetDataSource(nullptr);
}

// Detaches from the old source before attaching to the new one. FDataSource is not assigned here;
// that is left to the two calls on the sources.
void TDataLink::SetDataSource(TDataSource* Value) {
    if (Value == FDataSource)
        return;
    if (FDataSourceFixed)
        DatabaseError(SDataSourceFixed, FDataSource);
    if (FDataSource)
        FDataSource->RemoveDataLink(this);
    if (Value)
        Value->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool Value) {
    if (Value == FReadOnly)
        return;
    FReadOnly = Value;
    UpdateState();
}

void TDataLink::UpdateState() {
    TDataSetState State = FDataSource ? FDataSource->State() : dsInactive;
    SetActive(State != dsInactive);
    // Only dsEdit, dsInsert and dsSetKey count as editing, and a read-only link stays out of
    // editing even then.
    SetEditing(dsEditModes.Contains(State) && !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
    if (Value == FActive)
        return;
    FActive = Value;
    // The window is fitted before ActiveChanged, so an override can already ask for ActiveRecord
    // and RecordCount.
    if (Value)
        UpdateRange();
    else
        FFirstRecord = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
    if (Value == FEditing)
        return;
    FEditing = Value;
    EditingChanged();
}

// Keeps the window inside the buffered records and the active record inside the window.
void TDataLink::UpdateRange() {
    TDataSet* DS = DataSet();
    if (!DS)
        return;
    // With 5 rows, 10 buffered records and active record 7, Min is 3 and Max is 5: a window
    // starting at 0 moves to 3, one starting at 9 moves back to 5.
    int Min = std::max(0, DS->FActiveRecord - FBufferCount + 1);
    int Max = std::min(std::max(0, DS->FRecordCount - FBufferCount), DS->FActiveRecord);
    // An active index equal to the record count makes Min larger than Max, for example 6 against
    // 5. std::clamp needs ordered bounds, so Min wins and the active record stays in the window.
    FFirstRecord = std::clamp(FFirstRecord, Min, std::max(Min, Max));
}

int TDataLink::ActiveRecord() const {
    TDataSet* DS = DataSet();
    return FActive && DS ? DS->FActiveRecord - FFirstRecord : 0;
}

void TDataLink::SetActiveRecord(int Value) {
    TDataSet* DS = DataSet();
    if (!FActive || !DS)
        return;
    int Index = Value + FFirstRecord;
    // Index 0 is accepted even when no record is buffered; other positions outside the buffered
    // records are ignored.
    if (Index >= 0 && Index < std::max(1, DS->FRecordCount))
        DS->FActiveRecord = Index;
}

void TDataLink::SetBufferCount(int Value) {
    Value = std::max(1, Value);
    if (Value == FBufferCount)
        return;
    FBufferCount = Value;
    // The window is fitted once for the new size before the dataset adjusts its ring, and again
    // afterwards because the buffered records may have changed.
    if (FActive)
        UpdateRange();
    if (TDataSet* DS = DataSet())
        DS->UpdateBufferCount();
    if (FActive)
        UpdateRange();
}

int TDataLink::RecordCount() const {
    TDataSet* DS = DataSet();
    if (!FActive || !DS)
        return 0;
    // With 10 buffered records and a 5-row window starting at 8, the result is 2.
    return std::clamp(DS->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
    if (FDataSource && !FReadOnly)
        FDataSource->Edit();
    // The answer is the flag kept by UpdateState, so it is false if the source did not enter an
    // edit mode.
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // The destructor resets the flag even when UpdateData throws; otherwise the link would go on
    // ignoring record changes.
    struct TUpdating {
        bool& Flag;
        explicit TUpdating(bool& F) : Flag(F) { Flag = true; }
        ~TUpdating() { Flag = false; }
    } Scope(FUpdating);
    UpdateData();
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
    // Handled before the FActive test because this event is what makes an inactive link active.
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive)
        return;
    switch (Event) {
    case deFieldChange:
    case deRecordChange:
        if (!FUpdating)
            RecordChanged(reinterpret_cast<TField*>(Info));
        break;
    case deDataSetScroll: {
        // Info is how far the buffers moved; the window first follows its records, then
        // the active record. Distance is how far the window moved through the records.
        int Shift = static_cast<int>(Info);
        int Kept = FFirstRecord + Shift;
        FFirstRecord = Kept;
        UpdateRange();
        // With 5 rows, a window start of 2, Info 0 and active record 7 of 10, the window start
        // becomes 3 and Distance is 1.
        DataSetScrolled(FFirstRecord - Kept);
        break;
    }
    case deDataSetChange:
        UpdateRange();
        DataSetChanged();
        break;
    case deLayoutChange:
        UpdateRange();
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField**>(Info));
        break;
    default:
        break;
    }
}

}  // namespace host

// TDataSource: passes its dataset's events to its data links and follows the dataset's state.
#include "host/db/DataSource.h"

#include "host/db/Attached.h"
#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/DataLink.h"
#include "host/db/DataSet.h"

#include <algorithm>

namespace host {

// Keeps FState in step with the attached dataset and relays events to the links. SetDataSet,
// SetEnabled and deUpdateState events end in UpdateState, whose result SetState announces to the
// links first and to OnStateChange second. Other events are dropped while FState is dsInactive;
// otherwise DataEvent again serves the links before the application's handlers.
TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    // Detaching an open dataset changes the state to dsInactive, so the handlers go first;
    // otherwise OnStateChange would run on a half-destroyed source.
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    SetDataSet(nullptr);
    while (!FDataLinks.empty())
        RemoveDataLink(FDataLinks.back());
}

void TDataSource::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet)
        return;
    // Tested before anything changes, so a refused dataset leaves the present attachment as it
    // was.
    if (Value && IsLinkedTo(Value))
        DatabaseError(SCircularDataLink, this);
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
    FDataSet = Value;
    if (Value)
        Value->AddDataSource(this);
    UpdateState();
}

bool TDataSource::IsLinkedTo(TDataSet* ADataSet) const {
    // The step limit ends the walk when the master chain loops without passing through this
    // source; the answer is then false.
    for (int Step = 0; ADataSet && Step < 1000; ++Step) {
        TDataSource* Source = ADataSet->GetDataSource();
        if (!Source)
            break;
        if (Source == this)
            return true;
        ADataSet = Source->DataSet();
    }
    return false;
}

void TDataSource::SetEnabled(bool Value) {
    FEnabled = Value;
    UpdateState();
}

void TDataSource::Edit() {
    if (FAutoEdit && FState == dsBrowse && FDataSet)
        FDataSet->Edit();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDataSet)
        SetDataSet(nullptr);
}

void TDataSource::UpdateState() {
    SetState(FEnabled && FDataSet ? FDataSet->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState Value) {
    if (Value == FState)
        return;
    FState = Value;
    NotifyDataLinks(deUpdateState, 0);
    if (OnStateChange)
        OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
    // Handled ahead of the inactive test: a source in dsInactive would otherwise miss its dataset
    // being opened.
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (FState == dsInactive)
        return;
    NotifyDataLinks(Event, Info);
    switch (Event) {
    case deFieldChange:
        if (OnDataChange)
            OnDataChange(*this, reinterpret_cast<TField*>(Info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(*this);
        break;
    default:
        break;
    }
}

void TDataSource::NotifyDataLinks(TDataEvent Event, std::intptr_t Info) {
    // A link's handler may detach links (a control destroyed).
    db_detail::ForEachAttached(FDataLinks, [&](TDataLink* Link) { Link->DataEvent(Event, Info); });
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
    FDataLinks.push_back(DataLink);
    DataLink->FDataSource = this;
    if (FDataSet)
        FDataSet->UpdateBufferCount();
    DataLink->UpdateState();
}

// A link that is not in the list still has its source cleared and its state updated.
void TDataSource::RemoveDataLink(TDataLink* DataLink) noexcept {
    auto It = std::find(FDataLinks.begin(), FDataLinks.end(), DataLink);
    if (It != FDataLinks.end())
        FDataLinks.erase(It);
    DataLink->FDataSource = nullptr;
    DataLink->UpdateState();
    if (FDataSet) {
        // An exception leaving this noexcept method would end the program.
        try {
            FDataSet->UpdateBufferCount();
        } catch (...) {
            // Shrinking the ring only frees buffers and cannot fail; nothing to report.
        }
    }
}

}  // namespace host

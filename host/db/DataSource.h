// TDataSource: the junction between one dataset and the data links (controls, detail
// datasets) that show it. It passes the dataset's events to every link, reports the
// dataset's state (inactive while disabled), and offers the change and state events to the
// application.
#pragma once

#include "host/classes/Component.h"
#include "host/db/DBTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace host {

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TDataSet* DataSet() const noexcept { return FDataSet; }
    // Raises SCircularDataLink when Value is this source's own dataset's master chain.
    void SetDataSet(TDataSet* Value);
    // The dataset's state while enabled and attached, else inactive.
    TDataSetState State() const noexcept { return FState; }
    bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool Value);
    // Controls may put the dataset into edit mode by themselves.
    bool AutoEdit() const noexcept { return FAutoEdit; }
    void SetAutoEdit(bool Value) noexcept { FAutoEdit = Value; }
    // Starts an edit when AutoEdit allows it and the dataset is browsing.
    void Edit();
    // True when ADataSet's master chain leads back to this source.
    bool IsLinkedTo(TDataSet* ADataSet) const;
    int DataLinkCount() const noexcept { return static_cast<int>(FDataLinks.size()); }

    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Field: the changed field, or null when the record as a whole changed.
    std::function<void(TDataSource& Sender, TField* Field)> OnDataChange;
    std::function<void(TDataSource& Sender)> OnStateChange;
    std::function<void(TDataSource& Sender)> OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;

    void DataEvent(TDataEvent Event, std::intptr_t Info);
    void UpdateState();
    void SetState(TDataSetState Value);
    void AddDataLink(TDataLink* DataLink);
    void RemoveDataLink(TDataLink* DataLink) noexcept;
    void NotifyDataLinks(TDataEvent Event, std::intptr_t Info);

    TDataSet* FDataSet = nullptr;                 // not owned
    std::vector<TDataLink*> FDataLinks;           // attached, not owned
    TDataSetState FState = dsInactive;
    bool FEnabled = true;
    bool FAutoEdit = true;
};

}  // namespace host

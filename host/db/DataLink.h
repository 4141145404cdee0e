// TDataLink: what a data-aware control or a detail dataset attaches to a data source to
// follow its dataset. A link sees a window of BufferCount records of the dataset's buffers;
// the dataset keeps as many buffers as the largest window asks for, and each link keeps its
// own window (FFirstRecord) around the active record. Descendants override the
// notifications they care about.
#pragma once

#include "host/db/DBTypes.h"

#include <cstdint>

namespace host {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const noexcept { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    // The data source's dataset; null without a source.
    TDataSet* DataSet() const;
    // True while the source is enabled and its dataset open.
    bool Active() const noexcept { return FActive; }
    // True while the dataset is in an edit mode and the link is not read-only.
    bool Editing() const noexcept { return FEditing; }
    bool ReadOnly() const noexcept { return FReadOnly; }
    void SetReadOnly(bool Value);
    // A fixed link refuses a change of its source (a detail dataset's own link, say).
    bool DataSourceFixed() const noexcept { return FDataSourceFixed; }
    void SetDataSourceFixed(bool Value) noexcept { FDataSourceFixed = Value; }

    // The active record's position in this link's window.
    int ActiveRecord() const;
    // Makes another record of the window the dataset's active one, to read its fields
    // (a grid painting its rows); no events are sent.
    void SetActiveRecord(int Value);
    int BufferCount() const noexcept { return FBufferCount; }
    void SetBufferCount(int Value);
    // Records in this link's window (at most BufferCount).
    int RecordCount() const;

    // Puts the dataset into edit mode through the source's AutoEdit; returns Editing.
    bool Edit();
    // Calls UpdateData, marking the link as the one updating so that it ignores the
    // record-change events its own writes cause.
    void UpdateRecord();

protected:
    friend class TDataSource;

    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int Distance) { (void)Distance; DataSetChanged(); }
    virtual void EditingChanged() {}
    // Field points at the field to focus; a link whose control shows it takes the focus and
    // sets it to null so that no other link does.
    virtual void FocusControl(TField** Field) { (void)Field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* Field) { (void)Field; }
    virtual void UpdateData() {}

    int FirstRecord() const noexcept { return FFirstRecord; }

private:
    void DataEvent(TDataEvent Event, std::intptr_t Info);
    void UpdateState();
    void SetActive(bool Value);
    void SetEditing(bool Value);
    void UpdateRange();
    void MoveFirstRecord(int Delta) noexcept { FFirstRecord += Delta; }
    friend class TDataSet;

    TDataSource* FDataSource = nullptr;
    int FFirstRecord = 0;
    int FBufferCount = 1;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
    bool FDataSourceFixed = false;
};

}  // namespace host

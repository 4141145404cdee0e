// TDataSet: the dataset framework's base class.
//
// A dataset is a cursor over records that a descendant supplies through the record-buffer
// protocol: it allocates record buffers of its own layout (AllocRecordBuffer), fills one with
// the record at, after or before its cursor (GetRecord), positions its cursor on a buffer's
// record (InternalSetToRecord), at either end (InternalFirst, InternalLast) or at a bookmark
// (InternalGotoBookmark), and reads and writes field values in a buffer (GetFieldData,
// SetFieldData). The framework does the rest: it keeps a ring of record buffers as large as
// the largest window any data link shows, scrolls that window, tracks Bof and Eof, runs the
// state machine of browsing, editing and inserting with its before and after events and the
// error events' retry, computes calculated and lookup fields into the calculation buffer,
// and tells its data sources (and through them every data link) what happened.
//
// Buffers: FBuffers holds BufferCount() + 1 buffers. The first FRecordCount of them hold
// the records in view, in order; FActiveRecord indexes the current one; the buffer at
// FRecordCount is free and serves as TempBuffer and as the target of each fetch.
// FCurrentRecord names the buffer whose record the descendant's cursor is on (-1: unknown).
#pragma once

#include "host/classes/Component.h"
#include "host/db/DBTypes.h"
#include "host/db/Field.h"
#include "host/db/FieldDefs.h"
#include "host/variants/Variant.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TDataSource;
class TDataLink;
class TStream;

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet& DataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet& DataSet, bool& Accept)>;

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner);
    // A descendant closes the dataset in its own destructor (Destroying(); Close();), since
    // closing calls its overrides; this destructor then releases fields and data sources.
    ~TDataSet() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // --- Opening and closing -------------------------------------------------------------
    bool Active() const noexcept { return FState != dsInactive; }
    // While a stored form is read, only remembered and applied by Loaded.
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const noexcept { return FState; }
    // Releases the cursor (buffers, then InternalClose) without the close events; an open
    // dataset becomes inactive first. A connection closing under its datasets calls it.
    virtual void CloseCursor();
    void Loaded() override;

    // --- Navigation ----------------------------------------------------------------------
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves Distance records forward (negative: back) and returns how far it got.
    int MoveBy(int Distance);
    bool Bof() const noexcept { return FBOF; }
    bool Eof() const noexcept { return FEOF; }
    bool IsEmpty() const noexcept { return FActiveRecord >= FRecordCount; }
    // Re-reads the records in view around the cursor's record. rmExact: that record must
    // still exist; rmCenter: it is put in the middle of the window.
    virtual void Resync(TResyncMode Mode);
    void Refresh();
    // The current record's number and the number of records, as far as the descendant
    // knows them (-1 when it does not).
    int RecNo() { return GetRecNo(); }
    virtual void SetRecNo(int Value) { (void)Value; }
    int RecordCount() { return GetRecordCount(); }
    int RecordSize() { return GetRecordSize(); }

    // --- Bookmarks -----------------------------------------------------------------------
    // A null bookmark when there is no current record.
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& Bookmark);
    void FreeBookmark(TBookmark& Bookmark) const noexcept { Bookmark.Clear(); }
    virtual bool BookmarkValid(const std::byte* Bookmark);
    bool BookmarkValid(const TBookmark& Bookmark) { return BookmarkValid(Bookmark.Data()); }
    // -1, 0 or 1; null bookmarks are allowed.
    virtual int CompareBookmarks(const std::byte* Bookmark1, const std::byte* Bookmark2);
    int CompareBookmarks(const TBookmark& B1, const TBookmark& B2) {
        return CompareBookmarks(B1.Data(), B2.Data());
    }
    int BookmarkSize() const noexcept { return FBookmarkSize; }

    // --- Editing -------------------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Inserts or appends a record with Values for the first fields and posts it at once.
    void InsertRecord(const std::vector<Variant>& Values);
    void AppendRecord(const std::vector<Variant>& Values);
    // Posts or cancels a pending edit (posting only when something was changed).
    virtual void CheckBrowseMode();
    // Asks controls to write their pending values into the fields.
    void UpdateRecord();
    bool Modified() const noexcept { return FModified; }
    bool CanModify() const { return GetCanModify(); }

    // --- Temporary states ----------------------------------------------------------------
    // Enters State for an internal access (old values, a search, calculated fields) without
    // telling the data sources; returns the state to restore.
    TDataSetState SetTempState(TDataSetState Value);
    void RestoreState(TDataSetState Value);

    // --- Notifications -------------------------------------------------------------------
    virtual void DataEvent(TDataEvent Event, std::intptr_t Info = 0);
    // Suppresses notifications until the matching EnableControls, which then tells the
    // controls once what happened meanwhile.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const noexcept { return FDisableCount != 0; }
    // True when DataSource reaches this dataset through master links (a cycle if linked).
    bool IsLinkedTo(TDataSource* DataSource) const;
    // The master data source of a detail dataset; none by default.
    TDataSource* DataSource() const { return GetDataSource(); }
    virtual TDataSource* GetDataSource() const { return nullptr; }

    // --- Fields --------------------------------------------------------------------------
    TFields& Fields() noexcept { return FFields; }
    const TFields& Fields() const noexcept { return FFields; }
    int FieldCount() const noexcept { return FFields.Count(); }
    TFieldDefs& FieldDefs() noexcept { return FFieldDefs; }
    TField* FindField(std::string_view FieldName) const { return FFields.FindField(FieldName); }
    TField* FieldByName(std::string_view FieldName) const;
    // The fields named in a list separated by ';' (blanks around a name ignored), in order.
    void GetFieldList(std::vector<TField*>& List, std::string_view FieldNames) const;
    void GetFieldNames(std::vector<std::string>& List) const;
    // One field's value, or an array of values for several names.
    Variant GetFieldValue(std::string_view FieldNames) const;
    void SetFieldValue(std::string_view FieldNames, const Variant& Value);
    // True while the fields were created from the field definitions by the open.
    bool DefaultFields() const noexcept { return FDefaultFields; }
    int CalcFieldsSize() const noexcept { return FCalcFieldsSize; }
    int BlobFieldCount() const noexcept { return FBlobFieldCount; }
    void CreateFields();
    void DestroyFields();
    // Gives every field its column number, calculated-field offset or BLOB index (true),
    // or takes them back (false). Raises for a data field that has no definition.
    void BindFields(bool Binding);
    virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
    virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
    // The stream through which a BLOB field's value of the state's record is read or
    // written; the base raises SNoBlobStream.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
    virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues,
                        TLocateOptions Options);
    virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues,
                           const std::string& ResultFields);

    // --- Buffers, for descendants and data links ------------------------------------------
    TRecordBuffer ActiveBuffer() const;
    TRecordBuffer TempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[FRecordCount]; }
    TRecordBuffer CalcBuffer() const noexcept { return FCalcBuffer; }
    int BufferCount() const noexcept { return FBufferCount; }
    void UpdateCursorPos();
    void CursorPosChanged() noexcept { FCurrentRecord = -1; }

    // --- Published properties --------------------------------------------------------------
    bool AutoCalcFields() const noexcept { return FAutoCalcFields; }
    void SetAutoCalcFields(bool Value) noexcept { FAutoCalcFields = Value; }
    // The descendant applies the filter (OnFilterRecord) while it fetches records.
    bool Filtered() const noexcept { return FFiltered; }
    void SetFiltered(bool Value);

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
    TFilterRecordEvent OnFilterRecord;

protected:
    friend class TDataLink;
    friend class TDataSource;
    friend class TField;
    friend class TFieldDefs;

    // --- The record-buffer protocol ------------------------------------------------------
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
    // Size of the record's data part; the calculated-field area follows it.
    virtual int GetRecordSize() { return 0; }
    virtual void GetBookmarkData(TRecordBuffer Buffer, std::byte* Data);
    virtual void SetBookmarkData(TRecordBuffer Buffer, const std::byte* Data);
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer);
    virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value);
    virtual void InternalGotoBookmark(const std::byte* Bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalInitRecord(TRecordBuffer Buffer);
    virtual void InternalHandleException() {}
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    // The base checks that required fields have values.
    virtual void InternalPost();
    virtual void InternalCancel() {}
    virtual void InternalDelete();
    virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append);
    virtual void InternalRefresh() {}
    virtual void ClearCalcFields(TRecordBuffer Buffer);
    virtual bool GetCanModify() const { return true; }
    virtual int GetRecNo() { return -1; }
    virtual int GetRecordCount() { return -1; }

    // Default fields belong to the cursor, not to the form: a stored form leaves them out.
    std::vector<TComponent*> StoredChildren() const override;

    // Called by SetActive before it looks at the state: a descendant whose cursor may be
    // opening on another thread waits for that thread here.
    virtual void CheckActiveChange(bool Value) { (void)Value; }

    // --- Services for descendants ----------------------------------------------------------
    // Initialises a buffer for a new record: InternalInitRecord, cleared calculated fields,
    // flag bfInserted.
    void InitRecord(TRecordBuffer Buffer);
    // Computes the calculated and lookup fields of Buffer in the calculate-fields state; a
    // descendant calls it from GetRecord.
    void GetCalcFields(TRecordBuffer Buffer);
    virtual void CalculateFields(TRecordBuffer Buffer);
    virtual void DoOnNewRecord();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify() const;
    void CheckRequiredFields();
    void SetState(TDataSetState Value);
    void SetBookmarkSize(int Value) noexcept { FBookmarkSize = Value; }
    void SetModified(bool Value) noexcept { FModified = Value; }
    // Reads the field definitions: from the open cursor, or by opening it for the purpose.
    void InitFieldDefs();
    // The calculated-field slot of a buffer: a null byte, then the field's data, at
    // GetRecordSize() + the field's offset. A descendant with that layout (the usual one)
    // can answer calculated fields with these two.
    bool GetCalcFieldData(TRecordBuffer Buffer, TField* Field, void* Data);
    void SetCalcFieldData(TRecordBuffer Buffer, TField* Field, const void* Data);
    // The buffer at a position of the ring, for descendants that work on their window.
    TRecordBuffer Buffers(int Index) const { return FBuffers[Index]; }
    int ActiveRecord() const noexcept { return FActiveRecord; }
    int BufferedRecordCount() const noexcept { return FRecordCount; }
    int CurrentRecord() const noexcept { return FCurrentRecord; }

private:
    // Opening and closing.
    void OpenCursor();
    void OpenCursorComplete();
    void DoInternalOpen();
    void CloseCursorSteps();

    // The ring of buffers.
    void UpdateBufferCount();
    void SetBufferCount(int Value);
    void SetBufListSize(int Value);
    void FreeBuffers() noexcept;
    void ClearBuffers() noexcept;
    void ActivateBuffers() noexcept;
    void MoveBuffer(int CurIndex, int NewIndex) noexcept;
    void SetCurrentRecord(int Index);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void AdjustLinksFirstRecord(int Delta);

    // Editing.
    void BeginInsertAppend();
    // The buffer a new record is edited in: at the active position, or alone at the end.
    TRecordBuffer InsertBufferAtCursor();
    TRecordBuffer AppendBufferAtEnd();
    void EndInsertAppend();
    void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
    void FreeFieldBuffers();
    void UpdateCalcFields();
    void InsertOrAppendRecord(const std::vector<Variant>& Values, bool Append);

    void AddDataSource(TDataSource* DataSource);
    void RemoveDataSource(TDataSource* DataSource);
    void Fire(const TDataSetNotifyEvent& Event);

    TFields FFields;
    TFieldDefs FFieldDefs;
    std::vector<TDataSource*> FDataSources;   // attached, not owned
    std::vector<TRecordBuffer> FBuffers;
    int FBufferCount = 0;
    int FRecordCount = 0;
    int FActiveRecord = 0;
    int FCurrentRecord = -1;
    TRecordBuffer FCalcBuffer = nullptr;
    int FBookmarkSize = 0;
    int FCalcFieldsSize = 0;
    int FBlobFieldCount = 0;
    int FDisableCount = 0;
    int FTempStateCount = 0;
    TDataSetState FState = dsInactive;
    TDataSetState FDisableState = dsInactive;
    TDataEvent FEnableEvent = deDataSetChange;
    bool FBOF = true;
    bool FEOF = true;
    bool FModified = false;
    bool FDefaultFields = false;
    bool FStreamedActive = false;
    bool FInternalOpenComplete = false;
    bool FAutoCalcFields = true;
    bool FFiltered = false;
    bool FHasCalcFields = false;
    bool FTempStatePending = false;
};

// Holds the dataset in a temporary state for a scope: SetTempState on construction,
// RestoreState on every way out.
class TTempStateScope {
public:
    TTempStateScope(TDataSet& DataSet, TDataSetState State)
        : FDataSet(DataSet), FSaved(DataSet.SetTempState(State)) {}
    ~TTempStateScope() { FDataSet.RestoreState(FSaved); }
    TTempStateScope(const TTempStateScope&) = delete;
    TTempStateScope& operator=(const TTempStateScope&) = delete;

private:
    TDataSet& FDataSet;
    TDataSetState FSaved;
};

// The text of a data event, for traces and test output.
const char* DataEventName(TDataEvent Event) noexcept;
const char* DataSetStateName(TDataSetState State) noexcept;

}  // namespace host

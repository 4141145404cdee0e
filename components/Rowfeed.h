// TRowfeed: the query dataset. It holds an SQL text with :name parameters, runs it on a
// server process of its connection (TSQLServer), caches the rows of the result as they are
// read and offers them through the dataset framework: navigation, bookmarks, record numbers,
// field values of every server type, editing in the record buffers.
//
// The record layout (one for every buffer of the query, whether the framework's, the
// cache's or a scratch one):
//   data area        one slot per result column: a null indicator byte (1 = has a value),
//                    the payload in the column's own form, one spare byte (a full string's
//                    terminating zero)
//   calculated area  the framework's calculated and lookup fields
//   BLOB slots       4 bytes per BLOB field: a handle into the query's TmvBlobStore
//   bookmark         4-byte bookmark number, one unused byte, one bookmark-flag byte
// Every size and offset is 32-bit, so a record of any size is laid out without wrapping.
//
// The source files follow the ideas: RowfeedLifecycle (creation, properties, links, open
// and close), RowfeedExecute (sending the text and walking the results), RowfeedLayout
// (field definitions and the record buffer), RowfeedNavigation (fetching, the cache,
// bookmarks), RowfeedFieldData (reading and writing field values), RowfeedPosting (posted
// edits, inserts and deletes, and what the cache does with them), RowfeedUpdate (the
// statements generated from UpdateParams), RowfeedPrepare (the temporary procedure of a
// prepared query), RowfeedLocate (finding rows by key), RowfeedSort (sorting the cache;
// mvBuffersSort orders the records), RowfeedAsync with QryThread (opening and executing on
// a worker thread), RowfeedRecordsets (the later results of a batch); TRowfeedDataLink
// (RowfeedDataLink.h) follows the master.
#pragma once

#include "client/DBLib.h"
#include "components/Connection.h"
#include "components/Params.h"
#include "components/mvBuffers.h"
#include "components/mvFieldList.h"
#include "host/classes/Set.h"
#include "host/classes/Stream.h"
#include "host/classes/StringList.h"
#include "host/db/DataSet.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace host {
class TDataLink;
class TFiler;
}  // namespace host

namespace rowfeed {

class TBlobStream;
class TQryThread;
class TRowfeedDataLink;
class TSQLUpdate;
class TUpdateParams;

// The mode of one execution: an open, ExecSQL, or a statement that posts an edit.
enum TQueryType { qtQuery, qtExecSQL, qtSQLUpdate };

enum TOptionSet { ConvertBlankToNull, LocalEdit };
using TOption = host::TSet<TOptionSet>;

enum TmvAsyncOperation { mvOpen, mvExecSQL };
using TMsgNotifyEvent = std::function<void(host::TObject* Sender, const std::string& aMsg)>;

// Raised by Open when the statement ran but returned no result set (an UPDATE, a procedure
// that selects nothing): the dataset stays closed, and RowsAffected holds the statements'
// row count. Its own class, so that a caller running text it does not know can tell this
// answer from a failure.
class ENoResultSet : public host::EDatabaseError {
public:
    using host::EDatabaseError::EDatabaseError;
};

// Columns a result may have: the column types are kept in a table of this size.
inline constexpr int MaxResultColumns = 512;

class TRowfeed : public host::TDataSet, public TAttachedQuery {
public:
    explicit TRowfeed(host::TComponent* AOwner);
    ~TRowfeed() override;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // --- Published properties ---------------------------------------------------------------
    // Fetch every row (up to CacheMaxRecords) while opening, on the connection's base process.
    bool CacheAllRecords() const noexcept { return FCacheAllRecords; }
    void SetCacheAllRecords(bool Value) noexcept { FCacheAllRecords = Value; }
    // At most this many rows are fetched while opening; 0 = no limit.
    std::uint32_t CacheMaxRecords() const noexcept { return FCacheMaxRecords; }
    void SetCacheMaxRecords(std::uint32_t Value) noexcept { FCacheMaxRecords = Value; }
    // Rebuild Params when the SQL text changes.
    bool ParamCheck() const noexcept { return FParamCheck; }
    void SetParamCheck(bool Value) noexcept { FParamCheck = Value; }
    TParams* Params() const noexcept { return FParams.get(); }
    // Takes the values of equally named parameters of Value; adds and removes none.
    void SetParamsList(const TParams* Value);
    TParam* ParamByName(std::string_view Name) const;
    // Null once UpdateParams was set to null or an update object was given.
    TUpdateParams* UpdateParams() const noexcept { return FUpdateParams.get(); }
    void SetUpdateParams(const TUpdateParams* Value);
    TSQLUpdate* UpdateObject() const noexcept { return FUpdateObject; }
    void SetUpdateObject(TSQLUpdate* Value);
    // The master data source whose current record fills the parameters. A source through
    // which this query is reachable from itself raises SRecursiveDataLink and changes nothing.
    host::TDataSource* GetDataSource() const override;
    void SetDataSource(host::TDataSource* Value);
    // Closes and opens the query again for the master's current record; nothing while the
    // master is closed, being edited or entering a search key.
    void ReopenForMaster();
    // Milliseconds one ReadAhead burst may take.
    int MaxTimeSlice() const noexcept { return FMaxTimeSlice; }
    void SetMaxTimeSlice(int Value) noexcept { FMaxTimeSlice = Value; }
    TOption Options() const noexcept { return FOptions; }
    void SetOptions(TOption Value);
    // The table of every BLOB and memo field, for READTEXT; empty: worked out from the SQL
    // text and, when that names several tables, the server's catalogue.
    const std::string& BlobTableName() const noexcept { return FBlobTableName; }
    void SetBlobTableName(std::string Value) { FBlobTableName = std::move(Value); }
    // The connection.
    TSQLServer* DataBaseName() const noexcept { return FSQLServer; }
    void SetSQLServer(TSQLServer* Value);
    host::TStrings* SQL() const noexcept { return FSQL.get(); }
    void SetSQL(const host::TStrings* Value);

    host::TNotifyEvent OnThreadReady;
    TMsgNotifyEvent OnThreadMsg;
    host::TDataSetErrorEvent OnUpdateError, OnDuplicateKey;

    // --- Execution --------------------------------------------------------------------------
    // Runs the text without opening the dataset; RowsAffected then holds the sum of the
    // statements' row counts.
    void ExecSQL();
    // The one path by which the text goes to the server (open, ExecSQL, posted edits).
    void InternalExecSQL(TQueryType Mode);
    // Releases the query's process through its connection (and drops a prepared procedure).
    // An open dataset keeps the rows it has read; the rest of its result is given up.
    void Disconnect();
    int RowsAffected() const noexcept { return FRowsAffected; }
    // Reads a burst of rows into the cache, bounded by MaxTimeSlice and 301 rows; the number
    // read. For an application's idle or timer handler.
    int ReadAhead();

    // --- Forward-only reading (an addition to what the framework's datasets share) --------
    // With UniDirectional set, the cache keeps only the rows the framework's record buffers
    // may still ask for again, so a result of any size is read in bounded memory. The
    // dataset then moves forward only: First before any row was dropped, Next, and reading
    // the current record work; Prior finds the beginning, and Last, RecNo assignment and a
    // First after rows were dropped raise EDatabaseError ("Operation not allowed on a
    // unidirectional dataset"). RecNo keeps counting from the first row of the result;
    // RecordCount, Locate, Lookup and SortField see the cached rows only.
    bool UniDirectional() const noexcept { return FUniDirectional; }
    void SetUniDirectional(bool Value) noexcept { FUniDirectional = Value; }

    // --- Every result of a batch (an addition to what the framework's datasets share) -------
    // With MultipleRecordsets set before the open, a batch of several statements is read one
    // result after another: the end of a result's rows keeps the query's process, whose later
    // results are still pending on it, and NextRecordset moves the open dataset to the next
    // result that has columns, with fields of its own. A statement that fails before a result
    // does not stop the walk there: the open (or the move) succeeds on that result and
    // RecordsetError holds the failure; only a batch that fails with no result after the
    // failure raises it. Unset, the dataset reads its first result only, and releases its
    // process at the end of its rows.
    bool MultipleRecordsets() const noexcept { return FMultipleRecordsets; }
    void SetMultipleRecordsets(bool Value) noexcept { FMultipleRecordsets = Value; }
    // Drops the unread rows of the current result and opens the next result of the batch:
    // true when there was one, false (the dataset closed, the process given back) at the end
    // of the batch. Statements between the two that report a row count reach
    // OnStatementDone. Raises what the walk raises when no result follows a failure.
    bool NextRecordset();
    // The failure of statements before the current result (an EmvSQLError), null if none.
    const std::exception_ptr& RecordsetError() const noexcept { return FRecordsetError; }
    // Called on the thread that walks the results (the worker's for an asynchronous open)
    // for every statement that ends without a result set and with a row count, in the order
    // the server sent them; DDL and SET report none. For a tool that shows each count.
    std::function<void(TRowfeed& Sender, int RowCount)> OnStatementDone;

    // Writes the current record's change of one kind to the server through a statement
    // generated from UpdateParams; raises SUpdateFailed (or what OnUpdateError decides)
    // when the statement finds no row.
    void InternalUpdate(host::TUpdateKind UpdateKind);

    // The temporary procedure of a prepared query.
    bool Prepared() const noexcept { return FPrepared; }
    void SetPrepared(bool Value);
    void Prepare();
    void Unprepare();
    // One parameter's declaration in the procedure: "@", its name, a blank, its SQL type.
    static std::string ParamDeclaration(const TParam& Param);

    // Raises SFieldRequired for a required field given no value. Nothing here calls it;
    // descendants and applications may.
    virtual void VerifyField(host::TField* Field, const void* Buffer);

    // --- Field values and bookmarks (framework overrides) -------------------------------------
    // The value of the state's record in the field's buffer form. A BLOB field reads its
    // 32-byte descriptor; written, a BLOB field's Buffer is a std::string with the value.
    bool GetFieldData(host::TField* Field, void* Buffer) override;
    void SetFieldData(host::TField* Field, const void* Buffer) override;
    // A TBlobStream on the field, which must be a BLOB or memo field of this query.
    std::unique_ptr<host::TStream> CreateBlobStream(host::TField* Field, host::TBlobStreamMode Mode) override;
    // 0 when equal (or both null), 1 otherwise: equality only.
    int CompareBookmarks(const std::byte* Bookmark1, const std::byte* Bookmark2) override;
    using host::TDataSet::CompareBookmarks;
    void SetRecNo(int Value) override;
    // --- Searching and sorting the cached rows ------------------------------------------------
    // The first row, from the first cached one on, whose key fields (names separated by ';')
    // equal KeyValues (one value, or an array of one per key field), reading further rows
    // from the server while the search runs past the cache. Keys compare with the fields'
    // own values (AsFloat, AsInteger, ...); a NULL column matches only a Null key element.
    // Locate makes the row current and answers false, keeping the current record, when none
    // matches; Lookup answers the ResultFields of the row (one value or an array), or Null,
    // and leaves the cursor where it is.
    bool Locate(const std::string& KeyFields, const host::Variant& KeyValues,
                host::TLocateOptions Options) override;
    host::Variant Lookup(const std::string& KeyFields, const host::Variant& KeyValues,
                         const std::string& ResultFields) override;
    // Reorders a fully read (or fully cached) result by one field, named without regard to
    // case or surrounding blanks; NULLs come first ascending and last descending. The
    // current record stays current, at its new place; bookmarks stay valid. A name that
    // matches no field does nothing; a calculated or lookup field is refused.
    void SortField(const std::string& FieldName, TmvSortOrder SortOrder);

    // --- Working in the background --------------------------------------------------------------
    // Open or ExecSQL on a worker thread, on a server process of the query's own. The
    // application hears back on the main thread, from its waits or its CheckSynchronize:
    // OnThreadReady when the operation finished, OnThreadMsg ("EClass: message.") when it
    // failed. Until then the main thread leaves the query alone. Ignored while the query is
    // active or an operation runs; SAsyncOpenError with CacheAllRecords. The handlers may
    // use and close the query, but not destroy it.
    void AsyncOpen();
    void AsyncExec();
    // Cancels a running operation (the server stops the statement), waits for the worker
    // and closes the dataset.
    void AsyncClose();
    void DoThreadMsg(const std::string& Msg);
    void DoThreadReady();
    bool ThreadRunning() const noexcept { return FThreadRunning; }
    // The exception that ended the last asynchronous operation, null after a success: for
    // an application that wants the error itself (its class, number, severity) besides
    // OnThreadMsg's text. Read on the main thread once the operation is over.
    const std::exception_ptr& ThreadError() const noexcept { return FThreadError; }

    // --- The record layout, for the parts that read records through it -------------------------
    int ColumnType(int Column) const { return FColumnTypes.at(static_cast<std::size_t>(Column)); }
    // The name the server gave result column Column (1-based), before it was made unique
    // as a field name; "" for a column without one.
    const std::string& ResultColumnName(int Column) const { return FColumnNames.at(static_cast<std::size_t>(Column - 1)); }
    int FieldOffset(int Column) const { return FFieldOffsets.at(static_cast<std::size_t>(Column - 1)); }
    int DataSize() const noexcept { return FDataSize; }
    int BlobCacheOfs() const noexcept { return FBlobCacheOfs; }
    int BookmarkOfs() const noexcept { return FBookmarkOfs; }
    int RecBufSize() const noexcept { return FRecBufSize; }
    bool AllFetched() const noexcept { return FAllFetched; }
    bool CursorOpen() const noexcept { return FCursorOpen; }
    int CachedRecordCount() const noexcept { return FBuffers->Count(); }
    // The record cache itself, for tools that read cached records in place.
    const TmvBuffers& CachedRecords() const noexcept { return *FBuffers; }
    mvSQLdb::DBPROCESS* Process() const noexcept { return FProcess; }
    host::TStringList* BlobValues() const noexcept { return FBlobValues.get(); }
    const TmvBlobStore& BlobStore() const noexcept { return FBlobStore; }

    // --- Component overrides ------------------------------------------------------------------
    void Notification(host::TComponent* AComponent, host::TOperation Operation) override;
    void DefineProperties(host::TFiler& Filer) override;

    // --- What the connection asks of its queries ----------------------------------------------
    void CloseQueryCursor() override;
    void DetachFromServer() override;
    mvSQLdb::DBPROCESS* QueryProcess() const override { return FProcess; }
    bool QueryPrepared() const override { return FPrepared; }
    void QueryUnprepare() override { Unprepare(); }

protected:
    // --- The record-buffer protocol -----------------------------------------------------------
    host::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(host::TRecordBuffer& Buffer) override;
    host::TGetResult GetRecord(host::TRecordBuffer Buffer, host::TGetMode GetMode, bool DoCheck) override;
    int GetRecordSize() override { return FDataSize; }
    void GetBookmarkData(host::TRecordBuffer Buffer, std::byte* Data) override;
    void SetBookmarkData(host::TRecordBuffer Buffer, const std::byte* Data) override;
    host::TBookmarkFlag GetBookmarkFlag(host::TRecordBuffer Buffer) override;
    void SetBookmarkFlag(host::TRecordBuffer Buffer, host::TBookmarkFlag Value) override;
    void InternalGotoBookmark(const std::byte* Bookmark) override;
    void InternalSetToRecord(host::TRecordBuffer Buffer) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalInitRecord(host::TRecordBuffer Buffer) override;
    // A close waits for an operation running on the worker thread (and cancels it).
    void CheckActiveChange(bool Value) override;
    void InternalHandleException() override {}
    void InternalCancel() override {}
    // Posting, inserting and deleting. A change is written to the server first (not a posted
    // one with LocalEdit); the cache follows only once that succeeded.
    void InternalPost() override;
    void InternalAddRecord(host::TRecordBuffer Buffer, bool Append) override;
    void InternalDelete() override;
    // After OnNewRecord, every field with a default expression takes that text as it is.
    void DoOnNewRecord() override;
    void ClearCalcFields(host::TRecordBuffer Buffer) override;
    bool GetCanModify() const override;
    int GetRecNo() override;
    int GetRecordCount() override;

    // The record buffer of the dataset's current state; false (and null) when it has none.
    bool GetStateRecordBuffer(host::TRecordBuffer& Buffer);
    // The BLOB value slot of Field in Buffer. Writing stores only into the active buffer.
    const std::string& ReadBlobCache(const host::TField* Field, host::TRecordBuffer Buffer) const;
    void WriteBlobCache(const host::TField* Field, host::TRecordBuffer Buffer, std::string Value);
    // Takes the parameters' values from the master dataset's current record.
    void FillParamsFromMaster();

    // The record a search is testing (the filter state's buffer).
    host::TRecordBuffer FFilterBuffer = nullptr;

    // The search of Locate: with SyncCursor the found row becomes the cursor's record.
    bool LocateRecord(const std::string& KeyFields, const host::Variant& KeyValues,
                      host::TLocateOptions Options, bool SyncCursor);

private:
    friend class TBlobStream;
    friend class TQryThread;
    // The update object fills its statements from the record being posted and keeps the
    // posted BLOB values in it, through the record access of this class.
    friend class TSQLUpdate;

    // A zero-filled record buffer of the record size, released on every way out.
    class TScratchRecord {
    public:
        explicit TScratchRecord(TRowfeed& Query);
        ~TScratchRecord();
        TScratchRecord(const TScratchRecord&) = delete;
        TScratchRecord& operator=(const TScratchRecord&) = delete;
        host::TRecordBuffer Get() const noexcept { return FBuffer; }

    private:
        TRowfeed& FQuery;
        host::TRecordBuffer FBuffer;
    };

    class TKeyMatch;
    // The cache position of the first row matching the keys; 0 when none does.
    int SearchRecord(const std::string& KeyFields, const host::Variant& KeyValues,
                     host::TLocateOptions Options);
    // Writes Value in the framework's buffer form for Field into Buffer; false when no
    // value of the field can equal it (a key out of the field's range).
    bool KeyValueToBuffer(const host::Variant& Value, host::TField* Field, std::string& Buffer);
    bool RowMatches(const std::byte* Record, const std::vector<TKeyMatch>& Keys, host::TLocateOptions Options) const;
    // Reads the next row of the result into the cache; false at its end.
    bool FetchRowForSearch(host::TRecordBuffer Buffer);
    void StartAsync(TmvAsyncOperation Operation);
    // On the worker thread, after the batch was sent: polls for the server's reply, so that
    // an abort request cancels the statement between polls (false then); the connection's
    // ServerTimeout holds as it does for a blocking wait.
    bool AwaitReply();
    // Ends an asynchronous operation on the main thread: both flags cleared, the controls
    // told again.
    void FinishAsync();
    // The worker's completion step, on the main thread: Msg and Error when the operation
    // failed. A stop requested meanwhile ends the operation without a report.
    void ThreadDone(const std::string* Msg, std::exception_ptr Error);
    // Joins a worker that has finished with the query.
    void ReapWorker();
    bool OnWorkerThread() const noexcept;

    void SQLTextChanged();
    // Forward-only reading: the cached rows behind the buffers go; a move backwards that
    // needs them is refused.
    void DropRowsBehind();
    void CheckBidirectional(bool NeedsDroppedRows) const;
    // Base tables: table.column of a BLOB or memo field, as READTEXT addresses it.
    std::string GetFullFieldName(const std::string& FieldName);
    void BuildFieldList();
    void AskCatalogue(const TFromList& From);
    void ReadData(host::TStream& Stream);
    void WriteData(host::TStream& Stream) const;
    void WaitForThread();
    // Executing.
    void CheckExecutable() const;
    void TakeProcessFor(TQueryType Mode);
    void RunStatement(TQueryType Mode);
    void GiveBackSharedProcess();
    // Hands FProcess back to the connection. ForGood: closed even when the connection keeps
    // processes, because the query needs another one or is going away.
    void ReleaseProcess(bool ForGood);
    std::string TextToSend();
    bool SendText(const std::string& Text);
    void WalkResults();
    // Walks on from the answer R of a dbresults until a result with rows or the end;
    // Errors: the texts of statements that failed before.
    void WalkResultsFrom(mvSQLdb::RETCODE R, std::string Errors = {});
    void CheckFirstStatement(mvSQLdb::RETCODE R);
    // The process stays at the end of a result's rows: later results may follow on it.
    bool KeepsProcessAtEnd() const noexcept { return FMultipleRecordsets && FBatchPending; }
    // Drops what a batch left unread on the shared process, so that the next statement sent
    // there (by any query or the connection) is not refused.
    void DropPendingResults();
    void DoPrepare(bool Value);
    void CreateProcedure();
    // Sends the call of the procedure; false when an abort request cancelled it.
    bool ExecPrepared();
    void PassParam(const TParam& Param);
    // Layout and rows.
    void DescribeColumn(int Column, mvSQLdb::DBCOL& Info);
    std::string ColumnName(int Column, const mvSQLdb::DBCOL& Info) const;
    void ComputeRecordLayout();
    void FetchAhead();
    bool AppendCurrentRow(host::TRecordBuffer Buffer);
    // Reads the next row of the result into the cache: true for a row, false at the end.
    bool FetchRow(host::TRecordBuffer Buffer);
    [[noreturn]] void EndFetchWithError();
    // How one column of each row reaches its slot, decided once per result.
    struct TColumnCopy {
        enum class TKind : std::uint8_t { Blob, String, TrimmedString, DateTime, VarBytes, Fixed, Sized };
        int Column = 0;
        std::size_t Offset = 0, Payload = 0, Fixed = 0;
        int ColumnType = 0;
        TKind Kind = TKind::Sized;
    };
    void BuildCopyPlan();
    void CopyColumn(const TColumnCopy& Copy, host::TRecordBuffer Slot);
    void CopyBlobDescriptor(int Column, host::TRecordBuffer Slot);
    void CopyDateTime(int Column, const mvSQLdb::BYTE* Data, host::TRecordBuffer Payload);
    std::size_t ValueLength(int Column) const;
    static double DateTimeMSecs(const mvSQLdb::DBDATETIME& Value);
    void EndOfRows();
    // Posting.
    bool DeletesLocally() const noexcept;
    void CheckRequiredValues();
    void TrimStringFields();
    void ClearBlankStringFields();
    void AddToCache(host::TRecordBuffer Buffer, bool Append);
    void WriteToServer(host::TUpdateKind UpdateKind);
    // The table the generated statements write to: TableName, else the one table of the text.
    std::string UpdateTableName() const;
    // The generated statements, as lines; an empty list when there is nothing to send.
    std::unique_ptr<host::TStringList> BuildInsertSQL(const std::string& Table) const;
    std::unique_ptr<host::TStringList> BuildUpdateSQL(const std::string& Table) const;
    std::unique_ptr<host::TStringList> BuildDeleteSQL(const std::string& Table) const;
    std::unique_ptr<host::TStringList> BuildWhereClause() const;
    // A field of the query whose old and new values differ.
    bool FieldChanged(const std::string& Name) const;
    void ReportNoRowAffected();
    std::int32_t BookmarkOf(const std::byte* Record) const;
    // The cache position of a bookmark number; 0 when no cached record has it.
    int FindBookmark(std::int32_t Number) const;
    std::size_t SlotPayload(int Column) const;
    void CopyFromCache(host::TRecordBuffer Buffer, int Position);
    TBlobSlots BlobSlots() noexcept;
    // Field data.
    void ReadColumn(const host::TField& Field, int Column, const std::byte* Payload, void* Buffer) const;
    void WriteColumn(const host::TField& Field, int Column, std::byte* Payload, const void* Buffer);
    void WriteFloat(const host::TField& Field, int Type, std::byte* Payload, std::size_t Size, const void* Buffer);
    void WriteBlobValue(std::byte* Payload, const void* Buffer);

    // Published state.
    bool FCacheAllRecords = false;
    std::uint32_t FCacheMaxRecords = 0;
    bool FParamCheck = true;
    int FMaxTimeSlice = 50;
    TOption FOptions;
    std::string FBlobTableName;
    // Built on the first BLOB read of an SQL text; released when the text changes.
    std::unique_ptr<TmvFieldList> FFieldList;

    TSQLServer* FSQLServer = nullptr;               // not owned
    std::unique_ptr<host::TStringList> FSQL;
    mvSQLdb::DBPROCESS* FProcess = nullptr;
    // FProcess is the connection's shared base process.
    bool FSharedProcess = false;
    // The walk stopped at a result with rows: those rows, or later results of the batch,
    // may still be unread on FProcess.
    bool FBatchPending = false;
    std::unique_ptr<TParams> FParams;
    std::unique_ptr<TmvBuffers> FBuffers;
    std::unique_ptr<TUpdateParams> FUpdateParams;
    TSQLUpdate* FUpdateObject = nullptr;            // not owned
    std::unique_ptr<TRowfeedDataLink> FDataLink;
    int FRowsAffected = -1;
    bool FCursorOpen = false;
    bool FAllFetched = false;
    bool FMultipleRecordsets = false;
    bool FUniDirectional = false;
    // Rows of the current result that the forward-only cache has let go.
    int FDroppedRows = 0;
    // NextRecordset is closing the old result or opening the new one on the same process.
    bool FMovingToNextResult = false;
    std::exception_ptr FRecordsetError;
    // The text of the batch's first statement when it failed and the walk goes on after it.
    std::string FFirstStatementError;
    bool FPrepared = false;
    std::string FProcName;
    std::atomic<bool> FThreadRunning{false};
    std::atomic<bool> FAbortRequested{false};
    // The thread running the asynchronous operation, once it has started.
    std::atomic<std::thread::id> FWorkerThread{};
    // The operation disabled the controls (main thread only).
    bool FAsyncControlsDisabled = false;
    std::exception_ptr FThreadError;
    std::unique_ptr<TQryThread> FWorker;
    // The worker's completion step is running (main thread only): the worker waits for it,
    // so it can neither be waited for nor joined meanwhile.
    bool FCompleting = false;
    std::unique_ptr<host::TStringList> FBlobValues;
    TmvBlobStore FBlobStore;
    std::unique_ptr<std::vector<std::byte>> FData;

    // Record layout.
    std::array<std::int32_t, MaxResultColumns + 1> FColumnTypes{};
    std::vector<std::int32_t> FFieldOffsets;
    std::vector<TColumnCopy> FCopyPlan;  // empty until the first row of a layout
    std::vector<std::string> FColumnNames;
    int FDataSize = 0;
    int FBlobCacheOfs = 0;
    int FBookmarkOfs = 0;
    int FRecBufSize = 0;

    // Navigation.
    std::int32_t FCurrentRec = -1;
    std::int32_t FRowCount = 0;
    std::int32_t FLastBookmark = 0;
};

}  // namespace rowfeed

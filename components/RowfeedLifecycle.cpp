// TRowfeed: creation and destruction, published properties and the stored "Data" block, the
// links to its connection, update object and master data source, and the open and close.
#include "components/Rowfeed.h"

#include "client/mvSQLConst.h"
#include "components/ParamText.h"
#include "components/QryThread.h"
#include "components/RowfeedDataLink.h"
#include "components/SQLUpdate.h"
#include "components/ServerErrors.h"
#include "components/UpdateParams.h"
#include "host/classes/Filer.h"
#include "host/classes/Stream.h"
#include "host/classes/Thread.h"
#include "host/classes/TypInfo.h"
#include "host/db/DBError.h"
#include "host/db/DataSource.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/System.h"

namespace rowfeed {

namespace {

constexpr const char* SNoResultSet = "The statement returns no result set; run it with ExecSQL";

// KeepConnections switched off for as long as a process is released for good.
class TKeepConnectionsOff {
public:
    TKeepConnectionsOff(TSQLServer& Server, bool Active) : FServer(Server), FKeep(Server.KeepConnections()) {
        if (Active)
            FServer.SetKeepConnections(false);
    }
    ~TKeepConnectionsOff() { FServer.SetKeepConnections(FKeep); }
    TKeepConnectionsOff(const TKeepConnectionsOff&) = delete;
    TKeepConnectionsOff& operator=(const TKeepConnectionsOff&) = delete;

private:
    TSQLServer& FServer;
    bool FKeep;
};

}  // namespace

TRowfeed::TRowfeed(host::TComponent* AOwner)
    : host::TDataSet(AOwner),
      FSQL(std::make_unique<host::TStringList>()),
      FParams(std::make_unique<TParams>()),
      FBuffers(std::make_unique<TmvBuffers>()),
      FUpdateParams(std::make_unique<TUpdateParams>()),
      FDataLink(std::make_unique<TRowfeedDataLink>(*this)),
      FBlobValues(std::make_unique<host::TStringList>()) {
    FSQL->OnChange = [this](host::TObject*) { SQLTextChanged(); };
}

TRowfeed::~TRowfeed() {
    // The worker reads the component's state while it opens: it is stopped first.
    WaitForThread();
    Destroying();
    if (FProcess)
        Disconnect();
    if (FUpdateObject)
        FUpdateObject->SetDataSet(nullptr);
    // Closing runs this class's overrides, so it happens here and not in the base destructor.
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the cursor's state is released below regardless.
    }
    FBuffers->ClearBuffers();
    FDataLink.reset();
    FData.reset();
    if (FSQLServer)
        FSQLServer->RemoveQuery(this);
}

const host::TClassInfo& TRowfeed::StaticClassInfo() {
    static const host::TClassInfo Info =
        host::TClassBuilder<TRowfeed>("TRowfeed", &host::TDataSet::StaticClassInfo())
            .Boolean("CacheAllRecords", &TRowfeed::CacheAllRecords, &TRowfeed::SetCacheAllRecords)
            .NoDefault()
            .Integer("CacheMaxRecords", &TRowfeed::CacheMaxRecords, &TRowfeed::SetCacheMaxRecords)
            .NoDefault()
            .Boolean("ParamCheck", &TRowfeed::ParamCheck, &TRowfeed::SetParamCheck, true)
            .Persistent("Params", &TRowfeed::Params, &TRowfeed::SetParamsList)
            .Persistent("UpdateParams", &TRowfeed::UpdateParams, &TRowfeed::SetUpdateParams)
            .Stored([](const TRowfeed& Q) { return Q.UpdateParams() != nullptr; })
            .Component("UpdateObject", &TRowfeed::UpdateObject, &TRowfeed::SetUpdateObject)
            .Component("DataSource", &TRowfeed::GetDataSource, &TRowfeed::SetDataSource)
            .Integer("MaxTimeSlice", &TRowfeed::MaxTimeSlice, &TRowfeed::SetMaxTimeSlice, 50)
            .Set("Options", &TRowfeed::Options, &TRowfeed::SetOptions,
                 {"ConvertBlankToNull", "LocalEdit"})
            .NoDefault()
            .String("BlobTableName", &TRowfeed::BlobTableName, &TRowfeed::SetBlobTableName)
            .Component("DataBaseName", &TRowfeed::DataBaseName, &TRowfeed::SetSQLServer)
            .Strings("SQL", &TRowfeed::SQL, &TRowfeed::SetSQL)
            .Event("OnThreadReady")
            .Event("OnThreadMsg")
            .Event("OnUpdateError")
            .Event("OnDuplicateKey")
            .Build();
    return Info;
}

// --- Properties ------------------------------------------------------------------------------

void TRowfeed::SetParamsList(const TParams* Value) {
    if (Value)
        FParams->AssignValues(*Value);
}

TParam* TRowfeed::ParamByName(std::string_view Name) const { return &FParams->ParamByName(Name); }

void TRowfeed::SetSQL(const host::TStrings* Value) { FSQL->Assign(Value); }

void TRowfeed::SetUpdateParams(const TUpdateParams* Value) {
    if (!Value) {
        FUpdateParams.reset();
        return;
    }
    if (!IsLoading() && !IsReading())
        SetUpdateObject(nullptr);
    if (!FUpdateParams)
        FUpdateParams = std::make_unique<TUpdateParams>();
    FUpdateParams->Assign(Value);
}

// An update object and LocalEdit never coexist, and neither do an update object and
// update parameters (once loading is over).
void TRowfeed::SetUpdateObject(TSQLUpdate* Value) {
    if (Value == FUpdateObject)
        return;
    if (FUpdateObject)
        FUpdateObject->SetDataSet(nullptr);
    if (Value)
        FOptions.Exclude(LocalEdit);
    FUpdateObject = Value;
    if (!Value)
        return;
    Value->FreeNotification(this);
    Value->SetDataSet(this);
    if (!IsLoading() && !IsReading())
        SetUpdateParams(nullptr);
}

void TRowfeed::SetOptions(TOption Value) {
    FOptions = Value;
    if (FOptions.Contains(LocalEdit))
        SetUpdateObject(nullptr);
}

host::TDataSource* TRowfeed::GetDataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }

void TRowfeed::SetDataSource(host::TDataSource* Value) {
    if (Value && IsLinkedTo(Value))
        host::DatabaseError(mvSQLConst::SRecursiveDataLink, this);
    if (Value)
        Value->FreeNotification(this);
    FDataLink->SetDataSource(Value);
}

void TRowfeed::ReopenForMaster() {
    DisableControls();
    struct TEnableOnExit {
        TRowfeed& Query;
        ~TEnableOnExit() { Query.EnableControls(); }
    } Enable{*this};
    host::TDataSource* Source = GetDataSource();
    host::TDataSet* Master = Source ? Source->DataSet() : nullptr;
    // Entering edit mode tells the links that the whole record changed, but it is still the
    // same record: the detail's rows still belong to it.
    if (!Master || !Master->Active() || Master->State() == host::dsSetKey || Master->State() == host::dsEdit)
        return;
    Close();
    Open();
}

// A query that still holds a process of its previous connection (after ExecSQL with the
// dataset closed) hands it back to that connection before it joins the new one.
void TRowfeed::SetSQLServer(TSQLServer* Value) {
    if (Value == FSQLServer)
        return;
    if (FSQLServer) {
        Close();
        // Released for good: a process kept for this query (KeepConnections) belongs to
        // the connection the query is leaving.
        ReleaseProcess(true);
        FSQLServer->RemoveQuery(this);
        FSQLServer = nullptr;
    }
    if (Value) {
        FSQLServer = Value;
        Value->AddQuery(this);
    }
}

void TRowfeed::Notification(host::TComponent* AComponent, host::TOperation Operation) {
    host::TDataSet::Notification(AComponent, Operation);
    if (Operation != host::opRemove)
        return;
    // The update object is being destroyed: its own part is gone already, so it is only
    // forgotten, not unlinked.
    if (FUpdateObject && AComponent == FUpdateObject)
        FUpdateObject = nullptr;
    if (FDataLink && AComponent == FDataLink->DataSource())
        SetDataSource(nullptr);
}

// --- The SQL text ----------------------------------------------------------------------------

void TRowfeed::SQLTextChanged() {
    if (IsLoading() || IsReading())
        return;
    FData.reset();
    FFieldList.reset();
    Close();
    // The procedure holds the old text: kept, it would go on running that.
    if (FPrepared)
        Unprepare();
    if (FParamCheck || IsDesigning() || GetDataSource()) {
        try {
            FParams = ParamsForText(FSQL->Text(), *FParams);
        } catch (...) {
            // The list could not be rebuilt; the old one stays, as if the text had not been
            // scanned.
        }
        return;
    }
    DataEvent(host::dePropertyChange, 0);
}

// --- The stored "Data" block: carried through a load and a store unchanged -----------------

void TRowfeed::DefineProperties(host::TFiler& Filer) {
    host::TDataSet::DefineProperties(Filer);
    Filer.DefineBinaryProperty(
        "Data", [this](host::TStream& Stream) { ReadData(Stream); },
        [this](host::TStream& Stream) { WriteData(Stream); }, FData != nullptr);
}

void TRowfeed::ReadData(host::TStream& Stream) {
    auto Block = std::make_unique<std::vector<std::byte>>(static_cast<std::size_t>(Stream.Size()));
    if (!Block->empty())
        Stream.ReadBuffer(Block->data(), static_cast<std::int64_t>(Block->size()));
    FData = std::move(Block);
}

void TRowfeed::WriteData(host::TStream& Stream) const {
    if (FData && !FData->empty())
        Stream.WriteBuffer(FData->data(), static_cast<std::int64_t>(FData->size()));
}

// --- Open and close --------------------------------------------------------------------------

void TRowfeed::ExecSQL() { InternalExecSQL(qtExecSQL); }

void TRowfeed::InternalOpen() {
    FAllFetched = false;
    FDroppedRows = 0;
    // Moving to the next result of a batch, the walk has already stopped at it.
    if (!FMovingToNextResult) {
        FCursorOpen = false;
        InternalExecSQL(qtQuery);
    }
    // A cancelled asynchronous open leaves the dataset closed.
    if (FAbortRequested)
        host::Abort();
    // A dataset without a result would have no fields and no records to stand on.
    if (!FCursorOpen)
        throw ENoResultSet(Name().empty() ? SNoResultSet : Name() + ": " + SNoResultSet);
    InternalInitFieldDefs();
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    FLastBookmark = 0;
    FCurrentRec = -1;
    FRowCount = 0;
    ComputeRecordLayout();
    FBlobValues->Clear();
    FBlobValues->Add("");
    if (FCacheAllRecords)
        FetchAhead();
}

// Reads the rows while opening: all of them, or CacheMaxRecords, after which the rest of
// the result is dropped and the process released.
void TRowfeed::FetchAhead() {
    TScratchRecord Scratch(*this);
    std::uint32_t Count = 0;
    if (FCacheMaxRecords == 0) {
        while (GetRecord(Scratch.Get(), host::gmNext, true) != host::grEOF)
            if (FAbortRequested)
                host::Abort();
    } else {
        while (Count < FCacheMaxRecords) {
            if (GetRecord(Scratch.Get(), host::gmNext, true) == host::grEOF)
                break;
            ++Count;
        }
    }
    if (!FAllFetched && Count == FCacheMaxRecords) {
        mvSQLdb::dbcancel(FProcess);
        FBatchPending = false;
        Disconnect();
        FAllFetched = true;
    }
    if (FBuffers->Count() > 0)
        FCurrentRec = 0;
}

void TRowfeed::InternalClose() {
    WaitForThread();
    FCursorOpen = false;
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    std::vector<std::int32_t>().swap(FFieldOffsets);
    FLastBookmark = 0;
    FCurrentRec = -1;
    FAllFetched = false;
    FDroppedRows = 0;
    FBuffers->ClearBuffers();
    FBlobValues->Clear();
    FBlobStore.Clear();
    if (FProcess && !FMovingToNextResult)
        Disconnect();
}

void TRowfeed::Disconnect() { ReleaseProcess(IsDestroying()); }

void TRowfeed::ReleaseProcess(bool ForGood) {
    if (!FSQLServer)
        return;
    if (FPrepared)
        Unprepare();
    if (!FProcess)
        return;
    // The rows of the result that were not read yet go with the process: the fetch must end
    // here rather than ask a process the query no longer holds.
    if (FCursorOpen)
        FAllFetched = true;
    DropPendingResults();
    TKeepConnectionsOff Guard(*FSQLServer, ForGood);
    FSQLServer->DropConnection(this, FProcess);
}

// --- What the connection asks ----------------------------------------------------------------

void TRowfeed::CloseQueryCursor() {
    WaitForThread();
    if (Active())
        CloseCursor();
    if (FProcess)
        Disconnect();
}

void TRowfeed::DetachFromServer() { SetSQLServer(nullptr); }

}  // namespace rowfeed

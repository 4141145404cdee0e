// TRowfeed: sending the SQL text and walking the results of the batch until one has rows,
// which then stay pending on the query's process for the fetch.
#include "components/Rowfeed.h"

#include "client/mvSQLConst.h"
#include "client/mvSQLdb.h"
#include "components/ParamText.h"
#include "components/ServerErrors.h"
#include "host/db/DataSource.h"
#include "host/db/FieldDefs.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/Strings.h"
#include "host/sysutils/System.h"

#include <utility>

namespace rowfeed {

namespace {

bool IsBlobParam(const TParam& Param) {
    return Param.DataType() == host::ftBlob || Param.DataType() == host::ftMemo;
}

}  // namespace

void TRowfeed::CheckExecutable() const {
    if (!FSQLServer)
        RaiseDatabaseError(host::Format(mvSQLConst::SUndefinedSQLServer, {Name()}));
    if (host::Trim(FSQL->Text()).empty())
        RaiseDatabaseError(mvSQLConst::SNoStatement);
}

void TRowfeed::InternalExecSQL(TQueryType Mode) {
    CheckExecutable();
    TakeProcessFor(Mode);
    if (Mode == qtQuery) {
        RunStatement(Mode);
        return;
    }
    // A statement run for its effect is done with the shared process however it ends.
    try {
        RunStatement(Mode);
    } catch (...) {
        GiveBackSharedProcess();
        throw;
    }
    GiveBackSharedProcess();
}

// The process an execution runs on: the connection's current base process for statements
// and fully cached opens, so that they run in the transaction the user started; a process of
// the query's own for an ordinary open, whose rows stay pending while it is browsed. A
// process that is dead, that the connection has let go, or that is of the other kind is
// released for good first; a procedure prepared on a live one is made again on the new one.
void TRowfeed::TakeProcessFor(TQueryType Mode) {
    const bool UseBase = !FThreadRunning && (Mode != qtQuery || FCacheAllRecords);
    bool Reprepare = false;
    if (FProcess) {
        const bool Dead = mvSQLdb::dbdead(FProcess);
        const bool Fits = !Dead && UseBase == FSharedProcess &&
                          (!UseBase || FSQLServer->IsBaseProcess(FProcess));
        if (!Fits) {
            if (Dead) {
                // The temporary procedure died with the process.
                FPrepared = false;
                FProcName.clear();
            }
            Reprepare = FPrepared;
            ReleaseProcess(true);
        }
    }
    if (!FProcess) {
        FProcess = FSQLServer->GetConnection(this, UseBase);
        FSharedProcess = UseBase;
    }
    if (Reprepare)
        Prepare();
}

void TRowfeed::RunStatement(TQueryType Mode) {
    mvSQLdb::dbfreebuf(FProcess);
    FRowsAffected = -1;
    if (Mode == qtSQLUpdate)
        for (int I = 0; I < FParams->Count(); ++I)
            if (IsBlobParam((*FParams)[I])) {
                Prepare();
                break;
            }
    FBatchPending = false;
    const bool Answered = FPrepared ? ExecPrepared() : SendText(TextToSend());
    if (!Answered)
        return;
    WalkResults();
    // Rows of an executed statement are never fetched; left pending they would block the
    // process for every later statement.
    if (Mode != qtQuery && FBatchPending) {
        mvSQLdb::dbcancel(FProcess);
        FBatchPending = false;
    }
}

// Kept, the base process would follow the query past the end of a transaction (the
// connection lets it go) and a later open would browse on it, blocking every other statement
// of the connection. A prepared query keeps it: its temporary procedure lives there.
void TRowfeed::GiveBackSharedProcess() {
    if (FProcess && FSharedProcess && !FPrepared)
        ReleaseProcess(false);
}

std::string TRowfeed::TextToSend() {
    if (GetDataSource())
        FillParamsFromMaster();
    return SubstituteParams(*FParams, FSQL->Text());
}

// On the worker thread the reply is awaited by polling, so that an abort request can cancel
// the statement between polls; false when it was cancelled so.
bool TRowfeed::SendText(const std::string& Text) {
    CheckRetCode(mvSQLdb::dbcmd(FProcess, Text.c_str()));
    FFirstStatementError.clear();
    if (!FThreadRunning) {
        CheckFirstStatement(mvSQLdb::dbsqlexec(FProcess));
        return true;
    }
    CheckRetCode(mvSQLdb::dbsqlsend(FProcess));
    if (!AwaitReply())
        return false;
    CheckFirstStatement(mvSQLdb::dbsqlok(FProcess));
    return true;
}

// The reply's first statement failing fails the call that sent the batch. Reading every
// result, that is one failed statement among the others, and the walk goes on after it.
// A server that went away answers nothing at all: that failure says so rather than nothing.
void TRowfeed::CheckFirstStatement(mvSQLdb::RETCODE R) {
    if (R == mvSQLdb::FAIL && LastMsgNo() == 0 && mvSQLdb::dbdead(FProcess))
        throw EmvSQLError(-1, mvSQLConst::SConnectionLost);
    if (R == mvSQLdb::FAIL && FMultipleRecordsets && LastMsgNo() > 0 && !mvSQLdb::dbdead(FProcess)) {
        FFirstStatementError = '\r' + LastMsgText();
        return;
    }
    CheckRetCode(R);
}

// A later statement that fails does not stop the walk: every result is read, and one error
// at the end carries a line per failed statement. A statement without a row count (DDL, SET)
// adds nothing to the affected rows.
void TRowfeed::WalkResults() {
    FRecordsetError = nullptr;
    const mvSQLdb::RETCODE R = mvSQLdb::dbresults(FProcess);
    // Reading every result, a failing first statement is one failure among the others.
    if (R == mvSQLdb::FAIL && !FMultipleRecordsets) {
        Close();
        CheckRetCode(mvSQLdb::FAIL);
    }
    FRowsAffected = 0;
    WalkResultsFrom(R, std::exchange(FFirstStatementError, {}));
}

void TRowfeed::WalkResultsFrom(mvSQLdb::RETCODE R, std::string Errors) {
    FCursorOpen = false;
    while (R != mvSQLdb::NO_MORE_RESULTS) {
        // A process that died answers FAIL for ever, and a failure of the library itself (a
        // time-out) is no statement's: both end the walk at once.
        if (R == mvSQLdb::FAIL && mvSQLdb::dbdead(FProcess))
            throw EmvSQLError(-1, mvSQLConst::SConnectionLost);
        if (R == mvSQLdb::FAIL && FMultipleRecordsets && LastMsgNo() <= 0)
            CheckRetCode(R);
        const mvSQLdb::DBINT Count = mvSQLdb::dbcount(FProcess);
        if (Count > 0)
            FRowsAffected += Count;
        FCursorOpen = mvSQLdb::dbcmdrow(FProcess) == mvSQLdb::SUCCEED;
        if (FCursorOpen) {
            FBatchPending = true;
            break;
        }
        if (R == mvSQLdb::FAIL)
            Errors += '\r' + LastMsgText();
        else if (Count >= 0 && OnStatementDone)
            OnStatementDone(*this, Count);
        R = mvSQLdb::dbresults(FProcess);
    }
    if (Errors.empty())
        return;
    EmvSQLError Failure(LastMsgNo(), Errors, LastMsgSeverity(), LastMsgState());
    if (!FCursorOpen || !FMultipleRecordsets)
        throw Failure;
    FRecordsetError = std::make_exception_ptr(Failure);
}

void TRowfeed::DropPendingResults() {
    if (FProcess && FSharedProcess && FBatchPending)
        mvSQLdb::dbcancel(FProcess);
    FBatchPending = false;
}

// --- Parameters from the master dataset -------------------------------------------------------

void TRowfeed::FillParamsFromMaster() {
    host::TDataSource* Source = GetDataSource();
    host::TDataSet* Master = Source ? Source->DataSet() : nullptr;
    if (!Master)
        return;
    Master->FieldDefs().Update();
    for (int I = 0; I < FParams->Count(); ++I) {
        TParam& Param = (*FParams)[I];
        std::string FieldName = Param.Name();
        const bool WantOld = FieldName.size() >= 4 && host::SameText(FieldName.substr(0, 4), "OLD_");
        if (WantOld)
            FieldName.erase(0, 4);
        host::TField* Field = Master->FindField(FieldName);
        if (!Field)
            continue;
        Param.AssignFieldValue(Field, WantOld ? Field->OldValue() : Field->NewValue());
        Param.SetBound(false);
    }
}

}  // namespace rowfeed

// TRowfeed: opening and executing on a worker thread (TQryThread), and the main thread's
// side of it: starting, hearing back, asking to stop and waiting.
//
// While the worker runs, the two threads share only FThreadRunning and FAbortRequested
// (atomic). Every wait of the main thread for the worker runs the worker's hand-backs
// (CheckSynchronize) between its polls, so a worker blocked in Synchronize always finishes.
#include "components/QryThread.h"

#include "client/mvSQLConst.h"
#include "client/mvSQLdb.h"
#include "components/ServerErrors.h"
#include "host/classes/Thread.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/System.h"

namespace rowfeed {

namespace {

constexpr int WaitPollMs = 20;
constexpr int ReplyPollMs = 10;
// The client library's number for a server that did not answer in time.
constexpr int TimeoutErrorCode = 20003;
constexpr const char* SQueryTimedOut = "Query timed out: no answer from the server in %d s";

}  // namespace

void TRowfeed::AsyncOpen() { StartAsync(mvOpen); }

void TRowfeed::AsyncExec() { StartAsync(mvExecSQL); }

void TRowfeed::StartAsync(TmvAsyncOperation Operation) {
    // The flag first: while it is set the worker owns the dataset's state.
    if (FThreadRunning || Active())
        return;
    if (FCacheAllRecords)
        RaiseDatabaseError(mvSQLConst::SAsyncOpenError);
    ReapWorker();
    FAbortRequested = false;
    FThreadError = nullptr;
    FWorkerThread = std::thread::id();
    FThreadRunning = true;
    DisableControls();
    FAsyncControlsDisabled = true;
    try {
        FWorker = std::make_unique<TQryThread>(this, Operation);
    } catch (...) {
        FinishAsync();
        throw;
    }
}

void TRowfeed::AsyncClose() {
    WaitForThread();
    Close();
}

void TRowfeed::DoThreadMsg(const std::string& Msg) {
    if (OnThreadMsg)
        OnThreadMsg(this, Msg);
}

void TRowfeed::DoThreadReady() {
    struct TFinish {
        TRowfeed& Query;
        ~TFinish() { Query.FinishAsync(); }
    } Finish{*this};
    if (OnThreadReady)
        OnThreadReady(this);
}

void TRowfeed::ThreadDone(const std::string* Msg, std::exception_ptr Error) {
    struct TCompleting {
        TRowfeed& Query;
        explicit TCompleting(TRowfeed& Q) : Query(Q) { Query.FCompleting = true; }
        ~TCompleting() {
            Query.FCompleting = false;
            Query.FinishAsync();
        }
    } Completing(*this);
    if (FAbortRequested)
        return;
    if (!Msg) {
        DoThreadReady();
        return;
    }
    FThreadError = std::move(Error);
    DoThreadMsg(*Msg);
}

void TRowfeed::ReapWorker() {
    if (FWorker && !FCompleting)
        FWorker.reset();
}

void TRowfeed::FinishAsync() {
    FThreadRunning = false;
    FAbortRequested = false;
    if (FAsyncControlsDisabled) {
        FAsyncControlsDisabled = false;
        EnableControls();
    }
}

bool TRowfeed::OnWorkerThread() const noexcept { return FWorkerThread.load() == std::this_thread::get_id(); }

// The operation is asked to stop and waited for, and its thread joined. The worker's own
// calls (a failing open closes the dataset on the worker) never wait for themselves, and a
// close inside OnThreadReady or OnThreadMsg needs no wait: the worker is done with the query
// and waits for that handler to return.
void TRowfeed::WaitForThread() {
    if (OnWorkerThread() || FCompleting)
        return;
    if (FThreadRunning) {
        FAbortRequested = true;
        const bool Main = host::IsMainThread();
        while (FThreadRunning) {
            if (Main)
                host::CheckSynchronize(WaitPollMs);
            else
                host::Sleep(WaitPollMs);
        }
        FinishAsync();
    }
    ReapWorker();
}

bool TRowfeed::AwaitReply() {
    const std::uint32_t Started = host::GetTickCount();
    const int Timeout = FSQLServer->ServerTimeout();
    while (!mvSQLdb::dbdataready(FProcess)) {
        if (FAbortRequested) {
            // The worker clears FThreadRunning itself once it is done with the query.
            mvSQLdb::dbcancel(FProcess);
            return false;
        }
        if (Timeout > 0 && host::GetTickCount() - Started >= static_cast<std::uint32_t>(Timeout) * 1000) {
            mvSQLdb::dbcancel(FProcess);
            throw EmvSQLError(TimeoutErrorCode, host::Format(SQueryTimedOut, {Timeout}));
        }
        host::Sleep(ReplyPollMs);
    }
    return true;
}

void TRowfeed::CheckActiveChange(bool Value) {
    if (!Value)
        WaitForThread();
}

}  // namespace rowfeed

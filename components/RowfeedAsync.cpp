// TRowfeed: opening and executing on a worker thread (TQryThread), and the main thread's
// side of it: starting, hearing back, asking to stop and waiting.
//
// While the worker runs, the two threads share only FThreadRunning and FAbortRequested
// (atomic). Every wait of the main thread for the worker runs the worker's hand-backs
// (CheckSynchronize) between its polls, so a worker blocked in Synchronize always finishes.
#include "components/QryThread.h"

#include "client/mvSQLConst.h"
#include "components/ServerErrors.h"
#include "host/classes/Thread.h"
#include "host/sysutils/System.h"

namespace rowfeed {

namespace {

constexpr int WaitPollMs = 20;

}  // namespace

void TRowfeed::AsyncOpen() { StartAsync(mvOpen); }

void TRowfeed::AsyncExec() { StartAsync(mvExecSQL); }

void TRowfeed::StartAsync(TmvAsyncOperation Operation) {
    if (Active() || FThreadRunning)
        return;
    if (FCacheAllRecords)
        RaiseDatabaseError(mvSQLConst::SAsyncOpenError);
    FAbortRequested = false;
    FWorkerThread = std::thread::id();
    FThreadRunning = true;
    DisableControls();
    FAsyncControlsDisabled = true;
    try {
        new TQryThread(this, Operation);  // frees itself when it ends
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

void TRowfeed::FinishAsync() {
    FThreadRunning = false;
    FAbortRequested = false;
    if (FAsyncControlsDisabled) {
        FAsyncControlsDisabled = false;
        EnableControls();
    }
}

bool TRowfeed::OnWorkerThread() const noexcept { return FWorkerThread.load() == std::this_thread::get_id(); }

// The operation is asked to stop and waited for. The worker's own calls (a failing open
// closes the dataset on the worker) never wait for themselves.
void TRowfeed::WaitForThread() {
    if (!FThreadRunning || OnWorkerThread())
        return;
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

void TRowfeed::CheckActiveChange(bool Value) {
    if (!Value)
        WaitForThread();
}

}  // namespace rowfeed

// The worker thread of an asynchronous open or ExecSQL.
#include "components/QryThread.h"

#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"

#include <exception>

namespace rowfeed {

TQryThread::TQryThread(TRowfeed* Query, TmvAsyncOperation Operation) : FQuery(Query), FOperation(Operation) {
    SetFreeOnTerminate(true);
    Start();
}

void TQryThread::Execute() {
    FQuery->FWorkerThread = std::this_thread::get_id();
    bool Failed = false;
    try {
        if (FOperation == mvOpen)
            FQuery->Open();
        else
            FQuery->ExecSQL();
    } catch (const host::Exception& E) {
        FMsg = host::Format("%s: %s.", {E.ClassName(), E.Message()});
        Failed = true;
    } catch (const std::exception& E) {
        FMsg = host::Format("%s: %s.", {"Exception", E.what()});
        Failed = true;
    }
    if (FQuery->FAbortRequested) {
        FQuery->FThreadRunning = false;
        return;
    }
    if (Failed)
        Synchronize([this] { CallThreadMsg(); });
    else
        Synchronize([this] { CallThreadReady(); });
}

// A stop requested meanwhile (a close or destroy waiting for the worker) ends the operation
// without telling the application anything.
void TQryThread::CallThreadReady() {
    if (FQuery->FAbortRequested)
        FQuery->FinishAsync();
    else
        FQuery->DoThreadReady();
}

// A failed operation ends too, so that a later open, close or destroy does not wait for it.
void TQryThread::CallThreadMsg() {
    if (FQuery->FAbortRequested) {
        FQuery->FinishAsync();
        return;
    }
    try {
        FQuery->DoThreadMsg(FMsg);
    } catch (...) {
        FQuery->FinishAsync();
        throw;
    }
    FQuery->FinishAsync();
}

}  // namespace rowfeed

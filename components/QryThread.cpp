// The worker thread of an asynchronous open or ExecSQL.
#include "components/QryThread.h"

#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"

#include <exception>

namespace rowfeed {

TQryThread::TQryThread(TRowfeed* Query, TmvAsyncOperation Operation) : FQuery(Query), FOperation(Operation) {
    Start();
}

// Execute uses this object's members, so the thread is waited for before they go.
TQryThread::~TQryThread() {
    if (Started())
        WaitFor();
}

namespace {

// "EClass: message." A message that ends in a full stop already (as the server's do) gets
// no second one.
std::string ThreadMessage(const std::string& ClassName, const std::string& Message) {
    const bool Stopped = !Message.empty() && Message.back() == '.';
    return host::Format(Stopped ? "%s: %s" : "%s: %s.", {ClassName, Message});
}

}  // namespace

void TQryThread::Execute() {
    FQuery->FWorkerThread = std::this_thread::get_id();
    bool Failed = false;
    try {
        if (FOperation == mvOpen)
            FQuery->Open();
        else
            FQuery->ExecSQL();
    } catch (const host::Exception& E) {
        FMsg = ThreadMessage(E.ClassName(), E.Message());
        FError = std::current_exception();
        Failed = true;
    } catch (const std::exception& E) {
        FMsg = ThreadMessage("Exception", E.what());
        FError = std::current_exception();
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

void TQryThread::CallThreadReady() { FQuery->ThreadDone(nullptr, nullptr); }

void TQryThread::CallThreadMsg() { FQuery->ThreadDone(&FMsg, FError); }

}  // namespace rowfeed

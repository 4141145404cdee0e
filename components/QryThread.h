// TQryThread: the worker thread of a query's asynchronous open or ExecSQL.
//
// It runs the query's ordinary Open or ExecSQL and reports back on the main thread through
// Synchronize: the query's DoThreadReady when the operation finished, its DoThreadMsg (and
// the end of the operation) when it raised. When the main thread asked the operation to stop,
// it reports nothing: it clears the query's FThreadRunning as the very last thing it does
// with the query, because the main thread may go on to close or free the query as soon as
// it sees the flag clear. The query owns the thread object and joins it (destroying it
// waits for the thread), so no worker outlives what it uses.
#pragma once

#include "components/Rowfeed.h"
#include "host/classes/Thread.h"

#include <exception>
#include <string>

namespace rowfeed {

class TQryThread final : public host::TThread {
public:
    // Starts at once.
    TQryThread(TRowfeed* Query, TmvAsyncOperation Operation);
    ~TQryThread() override;

protected:
    void Execute() override;

private:
    void CallThreadReady();
    void CallThreadMsg();

    TRowfeed* FQuery;                // not owned
    TmvAsyncOperation FOperation;
    std::string FMsg;
    std::exception_ptr FError;
};

}  // namespace rowfeed

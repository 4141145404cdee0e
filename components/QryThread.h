// TQryThread: the worker thread of a query's asynchronous open or ExecSQL.
//
// It runs the query's ordinary Open or ExecSQL and reports back on the main thread through
// Synchronize: the query's DoThreadReady when the operation finished, its DoThreadMsg (and
// the end of the operation) when it raised. When the main thread asked the operation to stop,
// it reports nothing: it clears the query's FThreadRunning as the very last thing it does
// with the query, because the main thread may free the query as soon as it sees the flag
// clear. The thread frees itself when it ends.
#pragma once

#include "components/Rowfeed.h"
#include "host/classes/Thread.h"

#include <string>

namespace rowfeed {

class TQryThread final : public host::TThread {
public:
    // Starts at once; the object deletes itself when the thread ends.
    TQryThread(TRowfeed* Query, TmvAsyncOperation Operation);

protected:
    void Execute() override;

private:
    void CallThreadReady();
    void CallThreadMsg();

    TRowfeed* FQuery;                // not owned
    TmvAsyncOperation FOperation;
    std::string FMsg;
};

}  // namespace rowfeed

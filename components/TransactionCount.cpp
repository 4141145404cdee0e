// Whether the connection is still in a transaction after a COMMIT or ROLLBACK failed.
//
// The server may already have ended the transaction by itself (an error that aborts it, a
// statement that ended it behind the connection's back), in which case the failing COMMIT or
// ROLLBACK leaves nothing open. Keeping the flag set would refuse every StartTransaction
// until Close, so the flag follows the server's own count instead.
#include "components/Connection.h"

#include "client/mvSQLdb.h"

#include <cstring>

namespace rowfeed {

namespace {

// The first column of the only row of "SELECT @@TRANCOUNT", or -1 when it cannot be read. The
// results are read with the bare return codes: the pending error of the failed statement must
// stay for the caller, and a failure here only means the count is not known.
int ReadTranCount(mvSQLdb::DBPROCESS* Process) {
    mvSQLdb::dbcancel(Process);
    if (mvSQLdb::dbcmd(Process, "SELECT @@TRANCOUNT") == mvSQLdb::FAIL ||
        mvSQLdb::dbsqlexec(Process) == mvSQLdb::FAIL || mvSQLdb::dbresults(Process) != mvSQLdb::SUCCEED)
        return -1;
    int Count = -1;
    if (mvSQLdb::dbnextrow(Process) == mvSQLdb::REG_ROW) {
        const mvSQLdb::BYTE* Data = mvSQLdb::dbdata(Process, 1);
        if (Data != nullptr && mvSQLdb::dbdatlen(Process, 1) == sizeof(mvSQLdb::DBINT)) {
            mvSQLdb::DBINT Value = 0;
            std::memcpy(&Value, Data, sizeof Value);
            Count = Value;
        }
    }
    mvSQLdb::dbcancel(Process);
    return Count;
}

}  // namespace

void TSQLServer::FollowServerTransaction() noexcept {
    try {
        // A process that died took its transaction with it.
        if (FBaseProcess == nullptr || mvSQLdb::dbdead(FBaseProcess)) {
            FInTransaction = false;
            return;
        }
        const int Count = ReadTranCount(FBaseProcess);
        if (Count >= 0)
            FInTransaction = Count > 0;
    } catch (...) {
        // The count is not known; the flag stays as it was.
    }
}

}  // namespace rowfeed

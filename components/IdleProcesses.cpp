// TSQLServer's idle processes: a query's own process handed back is kept for the next query
// that needs one, instead of being closed and another logged in. A kept process must carry
// nothing of its last user over: one with results still pending or a transaction open is
// closed, and the others are reset by sp_reset_connection (temporary tables, options and the
// current database as a fresh login has them) and then set up as a new process is.
#include "components/Connection.h"

#include "client/mvSQLdb.h"

#include <cstring>
#include <utility>

namespace rowfeed {

namespace {

// Reads every result left; false when one fails.
bool DrainResults(mvSQLdb::DBPROCESS* Process) {
    for (;;) {
        const mvSQLdb::RETCODE R = mvSQLdb::dbresults(Process);
        if (R == mvSQLdb::NO_MORE_RESULTS)
            return true;
        if (R == mvSQLdb::FAIL)
            return false;
        while (mvSQLdb::dbnextrow(Process) != mvSQLdb::NO_MORE_ROWS) {
        }
    }
}

// The process's @@TRANCOUNT, or -1 when it cannot be asked. DB-Library refuses a new batch
// on a process whose results are still pending, which makes this the check for those too.
int TransactionCount(mvSQLdb::DBPROCESS* Process) {
    if (mvSQLdb::dbcmd(Process, "SELECT @@TRANCOUNT") == mvSQLdb::FAIL ||
        mvSQLdb::dbsqlexec(Process) == mvSQLdb::FAIL || mvSQLdb::dbresults(Process) != mvSQLdb::SUCCEED)
        return -1;
    int Count = -1;
    if (mvSQLdb::dbnextrow(Process) == mvSQLdb::REG_ROW && mvSQLdb::dbdatlen(Process, 1) == 4)
        std::memcpy(&Count, mvSQLdb::dbdata(Process, 1), sizeof Count);
    while (mvSQLdb::dbnextrow(Process) != mvSQLdb::NO_MORE_ROWS) {
    }
    return DrainResults(Process) ? Count : -1;
}

bool CallReset(mvSQLdb::DBPROCESS* Process) {
    return mvSQLdb::dbrpcinit(Process, "sp_reset_connection", 0) != mvSQLdb::FAIL &&
           mvSQLdb::dbrpcsend(Process) != mvSQLdb::FAIL && mvSQLdb::dbsqlok(Process) != mvSQLdb::FAIL &&
           DrainResults(Process);
}

}  // namespace

int TSQLServer::IdleProcessCount() const {
    std::lock_guard Lock(FIdleLock);
    return static_cast<int>(FIdleProcesses.size());
}

mvSQLdb::DBPROCESS* TSQLServer::TakeIdleProcess() {
    for (;;) {
        mvSQLdb::DBPROCESS* Process = nullptr;
        {
            std::lock_guard Lock(FIdleLock);
            if (FIdleProcesses.empty())
                return nullptr;
            Process = FIdleProcesses.back();
            FIdleProcesses.pop_back();
        }
        // The server may have let it go while it waited.
        if (!mvSQLdb::dbdead(Process))
            return Process;
        mvSQLdb::dbclose(Process);
    }
}

bool TSQLServer::KeepIdleProcess(mvSQLdb::DBPROCESS* Process) noexcept {
    if (!FConnected || IdleProcessCount() >= FProcessPoolSize)
        return false;
    try {
        if (!ResetForNextUser(Process))
            return false;
    } catch (...) {
        return false;  // closed by the caller, as any process that cannot be kept
    }
    std::lock_guard Lock(FIdleLock);
    if (static_cast<int>(FIdleProcesses.size()) >= FProcessPoolSize)
        return false;
    FIdleProcesses.push_back(Process);
    return true;
}

bool TSQLServer::ResetForNextUser(mvSQLdb::DBPROCESS* Process) {
    if (mvSQLdb::dbdead(Process) || TransactionCount(Process) != 0 || !CallReset(Process))
        return false;
    SetUpProcess(Process);
    return !mvSQLdb::dbdead(Process);
}

void TSQLServer::CloseIdleProcesses() noexcept {
    std::vector<mvSQLdb::DBPROCESS*> Idle;
    {
        std::lock_guard Lock(FIdleLock);
        Idle.swap(FIdleProcesses);
    }
    try {
        for (mvSQLdb::DBPROCESS* Process : Idle)
            mvSQLdb::dbclose(Process);
    } catch (...) {
        // The connection is going away; nothing can be reported.
    }
}

}  // namespace rowfeed

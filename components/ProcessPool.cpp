// TSQLServer's process pool: the shared base process, processes of a query's own, the
// queries' list, transactions on the base process, temporary procedure names and the trace
// switches.
//
// Base processes handed to queries are counted (FHolds), so that one the connection lets go
// while queries still hold it is closed by the last of them, once, and one nobody holds is
// closed at once. A query's own process is never counted: its holder closes it.
#include "components/Connection.h"

#include "client/mvSQLConst.h"
#include "client/mvSQLdb.h"
#include "components/ServerErrors.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/Utf8.h"

#include <algorithm>
#include <utility>

namespace rowfeed {

namespace {

// Text and image values of any length: the largest signed 32-bit integer.
constexpr const char* UnlimitedTextSize = "2147483647";

// A component name this long or longer is cut so the procedure name stays within 30
// characters while the counter is below one million.
constexpr std::size_t LongNameLength = 24;
constexpr std::size_t KeptNameLength = 21;

// The first Count characters (code points) of Text.
std::string FirstCharacters(const std::string& Text, std::size_t Count) {
    std::size_t Pos = 0;
    for (std::size_t I = 0; I < Count && Pos < Text.size(); ++I)
        host::utf8::Next(Text, Pos);
    return Text.substr(0, Pos);
}

// Closes a freshly opened process unless it is handed on.
struct TOpenedProcess {
    mvSQLdb::DBPROCESS* Process;
    ~TOpenedProcess() {
        if (Process != nullptr)
            mvSQLdb::dbclose(Process);
    }
    mvSQLdb::DBPROCESS* Release() noexcept { return std::exchange(Process, nullptr); }
};

}  // namespace

mvSQLdb::DBPROCESS* TSQLServer::NewProcess() {
    if (!FConnected)
        Open();
    mvSQLdb::DBPROCESS* Opened = nullptr;
    try {
        Opened = mvSQLdb::dbopen(FLogin, FServerName.c_str());
    } catch (...) {
        host::DatabaseErrorFmt(mvSQLConst::SNoConnection, {FServerName});
    }
    if (Opened == nullptr)
        CheckRetCode(mvSQLdb::FAIL);
    TOpenedProcess P{Opened};
    SetUpProcess(P.Process);
    return P.Release();
}

void TSQLServer::SetUpProcess(mvSQLdb::DBPROCESS* Process) {
    mvSQLdb::dbuse(Process, FDataBaseName.c_str());
    mvSQLdb::dbsettime(FServerTimeout);
    if (FOEMConvert)
        mvSQLdb::dbsetopt(Process, mvSQLdb::DBANSItoOEM, "ON");
    mvSQLdb::dbsetopt(Process, mvSQLdb::DBTEXTSIZE, UnlimitedTextSize);
    mvSQLdb::dbsetopt(Process, mvSQLdb::DBTEXTLIMIT, UnlimitedTextSize);
    CheckRetCode(mvSQLdb::dbsqlexec(Process));
    if (mvSQLdb::dbresults(Process) == mvSQLdb::SUCCEED) {
        for (;;) {
            const mvSQLdb::STATUS Row = mvSQLdb::dbnextrow(Process);
            if (Row == mvSQLdb::NO_MORE_ROWS || Row == mvSQLdb::FAIL)
                break;
        }
    }
}

mvSQLdb::DBPROCESS* TSQLServer::GetBaseProcess() {
    if (FBaseProcess != nullptr && mvSQLdb::dbdead(FBaseProcess))
        ReleaseBaseProcess();
    if (FBaseProcess == nullptr)
        FBaseProcess = NewProcess();
    return FBaseProcess;
}

mvSQLdb::DBPROCESS* TSQLServer::GetConnection(TAttachedQuery* Query, bool UseBase) {
    if (!UseBase) {
        if (mvSQLdb::DBPROCESS* Idle = TakeIdleProcess())
            return Idle;
        return NewProcess();
    }
    mvSQLdb::DBPROCESS* Base = GetBaseProcess();
    if (Query != nullptr)
        AddHolder(Base);
    return Base;
}

// KeepConnections keeps a query's own process for its next use; a base process needs no
// keeping, and one a query went on holding would outlive the transaction it ran in.
void TSQLServer::DropConnection(TAttachedQuery* Query, mvSQLdb::DBPROCESS*& Process) {
    if (Process == nullptr)
        return;
    bool CloseNow = false;
    if (Query != nullptr && RemoveHolder(Process, CloseNow)) {
        mvSQLdb::DBPROCESS* Released = std::exchange(Process, nullptr);
        if (CloseNow)
            mvSQLdb::dbclose(Released);
        return;
    }
    if (FKeepConnections) {
        mvSQLdb::dbcancel(Process);
        return;
    }
    mvSQLdb::DBPROCESS* Released = std::exchange(Process, nullptr);
    if (Released == FBaseProcess)
        return;
    {
        // A base process that was let go is only ever closed by its last holder.
        std::lock_guard Lock(FHoldsLock);
        const bool Held = std::any_of(FHolds.begin(), FHolds.end(),
                                      [&](const TProcessHold& H) { return H.Process == Released; });
        if (Held)
            return;
    }
    if (KeepIdleProcess(Released))
        return;
    mvSQLdb::dbclose(Released);
}

void TSQLServer::ReleaseBaseProcess() {
    mvSQLdb::DBPROCESS* Base = std::exchange(FBaseProcess, nullptr);
    if (Base == nullptr)
        return;
    bool Held = false;
    {
        std::lock_guard Lock(FHoldsLock);
        Held = std::any_of(FHolds.begin(), FHolds.end(),
                           [&](const TProcessHold& H) { return H.Process == Base; });
    }
    if (!Held)
        mvSQLdb::dbclose(Base);
}

void TSQLServer::AddHolder(mvSQLdb::DBPROCESS* Process) {
    std::lock_guard Lock(FHoldsLock);
    for (TProcessHold& H : FHolds)
        if (H.Process == Process) {
            ++H.Holders;
            return;
        }
    FHolds.push_back({Process, 1});
}

bool TSQLServer::RemoveHolder(mvSQLdb::DBPROCESS* Process, bool& CloseNow) {
    std::lock_guard Lock(FHoldsLock);
    const auto Found = std::find_if(FHolds.begin(), FHolds.end(),
                                    [&](const TProcessHold& H) { return H.Process == Process; });
    if (Found == FHolds.end())
        return false;
    if (--Found->Holders == 0) {
        FHolds.erase(Found);
        CloseNow = Process != FBaseProcess;
    }
    return true;
}

void TSQLServer::CloseAbandonedProcesses() noexcept {
    CloseIdleProcesses();
    std::vector<TProcessHold> Left;
    {
        std::lock_guard Lock(FHoldsLock);
        Left.swap(FHolds);
    }
    try {
        for (const TProcessHold& H : Left)
            if (H.Process != FBaseProcess)
                mvSQLdb::dbclose(H.Process);
        if (FBaseProcess != nullptr)
            mvSQLdb::dbclose(std::exchange(FBaseProcess, nullptr));
    } catch (...) {
        // The connection is going away; nothing can be reported.
    }
}

void TSQLServer::AddQuery(TAttachedQuery* Query) {
    if (Query != nullptr)
        FQueries.push_back(Query);
}

void TSQLServer::RemoveQuery(TAttachedQuery* Query) {
    if (Query == nullptr)
        return;
    const auto Found = std::find(FQueries.begin(), FQueries.end(), Query);
    if (Found != FQueries.end())
        FQueries.erase(Found);
}

bool TSQLServer::ExecDirect(const std::string& Text) {
    mvSQLdb::DBPROCESS* Base = GetBaseProcess();
    mvSQLdb::dbcmd(Base, Text.c_str());
    CheckRetCode(mvSQLdb::dbsqlexec(Base));
    mvSQLdb::dbresults(Base);
    return true;
}

void TSQLServer::StartTransaction() {
    if (FInTransaction)
        RaiseDatabaseError(mvSQLConst::STransactActive);
    FInTransaction = ExecDirect("BEGIN TRANSACTION");
}

void TSQLServer::Commit() { EndTransaction("COMMIT TRANSACTION"); }

void TSQLServer::RollBack() { EndTransaction("ROLLBACK TRANSACTION"); }

void TSQLServer::EndTransaction(const char* Statement) {
    if (!FInTransaction)
        RaiseDatabaseError(mvSQLConst::STransactInActive);
    try {
        ExecDirect(Statement);
    } catch (...) {
        FollowServerTransaction();
        throw;
    }
    FInTransaction = false;
    // Temporary procedures created on the base process end with it.
    for (std::size_t I = 0; I < FQueries.size(); ++I) {
        TAttachedQuery* Query = FQueries[I];
        if (FBaseProcess != nullptr && Query->QueryProcess() == FBaseProcess &&
            Query->QueryPrepared())
            Query->QueryUnprepare();
    }
    if (FBaseProcess == nullptr)
        return;
    if (FKeepConnections)
        mvSQLdb::dbcancel(FBaseProcess);
    else
        ReleaseBaseProcess();
}

std::string TSQLServer::GetProcname() {
    ++FProcCounter;
    std::string N = Name();
    if (N.empty())
        N = "NoName";
    else if (N.size() >= LongNameLength)
        N = N.substr(0, KeptNameLength) + FirstCharacters(FDataBaseName, 2);
    return host::Format("#%s%.6d", {N, FProcCounter});
}

void TSQLServer::DBTrace(bool Active) { mvSQLdb::SQLTraceActive(Active); }

void TSQLServer::RegisterTraceCallback(mvSQLdb::TTraceCallback Callback) {
    const mvSQLdb::TTraceCallback Previous = mvSQLdb::dbRegisterTraceCallback(Callback);
    // The destructor puts back what was installed before this component first registered.
    if (!FTraceCallbackRegistered)
        FOldTraceCallback = Previous;
    FTraceCallbackRegistered = true;
}

}  // namespace rowfeed

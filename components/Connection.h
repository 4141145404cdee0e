// TSQLServer: the component that stands for one SQL Server login. Open loads DB-Library,
// installs the message and error handlers, builds the login record and proves it with one
// test connection; the server processes the queries use are opened later, on demand, by the
// process pool (ProcessPool.cpp), which also runs transactions on the shared base process and
// numbers the queries' temporary procedures.
//
// The connection keeps a list of the queries attached to it without owning them. It talks to
// them only through TAttachedQuery below, which the query dataset implements, so the query can
// be built on top of this header without this one knowing its class.
//
// Process ownership. The base process belongs to the connection; queries may hold it too (a
// query that got it from GetConnection with UseBase true keeps it in its own process field
// until it hands it back with DropConnection). When the base process has to go while queries
// still hold it (it died and is replaced, a Commit or RollBack without KeepConnections forgets
// it, Close ends it), it is closed when its last holder hands it back, exactly once, and never
// handed out again. A query's own process (UseBase false) is closed by DropConnection unless
// KeepConnections keeps it for that query.
//
// Threads: everything runs on the thread that uses the connection, except that an
// asynchronous execution opens and releases a process of its own on its worker thread.
#pragma once

#include "client/DBLib.h"
#include "client/mvSQLdb.h"
#include "host/classes/Component.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rowfeed {

enum TNetLibrary { nlConfigured, nlNamedPipes, nlMultiProtocol, nlIPX, nlTCPIP };

class TSQLServer;
using TLoginEvent = std::function<void(TSQLServer& Database)>;

// What a connection asks of a query attached to it (AddQuery). The query dataset derives from
// it; nothing here depends on the dataset's own class.
class TAttachedQuery {
public:
    // Close: the query releases its cursor as the dataset framework's CloseCursor does (its
    // process goes back through DropConnection) and stays attached.
    virtual void CloseQueryCursor() = 0;
    // Destruction of the connection: the query sets its connection (DataBaseName) to none,
    // which closes it and takes it out of the list with RemoveQuery.
    virtual void DetachFromServer() = 0;
    // The process the query holds (its FProcess), or null.
    virtual mvSQLdb::DBPROCESS* QueryProcess() const = 0;
    // Whether the query is prepared, and dropping its temporary procedure (Commit and RollBack
    // unprepare the queries prepared on the base process, whose procedures end with it).
    virtual bool QueryPrepared() const = 0;
    virtual void QueryUnprepare() = 0;

protected:
    ~TAttachedQuery() = default;
};

class TSQLServer : public host::TComponent {
public:
    explicit TSQLServer(host::TComponent* AOwner);
    ~TSQLServer() override;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // --- Published properties ---------------------------------------------------------------
    const std::string& ApplicationName() const noexcept { return FApplicationName; }
    void SetApplicationName(std::string Value) { FApplicationName = std::move(Value); }
    const std::string& ServerName() const noexcept { return FServerName; }
    void SetServerName(std::string Value) { FServerName = std::move(Value); }
    // Made current on every new process.
    const std::string& DataBaseName() const noexcept { return FDataBaseName; }
    void SetDataBaseName(std::string Value) { FDataBaseName = std::move(Value); }
    const std::string& Username() const noexcept { return FUsername; }
    void SetUsername(std::string Value) { FUsername = std::move(Value); }
    // Read from a stored form but never written to one.
    const std::string& Password() const noexcept { return FPassword; }
    void SetPassword(std::string Value) { FPassword = std::move(Value); }
    bool KeepConnections() const noexcept { return FKeepConnections; }
    void SetKeepConnections(bool Value) noexcept { FKeepConnections = Value; }
    bool Connected() const noexcept { return FConnected; }
    // The writer of Connected: while a stored form is read only remembered (Loaded applies
    // it); otherwise Open or Close.
    void FSetConnected(bool Value);
    bool OEMConvert() const noexcept { return FOEMConvert; }
    void SetOEMConvert(bool Value) noexcept { FOEMConvert = Value; }
    TNetLibrary NetLibrary() const noexcept { return FNetLibrary; }
    void SetNetLibrary(TNetLibrary Value) noexcept { FNetLibrary = Value; }
    // Seconds; the query time-out and the login time-out.
    int ServerTimeout() const noexcept { return FServerTimeout; }
    void SetServerTimeout(int Value) noexcept { FServerTimeout = Value; }
    bool TrustedLogin() const noexcept { return FTrustedLogin; }
    void SetTrustedLogin(bool Value) noexcept { FTrustedLogin = Value; }
    // An addition to the published properties: how many idle processes the connection keeps
    // for the next query that needs a process of its own (0, the default, keeps none, and a
    // process handed back without KeepConnections is closed). A process is kept only when it
    // has no results pending and no transaction open, and after sp_reset_connection has left
    // no session state behind; its database and options are then set as for a new process.
    // Close closes the idle processes.
    int ProcessPoolSize() const noexcept { return FProcessPoolSize; }
    void SetProcessPoolSize(int Value) noexcept { FProcessPoolSize = Value < 0 ? 0 : Value; }
    int IdleProcessCount() const;

    // Called during Open after the login record is created; it may still change any property.
    TLoginEvent OnLogin;

    // --- Connection -------------------------------------------------------------------------
    void Loaded() override;
    // Both do nothing when the component is already in the requested state. A failed Open
    // leaves the component disconnected, with the handlers it found put back. The message and
    // error handlers are the process's: the application's come back when the last open
    // connection closes.
    void Open();
    void Close();
    bool IsSQLbased() const noexcept { return true; }
    bool InTransaction() const noexcept { return FInTransaction; }
    // The network packet size BLOB reads use on this connection; 0 until the first one.
    int PacketSize() const noexcept { return FPacketSize; }
    void SetPacketSize(int Value) noexcept { FPacketSize = Value; }

    // --- Process pool -----------------------------------------------------------------------
    // The shared process, opened when there is none or it is dead.
    mvSQLdb::DBPROCESS* GetBaseProcess();
    // Whether Process is the current base process (not one the connection has let go).
    bool IsBaseProcess(const mvSQLdb::DBPROCESS* Process) const noexcept {
        return Process != nullptr && Process == FBaseProcess;
    }
    // UseBase: the base process, which Query then holds until it hands it back; otherwise a
    // new process (or an idle one, see ProcessPoolSize) for the query alone. Query may be null for a caller that holds nothing.
    mvSQLdb::DBPROCESS* GetConnection(TAttachedQuery* Query, bool UseBase);
    // Hands a process back. A base process Query held is always given back (Process becomes
    // null; one the connection let go is closed by its last holder). A query's own process:
    // with KeepConnections its pending results are cancelled and the holder keeps it;
    // otherwise Process becomes null and the process is closed (or kept idle, see
    // ProcessPoolSize).
    void DropConnection(TAttachedQuery* Query, mvSQLdb::DBPROCESS*& Process);
    // Duplicates are not prevented; RemoveQuery takes out the first entry of Query.
    void AddQuery(TAttachedQuery* Query);
    void RemoveQuery(TAttachedQuery* Query);
    int QueryCount() const noexcept { return static_cast<int>(FQueries.size()); }
    TAttachedQuery* Queries(int Index) const { return FQueries.at(static_cast<std::size_t>(Index)); }

    void StartTransaction();
    // A failing Commit or RollBack raises the server's error and leaves InTransaction as the
    // server's transaction count has it: true only while the transaction is still open.
    void Commit();
    void RollBack();

    // "#" + the component's name (or NoName; a long name is cut to 21 characters and given
    // the first 2 of DataBaseName) + a counter of at least 6 digits.
    std::string GetProcname();
    void DBTrace(bool Active);
    // Installs Callback for the trace; the destructor puts back the callback that was
    // installed before the first registration (none when this component registered none).
    void RegisterTraceCallback(mvSQLdb::TTraceCallback Callback);

private:
    // A base process some query holds: the current one, or one let go that is closed when
    // its last holder hands it back.
    struct TProcessHold {
        mvSQLdb::DBPROCESS* Process;
        int Holders;
    };

    void WriteNetLibraryAlias();
    void RestoreHandlers() noexcept;
    mvSQLdb::DBPROCESS* NewProcess();
    // The database made current and the options sent, as every new process has them.
    void SetUpProcess(mvSQLdb::DBPROCESS* Process);
    // The idle processes (IdleProcesses.cpp): one taken for a query, or null when there is
    // none; a process handed back kept when it can be reset (true), else left to the caller.
    mvSQLdb::DBPROCESS* TakeIdleProcess();
    bool KeepIdleProcess(mvSQLdb::DBPROCESS* Process) noexcept;
    bool ResetForNextUser(mvSQLdb::DBPROCESS* Process);
    void CloseIdleProcesses() noexcept;
    bool ExecDirect(const std::string& Text);
    void EndTransaction(const char* Statement);
    // After a failing COMMIT or ROLLBACK: the transaction flag as the server's @@TRANCOUNT
    // has it (TransactionCount.cpp).
    void FollowServerTransaction() noexcept;
    // The connection lets its base process go: closed now when nobody holds it, else by
    // the last holder's DropConnection.
    void ReleaseBaseProcess();
    void AddHolder(mvSQLdb::DBPROCESS* Process);
    // Takes one holder off Process; true when Process is a held base process, with
    // CloseNow set when that was the last holder of a process the connection let go.
    bool RemoveHolder(mvSQLdb::DBPROCESS* Process, bool& CloseNow);
    void CloseAbandonedProcesses() noexcept;

    std::string FApplicationName;
    std::string FServerName;
    std::string FDataBaseName;
    std::string FUsername;
    std::string FPassword;
    bool FKeepConnections = false;
    bool FConnected = false;
    bool FOEMConvert = false;
    TNetLibrary FNetLibrary = nlConfigured;
    int FServerTimeout = 30;
    bool FTrustedLogin = false;

    mvSQLdb::LOGINREC* FLogin = nullptr;
    // Whether this connection counts among the users of the process-wide handlers.
    bool FHandlersEntered = false;
    bool FStreamedConnected = false;
    int FPacketSize = 0;

    mvSQLdb::DBPROCESS* FBaseProcess = nullptr;
    std::vector<TAttachedQuery*> FQueries;        // attached, not owned
    bool FInTransaction = false;
    int FProcCounter = 0;
    mvSQLdb::TTraceCallback FOldTraceCallback = nullptr;
    bool FTraceCallbackRegistered = false;

    // Held base processes. A worker thread's DropConnection of its own process looks here too,
    // so the table has a lock of its own.
    std::vector<TProcessHold> FHolds;
    mutable std::mutex FHoldsLock;

    // Idle processes, handed out and back on worker threads too.
    int FProcessPoolSize = 0;
    std::vector<mvSQLdb::DBPROCESS*> FIdleProcesses;
    mutable std::mutex FIdleLock;
};

}  // namespace rowfeed

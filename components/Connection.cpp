// TSQLServer's login: properties, creation and destruction, Open and Close, the host name and
// the net-library alias. The process pool and transactions are in ProcessPool.cpp.
#include "components/Connection.h"

#include "client/mvSQLConst.h"
#include "client/mvSQLdb.h"
#include "components/ServerErrors.h"
#include "host/classes/Registry.h"
#include "host/classes/TypInfo.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/System.h"

#include <mutex>
#include <utility>

namespace rowfeed {

namespace {

// The host name sent with the login: the computer's name as a 16-character buffer holds it.
constexpr std::size_t HostNameLength = 15;

std::string LoginHostName() {
    std::string Name = host::GetComputerName();
    if (Name.empty())
        return "UNKNOWN";
    return Name.substr(0, HostNameLength);
}

const char* NetLibraryName(TNetLibrary Library) {
    switch (Library) {
    case nlNamedPipes: return "DBNMPNTW";
    case nlMultiProtocol: return "DBMSRPCN";
    case nlIPX: return "DBMSSPXN";
    case nlTCPIP: return "DBMSSOCN";
    case nlConfigured: break;
    }
    return nullptr;
}

// DB-Library's message and error handlers belong to the process, not to a connection. The
// first connection to open installs ours and keeps the ones it found; only the last one to
// close puts those back, so a connection closing never takes the handlers from another that
// is still open. Open may run on a worker thread, hence the lock.
class THandlerUsers {
public:
    void Enter() {
        const std::lock_guard Lock(FMutex);
        const mvSQLdb::DBERRHANDLE_PROC OldErr = mvSQLdb::dberrhandle(ClientErrorHandler);
        const mvSQLdb::DBMSGHANDLE_PROC OldMsg = mvSQLdb::dbmsghandle(ServerMessageHandler);
        if (FUsers++ == 0) {
            FOldErrHandler = OldErr;
            FOldMsgHandler = OldMsg;
        }
    }
    void Leave() {
        const std::lock_guard Lock(FMutex);
        if (--FUsers > 0)
            return;
        mvSQLdb::dbmsghandle(FOldMsgHandler);
        mvSQLdb::dberrhandle(FOldErrHandler);
    }

private:
    std::mutex FMutex;
    int FUsers = 0;
    mvSQLdb::DBMSGHANDLE_PROC FOldMsgHandler = nullptr;
    mvSQLdb::DBERRHANDLE_PROC FOldErrHandler = nullptr;
};

THandlerUsers& HandlerUsers() {
    static THandlerUsers Users;
    return Users;
}

}  // namespace

const host::TClassInfo& TSQLServer::StaticClassInfo() {
    static const host::TClassInfo Info =
        host::TClassBuilder<TSQLServer>("TSQLServer", &host::TComponent::StaticClassInfo())
            .String("ApplicationName", &TSQLServer::ApplicationName,
                    &TSQLServer::SetApplicationName)
            .String("ServerName", &TSQLServer::ServerName, &TSQLServer::SetServerName)
            .String("DataBaseName", &TSQLServer::DataBaseName, &TSQLServer::SetDataBaseName)
            .String("Username", &TSQLServer::Username, &TSQLServer::SetUsername)
            .String("Password", &TSQLServer::Password, &TSQLServer::SetPassword)
            .NotStored()
            .Boolean("KeepConnections", &TSQLServer::KeepConnections,
                     &TSQLServer::SetKeepConnections, false)
            .Boolean("Connected", &TSQLServer::Connected, &TSQLServer::FSetConnected, false)
            .Boolean("OEMConvert", &TSQLServer::OEMConvert, &TSQLServer::SetOEMConvert, false)
            .Enum("NetLibrary", &TSQLServer::NetLibrary, &TSQLServer::SetNetLibrary,
                  {"nlConfigured", "nlNamedPipes", "nlMultiProtocol", "nlIPX", "nlTCPIP"},
                  nlConfigured)
            .Integer("ServerTimeout", &TSQLServer::ServerTimeout, &TSQLServer::SetServerTimeout,
                     30)
            .Boolean("TrustedLogin", &TSQLServer::TrustedLogin, &TSQLServer::SetTrustedLogin,
                     false)
            .Integer("ProcessPoolSize", &TSQLServer::ProcessPoolSize, &TSQLServer::SetProcessPoolSize, 0)
            .Event("OnLogin")
            .Build();
    return Info;
}

TSQLServer::TSQLServer(host::TComponent* AOwner) : host::TComponent(AOwner) {}

TSQLServer::~TSQLServer() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the processes are closed below all the same.
    }
    // Detaching takes each query out of the list (RemoveQuery), so the position is
    // re-checked against the shrinking list on every step.
    for (std::size_t I = FQueries.size(); I > 0; --I) {
        if (I > FQueries.size())
            I = FQueries.size();
        if (I == 0)
            break;
        try {
            FQueries[I - 1]->DetachFromServer();
        } catch (...) {
            // Detaching one query must not keep the others attached to a dead connection.
        }
    }
    FQueries.clear();
    CloseAbandonedProcesses();
    if (FTraceCallbackRegistered)
        mvSQLdb::dbRegisterTraceCallback(FOldTraceCallback);
}

void TSQLServer::FSetConnected(bool Value) {
    if (IsReading()) {
        FStreamedConnected = Value;
        return;
    }
    if (Value)
        Open();
    else
        Close();
}

void TSQLServer::Loaded() {
    host::TComponent::Loaded();
    if (FStreamedConnected)
        FSetConnected(true);
}

void TSQLServer::Open() {
    if (FConnected)
        return;
    if (FNetLibrary != nlConfigured)
        WriteNetLibraryAlias();
    mvSQLdb::InitializeDBLIB();

    HandlerUsers().Enter();
    FHandlersEntered = true;
    try {
        mvSQLdb::dbinit();
        mvSQLdb::dbsettime(FServerTimeout);
        mvSQLdb::dbsetlogintime(FServerTimeout);
        FLogin = mvSQLdb::dblogin();
        if (OnLogin)
            OnLogin(*this);

        CheckRetCode(mvSQLdb::dbsetlname(FLogin, FApplicationName.c_str(), mvSQLdb::DBSETAPP));
        mvSQLdb::dbsetlname(FLogin, LoginHostName().c_str(), mvSQLdb::DBSETHOST);
        if (FTrustedLogin) {
            CheckRetCode(mvSQLdb::dbsetlname(FLogin, "", mvSQLdb::DBSETSECURE));
        } else {
            CheckRetCode(mvSQLdb::dbsetlname(FLogin, FUsername.c_str(), mvSQLdb::DBSETUSER));
            CheckRetCode(mvSQLdb::dbsetlname(FLogin, FPassword.c_str(), mvSQLdb::DBSETPWD));
        }
        CheckRetCode(mvSQLdb::dbsetlname(FLogin, "", mvSQLdb::DBSETVERSION));

        mvSQLdb::DBPROCESS* Test = nullptr;
        try {
            Test = mvSQLdb::dbopen(FLogin, FServerName.c_str());
        } catch (...) {
            host::DatabaseErrorFmt(mvSQLConst::SNoConnection, {FServerName});
        }
        // No pause after the test login: the one other client libraries make there lets their
        // own network layer settle, which FreeTDS does not need.
        if (Test == nullptr)
            CheckRetCode(mvSQLdb::FAIL);
        mvSQLdb::dbclose(Test);
    } catch (...) {
        // Disconnected again as before: the handlers released (the application's are back
        // unless another connection is open) and the login record freed, so that a later
        // Open starts from what it found.
        RestoreHandlers();
        throw;
    }
    FConnected = true;
}

void TSQLServer::Close() {
    if (!FConnected)
        return;
    {
        // Every process released while closing is really closed.
        struct TKeepRestore {
            bool& Keep;
            bool Saved;
            int& PoolSize;
            int SavedPoolSize;
            ~TKeepRestore() {
                Keep = Saved;
                PoolSize = SavedPoolSize;
            }
        } Restore{FKeepConnections, FKeepConnections, FProcessPoolSize, FProcessPoolSize};
        FKeepConnections = false;
        FProcessPoolSize = 0;

        for (std::size_t I = FQueries.size(); I > 0; --I) {
            if (I > FQueries.size())
                I = FQueries.size();
            if (I == 0)
                break;
            FQueries[I - 1]->CloseQueryCursor();
        }
        ReleaseBaseProcess();
        CloseIdleProcesses();
    }
    RestoreHandlers();
    FConnected = false;
    // The server rolls back an open transaction when its process closes.
    FInTransaction = false;
}

void TSQLServer::RestoreHandlers() noexcept {
    try {
        if (std::exchange(FHandlersEntered, false))
            HandlerUsers().Leave();
        if (FLogin != nullptr)
            mvSQLdb::dbfreelogin(FLogin);
    } catch (...) {
        // Nothing left to undo; the component ends disconnected either way.
    }
    FLogin = nullptr;
}

void TSQLServer::WriteNetLibraryAlias() {
    const char* Name = NetLibraryName(FNetLibrary);
    if (Name == nullptr)
        return;
    try {
        host::TRegistry Registry;
        Registry.SetRootKey(host::HKEY_LOCAL_MACHINE);
        if (!Registry.OpenKey("SOFTWARE\\MICROSOFT\\MSSQLServer\\Client\\ConnectTo\\", true,
                              true))
            return;
        // The eight characters of the name and two zero bytes.
        std::string Value(Name);
        Value.append(2, '\0');
        Registry.WriteData("DSQUERY", host::rdString, Value);
    } catch (...) {
        // Without the alias the configured network library is used.
    }
}

}  // namespace rowfeed

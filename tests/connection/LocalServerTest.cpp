// The connection against real servers through the FreeTDS-backed provider: the embedded local
// server behind "local:DIR", and a local server of the test's own on a loopback port where the
// login's password matters. Logins, the query time-out, unreachable servers and transactions
// seen from a second connection.
#include "components/SQLServer.h"

#include "client/mvSQLdb.h"
#include "host/classes/Streaming.h"
#include "server/Server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

using namespace rowfeed;

namespace {

std::string MakeTempDir() {
    char Pattern[] = "/tmp/rowfeed-connection-XXXXXX";
    if (mkdtemp(Pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return Pattern;
}

std::string RandomSecret() {
    std::random_device Random;
    std::string Secret;
    for (int I = 0; I < 4; ++I)
        Secret += std::to_string(Random());
    return Secret;
}

// Runs a batch on Process; returns the first column of the first row (text), or "".
std::string RunBatch(mvSQLdb::DBPROCESS* Process, const std::string& Sql) {
    CheckRetCode(mvSQLdb::dbcmd(Process, Sql.c_str()));
    CheckRetCode(mvSQLdb::dbsqlexec(Process));
    std::string First;
    bool Seen = false;
    for (;;) {
        const mvSQLdb::RETCODE R = mvSQLdb::dbresults(Process);
        if (R == mvSQLdb::NO_MORE_RESULTS)
            break;
        CheckRetCode(R);
        while (mvSQLdb::dbnextrow(Process) == mvSQLdb::REG_ROW) {
            if (Seen)
                continue;
            Seen = true;
            const mvSQLdb::BYTE* Data = mvSQLdb::dbdata(Process, 1);
            if (Data != nullptr)
                First.assign(reinterpret_cast<const char*>(Data),
                             static_cast<std::size_t>(mvSQLdb::dbdatlen(Process, 1)));
        }
    }
    return First;
}

class LocalServer : public testing::Test {
protected:
    void SetUp() override {
        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        Dir = MakeTempDir();
    }
    // The embedded server may still be ending a closed session's files while this runs.
    void TearDown() override {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }

    std::unique_ptr<TSQLServer> NewConnection() {
        auto Conn = std::make_unique<TSQLServer>(nullptr);
        Conn->SetServerName("local:" + Dir);
        Conn->SetApplicationName("test_connection_server");
        return Conn;
    }
    std::string Count(TSQLServer& Conn) {
        return RunBatch(Conn.GetBaseProcess(), "SELECT CAST(COUNT(*) AS varchar(10)) FROM items");
    }

    std::string Dir;
};

TEST_F(LocalServer, OpenLogsInAndProcessesCarryTheirOptions) {
    auto Conn = NewConnection();
    Conn->Open();
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(RunBatch(Conn->GetBaseProcess(), "SELECT 'base'"), "base");

    mvSQLdb::DBPROCESS* Own = Conn->GetConnection(nullptr, false);
    EXPECT_NE(Own, Conn->GetBaseProcess());
    EXPECT_EQ(RunBatch(Own, "SELECT CAST(@@TEXTSIZE AS varchar(12))"), "2147483647");
    Conn->DropConnection(nullptr, Own);
    EXPECT_EQ(Own, nullptr);
    Conn->Close();
    EXPECT_FALSE(Conn->Connected());
}

TEST_F(LocalServer, ServerTimeoutEndsALongerQueryWithTheLibrarysTimeOut) {
    auto Conn = NewConnection();
    Conn->SetServerTimeout(1);
    Conn->Open();
    mvSQLdb::DBPROCESS* Base = Conn->GetBaseProcess();
    try {
        RunBatch(Base, "WAITFOR DELAY '00:00:03'");
        ADD_FAILURE() << "no time-out";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), -1);
        EXPECT_FALSE(E.ErrorMessage().empty());
        EXPECT_EQ(E.ErrorMessage(), LastErrText());
    }
    // The base process goes on, or is replaced when it died.
    EXPECT_EQ(RunBatch(Conn->GetBaseProcess(), "SELECT 'after'"), "after");
}

TEST_F(LocalServer, TransactionIsSeenByAnotherConnectionOnlyAfterCommit) {
    auto Writer = NewConnection();
    auto Reader = NewConnection();
    RunBatch(Writer->GetBaseProcess(), "CREATE TABLE items (id int NOT NULL)");

    Writer->StartTransaction();
    RunBatch(Writer->GetBaseProcess(), "INSERT INTO items VALUES (1)");
    EXPECT_EQ(Count(*Writer), "1");
    EXPECT_EQ(Count(*Reader), "0");
    Writer->Commit();
    EXPECT_FALSE(Writer->InTransaction());
    EXPECT_EQ(Count(*Reader), "1");

    Writer->StartTransaction();
    RunBatch(Writer->GetBaseProcess(), "INSERT INTO items VALUES (2)");
    EXPECT_EQ(Count(*Writer), "2");
    Writer->RollBack();
    EXPECT_EQ(Count(*Writer), "1");
    EXPECT_EQ(Count(*Reader), "1");
}

TEST_F(LocalServer, CloseInsideATransactionEndsIt) {
    auto Conn = NewConnection();
    RunBatch(Conn->GetBaseProcess(), "CREATE TABLE items (id int NOT NULL)");
    Conn->StartTransaction();
    RunBatch(Conn->GetBaseProcess(), "INSERT INTO items VALUES (1)");
    Conn->Close();
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Count(*Conn), "0") << "the server rolled back";
    Conn->StartTransaction();
    Conn->Commit();
}

// The message and error handlers belong to the process; a connection closing must not take
// them from another that is still open.
TEST_F(LocalServer, ServerErrorsKeepTheirTextWhicheverConnectionClosesFirst) {
    auto A = NewConnection();
    auto B = NewConnection();
    const auto ExpectMissingTable = [](TSQLServer& Conn) {
        try {
            RunBatch(Conn.GetBaseProcess(), "SELECT * FROM no_such_table");
            ADD_FAILURE() << "no error";
        } catch (const EmvSQLError& E) {
            EXPECT_EQ(E.ErrorCode(), 208);
            EXPECT_NE(E.ErrorMessage().find("no_such_table"), std::string::npos) << E.ErrorMessage();
        }
    };
    A->Open();
    B->Open();
    A->Close();
    ExpectMissingTable(*B);
    A->Open();
    B->Close();
    ExpectMissingTable(*A);
}

// A transaction the server ended by itself (here a COMMIT sent past the connection) makes
// Commit fail; the connection then follows the server and a new transaction can start.
TEST_F(LocalServer, AFailingCommitOrRollBackLeavesTheServersTransactionState) {
    auto Conn = NewConnection();
    RunBatch(Conn->GetBaseProcess(), "CREATE TABLE items (id int NOT NULL)");
    for (const bool Commit : {true, false}) {
        SCOPED_TRACE(Commit ? "Commit" : "RollBack");
        Conn->StartTransaction();
        RunBatch(Conn->GetBaseProcess(), "COMMIT TRANSACTION");
        try {
            Commit ? Conn->Commit() : Conn->RollBack();
            ADD_FAILURE() << "no error";
        } catch (const EmvSQLError& E) {
            EXPECT_EQ(E.ErrorCode(), Commit ? 3902 : 3903);
        }
        EXPECT_FALSE(Conn->InTransaction());
    }
    Conn->StartTransaction();
    RunBatch(Conn->GetBaseProcess(), "INSERT INTO items VALUES (1)");
    Conn->Commit();
    EXPECT_EQ(Count(*Conn), "1");
}

TEST_F(LocalServer, StoredConnectedConnectsAfterLoading) {
    host::RegisterClass(TSQLServer::StaticClassInfo());
    const std::string Text = "object Stored: TSQLServer\n"
                             "  Connected = True\n"
                             "  ServerName = 'local:" + Dir + "'\n"
                             "end\n";
    std::unique_ptr<host::TComponent> Loaded(host::CreateComponentFromText(Text, nullptr));
    auto* Conn = dynamic_cast<TSQLServer*>(Loaded.get());
    ASSERT_NE(Conn, nullptr);
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(RunBatch(Conn->GetBaseProcess(), "SELECT 'loaded'"), "loaded");
}

TEST_F(LocalServer, UnreachableServerIsReportedWithTheLibrarysText) {
    auto Conn = NewConnection();
    // Nothing listens on the loopback's port 1.
    Conn->SetServerName("127.0.0.1:1");
    Conn->SetUsername("sa");
    Conn->SetPassword("unused");
    try {
        Conn->Open();
        ADD_FAILURE() << "connected";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), -1);
        EXPECT_FALSE(E.ErrorMessage().empty());
    }
    EXPECT_FALSE(Conn->Connected());
}

// A peer that takes the connection and never answers: the login gives up after the
// connection's time-out with an error, instead of waiting for ever.
TEST_F(LocalServer, LoginToAPeerThatNeverAnswersTimesOut) {
    const int Silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(Silent, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    // The kernel completes the handshake for the backlog; nobody ever reads.
    ASSERT_EQ(bind(Silent, reinterpret_cast<sockaddr*>(&Address), Length), 0);
    ASSERT_EQ(listen(Silent, 4), 0);
    ASSERT_EQ(getsockname(Silent, reinterpret_cast<sockaddr*>(&Address), &Length), 0);

    auto Conn = NewConnection();
    Conn->SetServerName("127.0.0.1:" + std::to_string(ntohs(Address.sin_port)));
    Conn->SetUsername("sa");
    Conn->SetPassword("unused");
    Conn->SetServerTimeout(1);
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_THROW(Conn->Open(), EmvSQLError);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30));
    EXPECT_FALSE(Conn->Connected());
    close(Silent);
}

TEST_F(LocalServer, WrongPasswordIsRefusedWithTheServersMessage) {
    const std::string Secret = RandomSecret();
    server::ServerOptions Options;
    Options.data_dir = Dir;
    Options.logins = {{"tester", Secret}};
    server::Server Listener(Options);

    auto Conn = NewConnection();
    Conn->SetServerName("127.0.0.1:" + std::to_string(Listener.port()));
    Conn->SetUsername("tester");
    Conn->SetPassword(Secret + "x");
    try {
        Conn->Open();
        ADD_FAILURE() << "logged in with a wrong password";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), 18456);
        EXPECT_EQ(E.ErrorMessage(), "Login failed for user 'tester'.");
    }
    EXPECT_FALSE(Conn->Connected());

    Conn->SetPassword(Secret);
    Conn->Open();
    EXPECT_EQ(RunBatch(Conn->GetBaseProcess(), "SELECT 'in'"), "in");
}

}  // namespace

// Idle processes (ProcessPoolSize): a query's own process handed back is kept and handed to
// the next, with nothing of its last user left; one that cannot be reset cleanly is closed.
TEST_F(LocalServer, AnIdleProcessIsResetAndHandedToTheNextQuery) {
    auto Conn = NewConnection();
    Conn->SetProcessPoolSize(2);
    Conn->Open();
    mvSQLdb::DBPROCESS* First = Conn->GetConnection(nullptr, false);
    RunBatch(First, "CREATE TABLE #mine (id int NULL) SET TEXTSIZE 10 SET NOCOUNT ON");
    mvSQLdb::DBPROCESS* Kept = First;
    Conn->DropConnection(nullptr, First);
    EXPECT_EQ(First, nullptr);
    ASSERT_EQ(Conn->IdleProcessCount(), 1);

    mvSQLdb::DBPROCESS* Next = Conn->GetConnection(nullptr, false);
    EXPECT_EQ(Next, Kept);
    EXPECT_EQ(Conn->IdleProcessCount(), 0);
    EXPECT_THROW(RunBatch(Next, "SELECT COUNT(*) FROM #mine"), EmvSQLError);
    EXPECT_EQ(RunBatch(Next, "SELECT CAST(@@TEXTSIZE AS varchar(12))"), "2147483647");
    Conn->DropConnection(nullptr, Next);
    EXPECT_EQ(Conn->IdleProcessCount(), 1);
    Conn->Close();
    EXPECT_EQ(Conn->IdleProcessCount(), 0);
}

TEST_F(LocalServer, AProcessThatCannotBeResetCleanlyIsClosed) {
    struct Case {
        const char* Name;
        int PoolSize;
        const char* LeftBehind;  // sent and not read to its end
    };
    const Case Cases[] = {
        {"off by default", 0, nullptr},
        {"an open transaction", 2, "BEGIN TRANSACTION"},
        {"results pending", 2, "SELECT 1 UNION ALL SELECT 2"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Conn = NewConnection();
        if (C.PoolSize > 0)
            Conn->SetProcessPoolSize(C.PoolSize);
        Conn->Open();
        mvSQLdb::DBPROCESS* Own = Conn->GetConnection(nullptr, false);
        if (C.LeftBehind) {
            ASSERT_EQ(mvSQLdb::dbcmd(Own, C.LeftBehind), mvSQLdb::SUCCEED);
            ASSERT_EQ(mvSQLdb::dbsqlexec(Own), mvSQLdb::SUCCEED);
            ASSERT_EQ(mvSQLdb::dbresults(Own), mvSQLdb::SUCCEED);
        }
        Conn->DropConnection(nullptr, Own);
        EXPECT_EQ(Own, nullptr);
        EXPECT_EQ(Conn->IdleProcessCount(), 0);
        Conn->Close();
    }
}

// Open and Close against the scripted provider: the calls in their order, the login items,
// the test connection, the handlers installed and put back, and the net-library alias.
#include "tests/connection/ScriptedFixture.h"

#include "client/mvSQLdb.h"
#include "host/classes/Registry.h"
#include "host/sysutils/System.h"

using namespace rowfeed;
using connection_test::ScriptedConnection;

namespace {

// The workstation name that Open is expected to send as login item 1. It is cut to 15 characters,
// so a 20-character host name loses its last five, and it falls back to UNKNOWN when the host
// reports none. Working it out here keeps the test independent of the machine it runs on.
std::string ExpectedHostName() {
    const std::string Name = host::GetComputerName();
    return Name.empty() ? "UNKNOWN" : Name.substr(0, 15);
}

// This and AppErrors play the handlers an application had installed before it opened a connection.
// The tests compare only their addresses, so the bodies just return a harmless result.
int AppMessages(mvSQLdb::DBPROCESS*, mvSQLdb::DBINT, int, int, const char*, const char*,
                const char*, mvSQLdb::DBUSMALLINT) {
    return 0;
}
int AppErrors(mvSQLdb::DBPROCESS*, int, int, int, const char*, const char*) {
    return mvSQLdb::INT_CANCEL;
}

struct LoginCase {
    const char* Name;
    bool Trusted;
    std::vector<std::string> Items;
};

// Compares the whole call list, so a call that is added, dropped or moved fails the test. The
// closing dbclose(proc1) is the test connection: Open proves the login and keeps no process, which
// is why the first working process in the other tests is proc2.
TEST_F(ScriptedConnection, OpenInstallsHandlersBeforeInitAndProvesTheLogin) {
    const LoginCase Cases[] = {
        {"user and password", false,
         {"dbsetlname(login1, 'sa', 2)", "dbsetlname(login1, 'secret', 3)"}},
        {"trusted login sends neither", true, {"dbsetlname(login1, '', 7)"}},
    };
    for (const LoginCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case needs a fresh script, because both expect the numbering to start again at
        // login1 and proc1.
        scripted::Reset();
        TSQLServer Conn(nullptr);
        Conn.SetServerName("srv");
        Conn.SetApplicationName("app");
        Conn.SetUsername("sa");
        Conn.SetPassword("secret");
        Conn.SetServerTimeout(7);
        Conn.SetTrustedLogin(C.Trusted);
        Conn.Open();
        EXPECT_TRUE(Conn.Connected());

        // The timeout of 7 set above is expected twice, in dbsettime and in dbsetlogintime. The 7
        // in the trusted case's dbsetlname is an item number and has nothing to do with it.
        std::vector<std::string> Expected = {
            "dberrhandle(handler)", "dbmsghandle(handler)", "dbinit()", "dbsettime(7)",
            "dbsetlogintime(7)", "dblogin()", "dbsetlname(login1, 'app', 4)",
            "dbsetlname(login1, '" + ExpectedHostName() + "', 1)"};
        Expected.insert(Expected.end(), C.Items.begin(), C.Items.end());
        Expected.insert(Expected.end(), {"dbsetlname(login1, '', 9)", "dbopen(login1, 'srv')",
                                         "dbclose(proc1)"});
        EXPECT_EQ(scripted::Calls(), Expected);
        EXPECT_EQ(scripted::MessageHandler(), &ServerMessageHandler);
        EXPECT_EQ(scripted::ErrorHandler(), &ClientErrorHandler);
    }
}

// OnLogin has to run before the login items are filled in and before dbopen, since the name,
// password and server it sets must be the ones sent. The empty name and password set first show
// that the values come from the handler.
TEST_F(ScriptedConnection, OnLoginDecidesTheLogin) {
    Server->SetUsername("");
    Server->SetPassword("");
    int Calls = 0;
    Server->OnLogin = [&](TSQLServer& Database) {
        ++Calls;
        EXPECT_EQ(&Database, Server.get());
        Database.SetUsername("late");
        Database.SetPassword("given");
        Database.SetServerName("other");
    };
    Server->Open();
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(scripted::LoginItem("login1", mvSQLdb::DBSETUSER), "late");
    EXPECT_EQ(scripted::LoginItem("login1", mvSQLdb::DBSETPWD), "given");
    EXPECT_EQ(scripted::CallsOf("dbopen"), std::vector<std::string>{"dbopen(login1, 'other')"});
}

// Close on a closed connection and Open on an open one must make no library call at all. The list
// is cleared in between because the first Open records its own calls.
TEST_F(ScriptedConnection, OpenAndCloseInTheirOwnStateDoNothing) {
    Server->Close();
    EXPECT_TRUE(scripted::Calls().empty());
    Server->Open();
    scripted::ClearCalls();
    Server->Open();
    EXPECT_TRUE(scripted::Calls().empty());
}

// A failing Open has to undo all it did: the login record is freed, the application's handlers
// return and the connection stays closed.
TEST_F(ScriptedConnection, RefusedLoginRaisesTheServerMessageAndPutsTheHandlersBack) {
    mvSQLdb::dbmsghandle(AppMessages);
    mvSQLdb::dberrhandle(AppErrors);
    // The message is sent from inside dbopen, so it is already recorded when Open sees the zero
    // return and raises it. The pushed zero serves one call, which lets the second Open below
    // succeed.
    scripted::OnCall("dbopen", [] {
        scripted::SendServerMessage(nullptr, 18456, 1, 14, "Login failed for user 'sa'.");
    });
    scripted::PushReturn("dbopen", 0);
    try {
        Server->Open();
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), 18456);
        EXPECT_EQ(E.ErrorMessage(), "Login failed for user 'sa'.");
    }
    EXPECT_FALSE(Server->Connected());
    EXPECT_EQ(scripted::MessageHandler(), &AppMessages);
    EXPECT_EQ(scripted::ErrorHandler(), &AppErrors);
    EXPECT_EQ(scripted::CallsOf("dbfreelogin"), std::vector<std::string>{"dbfreelogin(login1)"});

    // The next Open starts afresh and Close still puts the application's handlers back.
    Server->Open();
    Server->Close();
    EXPECT_EQ(scripted::MessageHandler(), &AppMessages);
    EXPECT_EQ(scripted::ErrorHandler(), &AppErrors);
}

// A login item that cannot be set stops Open before dbopen. The error comes from the client
// library, so the code is -1 and the text is the message, a space and the system text; with an
// empty system text the trailing space remains.
TEST_F(ScriptedConnection, RefusedLoginItemRaisesTheLibraryError) {
    scripted::OnCall("dbsetlname", [] {
        scripted::SendClientError(nullptr, 7, 20014, 0, "Login incorrect.", "");
    });
    scripted::PushReturn("dbsetlname", mvSQLdb::FAIL);
    try {
        Server->Open();
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), -1);
        EXPECT_EQ(E.ErrorMessage(), "Login incorrect. ");
    }
    EXPECT_FALSE(Server->Connected());
    EXPECT_TRUE(scripted::CallsOf("dbopen").empty());
}

// Checks the order of the release: the process is closed while the component's handlers are still
// installed, then the handlers go back, then the login is freed. No ROLLBACK is sent for the open
// transaction, yet InTransaction must turn false.
TEST_F(ScriptedConnection, CloseReleasesEverythingAndPutsTheHandlersBack) {
    mvSQLdb::dbmsghandle(AppMessages);
    mvSQLdb::dberrhandle(AppErrors);
    Server->Open();
    Server->GetBaseProcess();   // proc2
    Server->StartTransaction();
    scripted::ClearCalls();

    Server->Close();
    EXPECT_EQ(scripted::Calls(),
              (std::vector<std::string>{"dbclose(proc2)", "dbmsghandle(handler)",
                                        "dberrhandle(handler)", "dbfreelogin(login1)"}));
    EXPECT_EQ(scripted::MessageHandler(), &AppMessages);
    EXPECT_EQ(scripted::ErrorHandler(), &AppErrors);
    EXPECT_FALSE(Server->Connected());
    EXPECT_FALSE(Server->InTransaction()) << "the server rolled back when the process closed";
}

// The handlers are shared by all connections. The first Open remembers the application's pair and
// only the last Close restores it, whichever connection that is.
TEST_F(ScriptedConnection, HandlersStayWhileAnyConnectionIsOpen) {
    mvSQLdb::dbmsghandle(AppMessages);
    mvSQLdb::dberrhandle(AppErrors);
    TSQLServer Other(nullptr);
    Other.SetServerName("local");
    TSQLServer Refused(nullptr);
    Refused.SetServerName("local");
    const auto OursInstalled = [] {
        EXPECT_EQ(scripted::MessageHandler(), &ServerMessageHandler);
        EXPECT_EQ(scripted::ErrorHandler(), &ClientErrorHandler);
    };

    Server->Open();
    Other.Open();
    Server->Close();
    OursInstalled();

    // A refused Open must give up no more than its own claim on the handlers. If it restored the
    // application's pair, Other would lose its error reporting while still open.
    scripted::PushReturn("dbopen", 0);
    EXPECT_THROW(Refused.Open(), EmvSQLError);
    OursInstalled();

    // This Open happens while the component's handlers are installed. If it saved the current pair
    // again, the last Close would put back the component's own handlers instead of the
    // application's.
    Server->Open();
    Other.Close();
    OursInstalled();
    Server->Close();
    EXPECT_EQ(scripted::MessageHandler(), &AppMessages);
    EXPECT_EQ(scripted::ErrorHandler(), &AppErrors);
}

// KeepConnections matters between executions, not when the connection itself closes. The queries
// are told in the reverse of the order they were created, and the base process held by Second must
// still be closed just once. No dbcancel is expected, as the processes are not kept for reuse.
TEST_F(ScriptedConnection, CloseClosesEveryQueryProcessEvenWithKeepConnections) {
    std::vector<std::string> Events;
    connection_test::TFakeQuery First(Server.get(), &Events, "first");
    connection_test::TFakeQuery Second(Server.get(), &Events, "second");
    Server->SetKeepConnections(true);
    Server->Open();
    First.Acquire(false);    // proc2
    Second.Acquire(true);    // proc3, the base process
    scripted::ClearCalls();

    Server->Close();
    EXPECT_EQ(Events, (std::vector<std::string>{"close second", "close first"}));
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
    EXPECT_EQ(Count("dbclose(proc3)"), 1);
    EXPECT_TRUE(scripted::CallsOf("dbcancel").empty());
    EXPECT_TRUE(Server->KeepConnections());
    EXPECT_EQ(Server->QueryCount(), 2) << "the queries stay attached";
}

TEST_F(ScriptedConnection, NetLibraryAliasIsWrittenOnlyWhenOneIsChosen) {
    const char* Key = "\\SOFTWARE\\MICROSOFT\\MSSQLServer\\Client\\ConnectTo";
    host::TRegistry Registry;
    Registry.SetRootKey(host::HKEY_LOCAL_MACHINE);
    // A key left by an earlier run would make the first check fail and could satisfy the later
    // ones.
    Registry.DeleteKey(Key);

    Server->Open();
    Server->Close();
    EXPECT_FALSE(Registry.KeyExists(Key));

    Server->SetNetLibrary(nlTCPIP);
    Server->Open();
    ASSERT_TRUE(Registry.OpenKey(Key, false));
    host::TRegDataType Type = host::rdUnknown;
    // The explicit length of 10 takes in the two zero bytes after the eight letters. Built from
    // the literal alone, the string would end at the first zero and the comparison would fail.
    EXPECT_EQ(Registry.ReadData("DSQUERY", Type), std::string("DBMSSOCN\0\0", 10));
    EXPECT_EQ(Type, host::rdString);
    EXPECT_TRUE(Registry.IsVolatile(Key));
}

}  // namespace

// The connection's life as a component: its stored form, a stored Connected applied once all
// properties are read, destruction detaching its queries, and the trace callback it put in.
#include "tests/connection/ScriptedFixture.h"

#include "client/mvSQLdb.h"
#include "host/classes/Streaming.h"
#include "host/classes/TypInfo.h"

using namespace rowfeed;
using connection_test::ScriptedConnection;
using connection_test::TFakeQuery;

namespace {

// Writes the connection that SetUp filled to text, then reads that text into a second, unopened
// connection. The password is the one value that must not make the trip: neither its text nor its
// property name may appear.
TEST_F(ScriptedConnection, StoredFormKeepsEverythingButThePassword) {
    Server->SetName("Conn1");
    Server->SetKeepConnections(true);
    Server->SetNetLibrary(nlTCPIP);
    Server->SetServerTimeout(12);
    const std::string Text = host::WriteComponentToText(*Server);
    EXPECT_EQ(Text.find("secret"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("Password"), std::string::npos) << Text;
    EXPECT_NE(Text.find("NetLibrary = nlTCPIP"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("Connected"), std::string::npos) << "False is the default\n" << Text;

    TSQLServer Copy(nullptr);
    host::ReadComponentFromText(Text, Copy);
    EXPECT_EQ(Copy.ServerName(), "srv");
    EXPECT_EQ(Copy.DataBaseName(), "pubs");
    EXPECT_EQ(Copy.Username(), "sa");
    EXPECT_EQ(Copy.Password(), "");
    EXPECT_TRUE(Copy.KeepConnections());
    EXPECT_EQ(Copy.NetLibrary(), nlTCPIP);
    EXPECT_EQ(Copy.ServerTimeout(), 12);
    // A fresh connection has a time-out of 30, so the 12 found in Copy must have come from the
    // text and not from the default.
    EXPECT_EQ(TSQLServer(nullptr).ServerTimeout(), 30);
}

TEST_F(ScriptedConnection, StoredConnectedOpensOnceAfterAllPropertiesAreRead) {
    // The text names its class only as a string, so the class has to be registered before the
    // component can be created from it.
    host::RegisterClass(TSQLServer::StaticClassInfo());
    // Connected comes before the properties the login needs, and Password is read.
    const std::string Text = "object Conn1: TSQLServer\n"
                             "  Connected = True\n"
                             "  ServerName = 'stored'\n"
                             "  Username = 'reader'\n"
                             "  Password = 'given'\n"
                             "end\n";
    std::unique_ptr<host::TComponent> Loaded(host::CreateComponentFromText(Text, nullptr));
    auto* Conn = dynamic_cast<TSQLServer*>(Loaded.get());
    ASSERT_NE(Conn, nullptr);
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(scripted::CallsOf("dbinit").size(), 1u);
    // Opening as soon as Connected was read would have logged an empty server name here. The
    // single dbopen with 'stored' shows that the login waited for the later lines.
    EXPECT_EQ(scripted::CallsOf("dbopen"), std::vector<std::string>{"dbopen(login1, 'stored')"});
    EXPECT_EQ(scripted::LoginItem("login1", mvSQLdb::DBSETUSER), "reader");
    EXPECT_EQ(scripted::LoginItem("login1", mvSQLdb::DBSETPWD), "given");

    // Written back, the form says Connected and still holds no password.
    const std::string Written = host::WriteComponentToText(*Conn);
    EXPECT_NE(Written.find("Connected = True"), std::string::npos) << Written;
    EXPECT_EQ(Written.find("given"), std::string::npos) << Written;
}

// The queries are declared in the test body and outlive the connection. Destruction must therefore
// clear each one's server pointer, or the fake's destructor would call into a freed connection.
TEST_F(ScriptedConnection, DestructionClosesAndDetachesEveryQueryLastFirst) {
    std::vector<std::string> Events;
    TFakeQuery First(Server.get(), &Events, "first");
    TFakeQuery Second(Server.get(), &Events, "second");
    TFakeQuery Third(Server.get(), &Events, "third");
    Server->AddQuery(&Second);   // a second entry of one query
    First.Acquire(false);
    Third.Acquire(true);
    Server.reset();

    // The list holds first, second, third, second. The closing pass walks it from the end and
    // reaches second twice. The detaching pass logs second only once, because its first detach
    // clears FServer and a further call returns before noting anything. Each detach also closes
    // the cursor, which gives the "close" after every "detach".
    EXPECT_EQ(Events, (std::vector<std::string>{"close second", "close third", "close second",
                                                "close first", "detach second", "close second",
                                                "detach third", "close third", "detach first",
                                                "close first"}));
    for (const TFakeQuery* Q : {&First, &Second, &Third})
        EXPECT_EQ(Q->Server(), nullptr);
    // Cursors are closed repeatedly, yet each process is closed once: the fake releases only while
    // FProcess is set, and DropConnection clears it.
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
    EXPECT_EQ(Count("dbclose(proc3)"), 1);
}

// The constructor adds the first entry and AddQuery a second, while null is ignored, so the count
// goes 2, 1, 0. The fake's destructor then removes a query that is no longer listed, which must do
// no harm.
TEST_F(ScriptedConnection, RemoveQueryTakesOutOneEntry) {
    TFakeQuery Query(Server.get());
    Server->AddQuery(&Query);
    Server->AddQuery(nullptr);
    EXPECT_EQ(Server->QueryCount(), 2);
    Server->RemoveQuery(&Query);
    EXPECT_EQ(Server->QueryCount(), 1);
    Server->RemoveQuery(nullptr);
    Server->RemoveQuery(&Query);
    EXPECT_EQ(Server->QueryCount(), 0);
}

// The callbacks are plain functions without a context argument, so they collect their lines in
// variables at namespace level.
std::vector<std::string> AppTrace, ComponentTrace;
void AppCallback(const char* Line) { AppTrace.emplace_back(Line); }
void ComponentCallback(const char* Line) { ComponentTrace.emplace_back(Line); }

TEST_F(ScriptedConnection, DestructionPutsBackTheTraceCallbackItReplaced) {
    mvSQLdb::dbRegisterTraceCallback(AppCallback);
    {
        TSQLServer Bystander(nullptr);   // registers nothing, so changes nothing
    }
    // Registering returns the callback that was in place, so registering AppCallback again reads
    // the current one without changing it.
    EXPECT_EQ(mvSQLdb::dbRegisterTraceCallback(AppCallback), &AppCallback);

    Server->RegisterTraceCallback(ComponentCallback);
    // The second registration finds the component's own callback in place. It must not be
    // remembered as the one to restore, or AppCallback would be lost.
    Server->RegisterTraceCallback(ComponentCallback);
    Server->DBTrace(true);
    Server->Open();
    Server->DBTrace(false);
    EXPECT_FALSE(ComponentTrace.empty());
    Server.reset();
    // Reads the restored callback and also clears it, so that later tests start without one.
    EXPECT_EQ(mvSQLdb::dbRegisterTraceCallback(nullptr), &AppCallback);
}

}  // namespace

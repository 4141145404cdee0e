// A query whose connection goes away while its rows are being read or its edit is being
// posted, against the local server: the socket of the process is cut under FreeTDS, as a
// dropped network connection would. The fetch ends with an error, the rows read before stay,
// none is made up, and the connection's other processes go on working; a post fails and keeps
// its edit, and the connection replaces its dead base process.
#include "tests/query/LocalFixture.h"

#include "components/ServerErrors.h"
#include "components/UpdateParams.h"
#include "host/db/Field.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// The sockets this process has open, by descriptor: their inodes, read from the links in
// /proc, so that no call touches a descriptor the embedded server's threads may be closing.
std::map<int, unsigned long> OpenSockets() {
    std::map<int, unsigned long> Sockets;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code Error;
        const std::string Target = std::filesystem::read_symlink(Entry.path(), Error).string();
        unsigned long Inode = 0;
        if (!Error && std::sscanf(Target.c_str(), "socket:[%lu]", &Inode) == 1)
            Sockets[std::stoi(Entry.path().filename().string())] = Inode;
    }
    return Sockets;
}

struct TTcpSocket {
    unsigned LocalPort = 0;
    unsigned RemotePort = 0;
    unsigned State = 0;  // 1 established, 10 listening
};

// The machine's TCP sockets by inode, as the kernel lists them.
std::map<unsigned long, TTcpSocket> TcpSockets() {
    std::map<unsigned long, TTcpSocket> Sockets;
    for (const char* Table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream In(Table);
        std::string Line;
        std::getline(In, Line);  // the heading
        while (std::getline(In, Line)) {
            std::istringstream Fields(Line);
            std::string Slot, Local, Remote, State, Queues, Timer, Retransmits, Uid, Timeout;
            unsigned long Inode = 0;
            Fields >> Slot >> Local >> Remote >> State >> Queues >> Timer >> Retransmits >> Uid >> Timeout >> Inode;
            const auto PortOf = [](const std::string& Address) {
                return static_cast<unsigned>(std::stoul(Address.substr(Address.find(':') + 1), nullptr, 16));
            };
            if (Fields)
                Sockets[Inode] = {PortOf(Local), PortOf(Remote), static_cast<unsigned>(std::stoul(State, nullptr, 16))};
        }
    }
    return Sockets;
}

// The client end of a connection opened since Before: the embedded server runs in this
// process, so its end of the connection is new too; the client's end is the one whose peer
// is a port this process listens on.
int NewClientSocket(const std::map<int, unsigned long>& Before) {
    const auto Mine = OpenSockets();
    const auto Tcp = TcpSockets();
    std::set<unsigned> ListenPorts;
    for (const auto& [Fd, Inode] : Mine)
        if (const auto Found = Tcp.find(Inode); Found != Tcp.end() && Found->second.State == 10)
            ListenPorts.insert(Found->second.LocalPort);
    for (const auto& [Fd, Inode] : Mine) {
        const auto Found = Tcp.find(Inode);
        const auto Old = Before.find(Fd);
        if (Found != Tcp.end() && Found->second.State == 1 && ListenPorts.count(Found->second.RemotePort) &&
            (Old == Before.end() || Old->second != Inode))
            return Fd;
    }
    return -1;
}

// Puts a socket whose other end is closed in place of Fd: the TCP connection is closed, and
// the library's next read sees the end of the stream.
void CutConnection(int Fd) {
    int Pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
    close(Pair[1]);
    ASSERT_GE(dup2(Pair[0], Fd), 0);
    close(Pair[0]);
}

class LocalLostConnection : public LocalQuery {
protected:
    // Many more rows than one network packet holds, so most are still on the wire.
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table digits (d int not null)");
        for (int D = 0; D < 10; ++D)
            Exec("insert into digits values (" + std::to_string(D) + ")");
        Exec("create table many (n int not null)");
        Exec("insert into many select a.d * 1000 + b.d * 100 + c.d * 10 + e.d + 1 "
             "from digits a, digits b, digits c, digits e");
    }
    static constexpr int Rows = 10000;
    static int N(TRowfeed& Q) { return Q.FieldByName("n")->AsInteger(); }

    // Every cached row in order, numbered 1 .. count, none of them NULL.
    static void ExpectOnlyRealRows(TRowfeed& Q) {
        int Expected = 0;
        for (Q.First(); !Q.Eof(); Q.Next()) {
            ASSERT_FALSE(Q.FieldByName("n")->IsNull()) << "a row made up at " << Expected + 1;
            ASSERT_EQ(N(Q), ++Expected);
        }
        EXPECT_EQ(Expected, Q.CachedRecordCount());
    }
};

TEST_F(LocalLostConnection, AFetchOnALostConnectionFailsAndKeepsTheRowsRead) {
    auto Q = NewQuery("select n from many order by n");
    const auto Before = OpenSockets();
    Q->Open();
    Q->MoveBy(9);
    ASSERT_EQ(N(*Q), 10);
    const int Client = NewClientSocket(Before);
    ASSERT_GE(Client, 0) << "the query's connection was not found";
    CutConnection(Client);

    try {
        Q->Last();
        ADD_FAILURE() << "the whole result was read over a cut connection";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorMessage(), "Connection to database lost.");
    }
    const int Read = Q->CachedRecordCount();
    EXPECT_GE(Read, 10);
    EXPECT_LT(Read, Rows);
    EXPECT_TRUE(Q->AllFetched());
    EXPECT_EQ(Q->Process(), nullptr);

    Q->Last();
    EXPECT_TRUE(Q->Eof());
    EXPECT_EQ(N(*Q), Read);
    EXPECT_EQ(Q->RecordCount(), Read);
    ExpectOnlyRealRows(*Q);
    EXPECT_EQ(Exec("update many set n = n where n = 1"), 1) << "the connection itself still works";
}

// Disconnecting an open query gives up the rows not yet read, also when the connection
// keeps the process for the query's next use.
TEST_F(LocalLostConnection, DisconnectingAnOpenQueryEndsItsResult) {
    for (bool Keep : {false, true}) {
        SCOPED_TRACE(Keep ? "processes kept" : "processes closed");
        Conn->SetKeepConnections(Keep);
        auto Q = NewQuery("select n from many order by n");
        Q->Open();
        Q->MoveBy(4);
        Q->Disconnect();
        Q->Last();
        EXPECT_TRUE(Q->AllFetched());
        EXPECT_EQ(N(*Q), Q->CachedRecordCount());
        EXPECT_LT(Q->CachedRecordCount(), Rows);
        ExpectOnlyRealRows(*Q);
        Q->Close();
        Q->Open();
        EXPECT_EQ(N(*Q), 1) << "the query opens again";
    }
    Conn->SetKeepConnections(false);
}

// Posts run on the connection's base process. Lost under a post, it fails the post with an
// error, the edit and the cache stay as they were, and the connection replaces the dead
// process, so posting again writes the row.
TEST_F(LocalLostConnection, APostOnALostBaseProcessFailsKeepsTheEditAndThePoolReplacesIt) {
    Conn->Close();
    const auto Before = OpenSockets();
    Conn->Open();
    ASSERT_NE(Conn->GetBaseProcess(), nullptr);  // a base process whose socket is the new one
    const int Base = NewClientSocket(Before);
    ASSERT_GE(Base, 0) << "the base process's connection was not found";
    auto Q = NewQuery("select n from many where n <= 3 order by n");
    TUpdateParams P;
    P.KeyFields()->SetText("n");
    P.UpdateFields()->SetText("n");
    P.SetTableName("many");
    Q->SetUpdateParams(&P);
    Q->Open();
    Q->Last();
    CutConnection(Base);

    Q->First();
    Q->Edit();
    Q->FieldByName("n")->SetAsInteger(20001);
    EXPECT_THROW(Q->Post(), EmvSQLError);
    EXPECT_EQ(Q->State(), host::dsEdit);
    Q->Post();
    EXPECT_EQ(Q->State(), host::dsBrowse);
    EXPECT_EQ(N(*Q), 20001);
    EXPECT_EQ(Exec("update many set n = 1 where n = 20001"), 1) << "the first post was not written";
}

}  // namespace

// A query whose rows are still being read when its connection goes away, against the local
// server: the socket of the query's own process is cut under FreeTDS, as a dropped network
// connection would. The fetch ends with an error, the rows read before stay, none is made up,
// and the connection's other processes go on working.
#include "tests/query/LocalFixture.h"

#include "components/ServerErrors.h"
#include "host/db/Field.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

std::set<int> OpenSockets() {
    std::set<int> Sockets;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int Fd = std::stoi(Entry.path().filename().string());
        struct stat Info {};
        if (fstat(Fd, &Info) == 0 && S_ISSOCK(Info.st_mode))
            Sockets.insert(Fd);
    }
    return Sockets;
}

int Port(const sockaddr_storage& Address) {
    if (Address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(Address).sin_port);
    if (Address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(Address).sin6_port);
    return -1;
}

int LocalPort(int Fd) {
    sockaddr_storage Address{};
    socklen_t Length = sizeof Address;
    return getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) == 0 ? Port(Address) : -1;
}

int PeerPort(int Fd) {
    sockaddr_storage Address{};
    socklen_t Length = sizeof Address;
    return getpeername(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) == 0 ? Port(Address) : -1;
}

bool Listening(int Fd) {
    int Value = 0;
    socklen_t Length = sizeof Value;
    return getsockopt(Fd, SOL_SOCKET, SO_ACCEPTCONN, &Value, &Length) == 0 && Value != 0;
}

// The client end of the one connection opened since Before: the embedded server runs in
// this process, so its end of the connection is new too; the client's end is the one whose
// peer is a port this process listens on.
int NewClientSocket(const std::set<int>& Before) {
    std::set<int> ListenPorts;
    const std::set<int> Now = OpenSockets();
    for (int Fd : Now)
        if (Listening(Fd))
            ListenPorts.insert(LocalPort(Fd));
    for (int Fd : Now)
        if (!Before.count(Fd) && !Listening(Fd) && ListenPorts.count(PeerPort(Fd)))
            return Fd;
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
    const std::set<int> Before = OpenSockets();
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

}  // namespace

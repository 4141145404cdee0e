// Logging in: configured logins through DB-Library, refusals with 18456, trusted logins
// judged by the peer socket's owner, packet-size negotiation, and the checks made before
// a server starts at all.
#include "server/PeerUser.h"
#include "tests/server/DbLib.h"
#include "tests/server/TdsClient.h"
#include "tests/server/TestServer.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <memory>

namespace rowfeed::server {
namespace {

using test::LoginRequest;
using test::RawConnection;
using test::TestServer;

TEST(ServerLogin, ConfiguredLoginIsAcceptedThroughDbLib) {
    TestServer s;
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(dbname(db), "master");
    test::db_results(db, "create database shop");
    dbclose(db);

    // The database is named at login this time, so this round needs the one created above. "SA" is
    // let in with the password of "sa": case does not count in a login's name.
    DBPROCESS* shop = test::db_open(s.port(), "SA", s.password, "shop");
    ASSERT_NE(shop, nullptr);
    EXPECT_STREQ(dbname(shop), "shop");
    dbclose(shop);
}

TEST(ServerLogin, WrongPasswordOrUnknownLoginIsRefusedWith18456) {
    TestServer s;
    struct Case {
        const char* user;
        std::string password;
    };
    // In turn: a known name with a wrong password, the same name with none, and an unknown name
    // with a password that is right for "sa". All three must give the same error.
    const Case cases[] = {{"sa", s.password + "x"}, {"sa", ""}, {"nobody", s.password}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // The messages are kept from one login to the next, so without this an 18456 from the case
        // before could satisfy the check below.
        test::db_messages().clear();
        DBPROCESS* db = test::db_open(s.port(), c.user, c.password);
        EXPECT_EQ(db, nullptr);
        EXPECT_TRUE(test::saw_message(18456));
        // Reached only when the expectation above has failed, since EXPECT_EQ lets the test go on.
        if (db)
            dbclose(db);
    }
}

// Done over a raw connection to see the whole answer. The list of errors is compared as a whole,
// so a second error beside 18456 fails the test as well.
TEST(ServerLogin, RefusedLoginIsClosedByTheServer) {
    TestServer s;
    RawConnection c(s.port());
    LoginRequest request;
    request.password = "wrong";
    auto r = c.login(request);
    EXPECT_FALSE(r.login_ack);
    EXPECT_EQ(r.errors, std::vector<std::int32_t>{18456});
    EXPECT_TRUE(c.closed_by_server());
}

TEST(ServerLogin, TrustedLoginIsAcceptedOnlyFromOurOwnUserWhenAllowed) {
    // FreeTDS turns a login without a user name into Kerberos before anything reaches the
    // server, so the trusted forms are sent raw: the integrated-security flag, and an
    // empty user name.
    LoginRequest integrated;
    // This request has both the flag and an empty name, the next one the empty name alone, so each
    // form is tried against both servers below.
    integrated.user = "";
    integrated.integrated = true;
    LoginRequest empty_user;
    empty_user.user = "";
    for (const LoginRequest& request : {integrated, empty_user}) {
        TestServer allowed(true);
        RawConnection a(allowed.port());
        auto ok = a.login(request);
        EXPECT_TRUE(ok.login_ack);
        EXPECT_TRUE(ok.errors.empty());

        // The same request from the same user; only the constructor's argument differs, so the
        // refusal can come from nothing else.
        TestServer refused(false);
        RawConnection b(refused.port());
        auto no = b.login(request);
        EXPECT_FALSE(no.login_ack);
        EXPECT_EQ(no.errors, std::vector<std::int32_t>{18456});
    }
}

TEST(ServerLogin, OwnOsUserWithoutPasswordIsATrustedLogin) {
    // What a client without an integrated login of its own sends for a trusted login. Only
    // the empty password makes it one: with any password it is a configured login like another.
    const std::string me = current_user_name();
    struct Case {
        std::string user;
        std::string password;
        bool allowed;                           // trusted logins on
        bool accepted;
    };
    // Only the first row is accepted. Each row after it changes one thing: trusted logins off, a
    // password given, another user's name.
    const Case cases[] = {
        {me, "", true, true},
        {me, "", false, false},
        {me, "not the password", true, false},
        {"not-" + me, "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + (c.password.empty() ? " without a password" : " with a password") +
                     (c.allowed ? ", trusted logins on" : ", trusted logins off"));
        // Whether trusted logins are on is fixed when the server is made, so each case needs its
        // own.
        TestServer s(c.allowed);
        RawConnection conn(s.port());
        LoginRequest request;
        request.user = c.user;
        request.password = c.password;
        auto r = conn.login(request);
        EXPECT_EQ(r.login_ack, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(r.errors, std::vector<std::int32_t>{18456});
            EXPECT_TRUE(conn.closed_by_server());
        }
    }
}

// Sockets made on this thread while it lives belong to another user: the kernel gives a
// socket the filesystem user of the thread that makes it, which only root may change.
class SocketsOfUser {
public:
    // setfsuid returns the user that was set before, whether or not the change worked, so one call
    // both switches and saves. It reports no failure, which is why the test checks for root before
    // using this class.
    explicit SocketsOfUser(uid_t uid) : previous_(setfsuid(uid)) {}
    ~SocketsOfUser() { setfsuid(previous_); }
    // A copy would put the old user back a second time, at the end of its own life.
    SocketsOfUser(const SocketsOfUser&) = delete;
    SocketsOfUser& operator=(const SocketsOfUser&) = delete;

private:
    uid_t previous_;
};

TEST(ServerLogin, TrustedLoginFromAnotherOsUsersSocketIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a socket that belongs to another user";
    TestServer s(true);
    LoginRequest own_name;
    own_name.user = current_user_name();
    LoginRequest integrated;
    integrated.user = "";
    integrated.integrated = true;
    // Both forms are accepted from our own user in the tests above, so here only the socket's
    // owner can be the reason for the refusal.
    for (const LoginRequest& request : {own_name, integrated}) {
        SCOPED_TRACE(request.integrated ? "integrated" : "own name without a password");
        std::unique_ptr<RawConnection> conn;
        {
            // The other user lasts just for the making of the connection. The login after this
            // block runs as our own user again, but the socket keeps the owner it was made with.
            SocketsOfUser nobody(65534);
            conn = std::make_unique<RawConnection>(s.port());
        }
        auto r = conn->login(request);
        EXPECT_FALSE(r.login_ack);
        EXPECT_EQ(r.errors, std::vector<std::int32_t>{18456});
    }
}

TEST(ServerLogin, PeerSocketOwnerIsFoundByBothEnds) {
    // Laid out like Linux's /proc/net/tcp. Row 0 is the listener; rows 1 and 2 are the two ends of
    // one connection, with the same addresses swapped and different uids, so a lookup that mixed
    // up local and remote would return the wrong user.
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0599 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:D431 0100007F:0599 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   2: 0100007F:0599 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
    // The first address is the local end and the second the remote one: this finds row 1 with uid
    // 1000, and the swapped pair on the next line finds row 2 with uid 0.
    EXPECT_EQ(find_socket_owner(table, "0100007F:D431", "0100007F:0599"), 1000u);
    EXPECT_EQ(find_socket_owner(table, "0100007F:0599", "0100007F:D431"), 0u);
    // No row has this local address. The answer is nullopt and not 0, since 0 is root's uid.
    EXPECT_EQ(find_socket_owner(table, "0100007F:D432", "0100007F:0599"), std::nullopt);
}

TEST(ServerLogin, PacketSizeIsNegotiatedWithinBounds) {
    TestServer s;
    struct Case {
        std::uint32_t asked;
        const char* given;
    };
    // Asking for 0 gives the default of 4096, 100 is raised to the lower bound of 512, 8192 is
    // taken as it is, and 1000000 is cut to the upper bound of 32767.
    const Case cases[] = {{0, "4096"}, {100, "512"}, {8192, "8192"}, {1000000, "32767"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        RawConnection conn(s.port());
        LoginRequest request;
        request.password = s.password;
        request.packet_size = c.asked;
        auto r = conn.login(request);
        EXPECT_TRUE(r.login_ack);
        EXPECT_EQ(r.packet_size, c.given);
        EXPECT_EQ(r.databases, std::vector<std::string>{"master"});
    }
}

TEST(ServerLogin, TdsVersionsBefore72AreRefused) {
    TestServer s;
    RawConnection c(s.port());
    LoginRequest request;
    request.password = s.password;
    // This is TDS 7.1, below the bound. The password is right, so the version alone causes the
    // refusal.
    request.tds_version = 0x71000001;
    auto r = c.login(request);
    EXPECT_FALSE(r.login_ack);
    EXPECT_TRUE(c.closed_by_server());
}

TEST(ServerLogin, UnsafeOrIncompleteOptionsStopTheStart) {
    auto dir = std::filesystem::temp_directory_path() / "rowfeed-server-options";
    // Gives options that are complete; each of the three bad sets below spoils one thing, so it is
    // that thing which makes the constructor throw.
    auto options = [&] {
        ServerOptions o;
        o.data_dir = dir;
        o.logins = {{"sa", "pw"}};
        return o;
    };
    ServerOptions remote = options();
    remote.listen_address = "0.0.0.0";
    ServerOptions no_password = options();
    no_password.logins = {{"sa", ""}};
    ServerOptions no_login = options();
    no_login.logins.clear();
    for (const auto& o : {remote, no_password, no_login}) {
        EXPECT_THROW(Server{o}, std::runtime_error);
    }
    // The counterpart of the remote address above: "::1" is the IPv6 loopback address and needs no
    // further permission.
    ServerOptions v6 = options();
    v6.listen_address = "::1";
    Server ok(v6);
    EXPECT_NE(ok.port(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rowfeed::server

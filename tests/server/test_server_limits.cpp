// The server under hostile clients: whatever one connection sends (nesting past the limit,
// messages too long, lengths that lie, a login trickled in), that connection is answered or
// closed and the next client logs in as usual; past the connection limit a client is refused
// with 17809 until a session ends.
#include "server/protocol/Packet.h"
#include "server/protocol/Wire.h"
#include "tests/server/TdsClient.h"
#include "tests/server/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace rowfeed::server {
namespace {

using protocol::PacketType;
using test::LoginRequest;
using test::RawConnection;
using test::TestServer;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One packet with the header given as it is, whatever it claims.
std::string packet(std::uint8_t type, std::uint8_t status, std::size_t claimed_length, std::string_view body) {
    std::string p;
    protocol::put_u8(p, type);
    protocol::put_u8(p, status);
    protocol::put_u16_be(p, static_cast<std::uint16_t>(claimed_length));
    p.append(4, '\0');
    p += body;
    return p;
}

std::string login7(const TestServer& s) {
    LoginRequest request;
    request.password = s.password;
    return test::login7_payload(request);
}

bool logs_in(const TestServer& s) {
    RawConnection c(s.port());
    LoginRequest request;
    request.password = s.password;
    return c.login(request).login_ack;
}

struct HostileStart {
    const char* what;
    bool after_prelogin;                                    // sent once PRELOGIN was answered
    std::function<std::string(const TestServer&)> bytes;    // sent; then the client stops writing
};

const HostileStart hostile_starts[] = {
    {"PRELOGIN packets past the login message limit, never ending",
     false, [](const TestServer&) { return repeat(packet(18, 0, 4096, std::string(4088, 'p')), 4); }},
    {"LOGIN7 past the login message limit", true,
     [](const TestServer& s) {
         std::string big = login7(s);
         big.resize(protocol::max_login_message_size + 1, 'x');
         return test::frame(PacketType::Login7, big);
     }},
    {"packet shorter than its header", false, [](const TestServer&) { return packet(18, 1, 4, ""); }},
    {"unknown packet type", false, [](const TestServer&) { return packet(99, 1, 8, ""); }},
    {"LOGIN7 whose length field lies", true,
     [](const TestServer& s) {
         std::string l = login7(s);
         l[1] = 0x10;                               // 4096 and more, for a message of a few hundred bytes
         return test::frame(PacketType::Login7, l);
     }},
    {"LOGIN7 whose user name lies outside it", true,
     [](const TestServer& s) {
         std::string l = login7(s);
         l[40] = static_cast<char>(0xF0);           // the user name's offset
         l[41] = static_cast<char>(0x7F);
         return test::frame(PacketType::Login7, l);
     }},
    {"a batch before any login", false, [](const TestServer&) { return test::frame(PacketType::SqlBatch, test::sql_batch_payload("select 1")); }},
};

// Each is refused as soon as it is seen: the server's 30 s login deadline never comes into it.
TEST(ServerLimits, AHostileStartIsRefusedAtOnceAndTheNextClientLogsIn) {
    TestServer s;
    for (const auto& h : hostile_starts) {
        SCOPED_TRACE(h.what);
        {
            RawConnection c(s.port());
            if (h.after_prelogin) {
                c.send(test::frame(PacketType::PreLogin, test::recorded_prelogin()));
                c.receive();
            }
            c.send(h.bytes(s));
            EXPECT_EQ(test::read_tokens(c.receive()).errors, std::vector<std::int32_t>{4002});
            EXPECT_TRUE(c.closed_by_server());
        }
        EXPECT_TRUE(logs_in(s));
    }
}

TEST(ServerLimits, NestingPastTheLimitIsRefusedAndTheSessionGoesOn) {
    TestServer s;
    RawConnection c(s.port());
    LoginRequest request;
    request.password = s.password;
    ASSERT_TRUE(c.login(request).login_ack);
    const std::string batches[] = {
        "select " + repeat("(", 20000) + "1" + repeat(")", 20000),
        repeat("if 1 = 1 ", 20000) + "select 1",
        repeat("begin ", 20000) + "select 1" + repeat(" end", 20000),
    };
    for (const auto& sql : batches) {
        c.send(test::frame(PacketType::SqlBatch, test::sql_batch_payload(sql)));
        EXPECT_EQ(test::read_tokens(c.receive()).errors, std::vector<std::int32_t>{191});
    }
    c.send(test::frame(PacketType::SqlBatch, test::sql_batch_payload("declare @x int set @x = 1")));
    auto r = test::read_tokens(c.receive());
    EXPECT_TRUE(r.errors.empty());
    EXPECT_FALSE(r.done_status.empty());
    EXPECT_TRUE(logs_in(s));
}

TEST(ServerLimits, ALoginCutShortOrTrickledInIsClosedAtTheLoginDeadline) {
    TestServer s(true, [](ServerOptions& o) { o.login_timeout = std::chrono::milliseconds(500); });
    {
        RawConnection cut(s.port());
        cut.send(packet(18, 1, 4096, std::string("\x00\x00\x06", 3)));
        EXPECT_TRUE(cut.closed_by_server());
    }
    RawConnection trickle(s.port());
    // Each byte comes well within the deadline, so only a deadline for the whole login ends it.
    trickle.send(packet(16, 1, 4096, ""));
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        try {
            trickle.send("x");
        } catch (const std::exception&) {
            closed = true;
        }
        closed = closed || trickle.closed_by_server(100);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(logs_in(s));
}

TEST(ServerLimits, PastTheConnectionLimitALoginIsRefusedWith17809UntilASessionEnds) {
    TestServer s(true, [](ServerOptions& o) { o.max_connections = 2; });
    LoginRequest request;
    request.password = s.password;
    auto first = std::make_unique<RawConnection>(s.port());
    RawConnection second(s.port());
    ASSERT_TRUE(first->login(request).login_ack);
    ASSERT_TRUE(second.login(request).login_ack);
    {
        RawConnection third(s.port());
        auto r = third.login(request);
        EXPECT_FALSE(r.login_ack);
        EXPECT_EQ(r.errors, std::vector<std::int32_t>{17809});
        EXPECT_TRUE(third.closed_by_server());
    }
    first.reset();
    // The session ends once its thread has seen the close; until then the limit holds.
    bool admitted = false;
    for (int i = 0; i < 50 && !admitted; ++i) {
        admitted = logs_in(s);
        if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(admitted);
}

}  // namespace
}  // namespace rowfeed::server

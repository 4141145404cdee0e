// The wire layer on its own: framing, LOGIN7, PRELOGIN, RPC parameters, UTF-16 and the
// DONE bookkeeping of a response, each fed bytes built the way FreeTDS builds them.
#include "server/protocol/Login7.h"
#include "server/protocol/Packet.h"
#include "server/protocol/Prelogin.h"
#include "server/protocol/Requests.h"
#include "server/protocol/ResultWriter.h"
#include "server/protocol/Tokens.h"
#include "server/protocol/Utf16.h"
#include "server/protocol/Wire.h"
#include "tests/server/TdsClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace rowfeed::server {
namespace {

using namespace protocol;
using test::MemoryTransport;

// Returns only the first message: transport and reader are made anew on each call, so whatever
// follows it in the bytes is dropped.
std::optional<ClientMessage> read_one(const std::string& bytes) {
    MemoryTransport t(bytes);
    MessageReader r(t);
    return r.read();
}

// Writes the eight-byte packet header by hand: type, status, big-endian length and four bytes left
// zero. The length is taken as given, so a case can lie about it; an honest one counts the header
// too, as 10 does for "ab".
std::string header(std::uint8_t type, std::uint8_t status, std::uint16_t length) {
    std::string h;
    put_u8(h, type);
    put_u8(h, status);
    put_u16_be(h, length);
    h.append(4, '\0');
    return h;
}

TEST(ServerWire, MessageSplitOverPacketsIsReassembled) {
    std::string payload(5000, 'x');
    payload[4999] = 'y';
    auto m = read_one(test::frame(PacketType::SqlBatch, payload, 512));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, PacketType::SqlBatch);
    EXPECT_EQ(m->payload, payload);
}

TEST(ServerWire, IgnoredMessageIsSkipped) {
    // Both flags are set, so the ignored message is complete in one packet of 8 + 2 bytes. The
    // reader has to drop "ab" and go on to the next message.
    std::string stream = header(1, status_end_of_message | status_ignore, 10) + "ab" +
                         test::frame(PacketType::SqlBatch, "cd");
    auto m = read_one(stream);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "cd");
}

TEST(ServerWire, BadFramingIsRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // An honest length is 8 plus the data, so 7 is too short for its own header and 100 promises
    // 92 bytes where three arrive. Status 0 says that more packets follow, which makes an end of
    // input after it an error rather than a normal close.
    const Case cases[] = {
        {"length below the header", header(1, 1, 7)},
        {"length above the packet limit", header(1, 1, 40000) + std::string(100, 'a')},
        {"unknown type", header(0x55, 1, 8)},
        {"type change inside a message", header(1, 0, 10) + "ab" + header(3, 1, 10) + "cd"},
        {"closed inside a packet", header(1, 1, 100) + "abc"},
        {"closed between packets", header(1, 0, 10) + "ab"},
        {"attention continued", header(6, 0, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(read_one(c.bytes), ProtocolError);
    }
}

// Endless packets without an end-of-message flag: the reader must give up at the message
// limit instead of growing without bound.
class EndlessPackets : public Transport {
public:
    bool read_exact(char* buf, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i, ++pos_) {
            // pos_ runs on between calls, so however the reader slices its reads, a header turns
            // up at each multiple of max_packet_size: type 1, status 0, then the full packet size
            // with its high byte first.
            std::size_t at = pos_ % max_packet_size;
            buf[i] = at == 0 ? 1 : at == 2 ? char(max_packet_size >> 8)
                                 : at == 3 ? char(max_packet_size & 0xFF) : 0;
        }
        return true;
    }
    bool readable_now() override { return true; }
    void write_all(const char*, std::size_t) override {}
    std::size_t pos_ = 0;
};

TEST(ServerWire, MessageLargerThanTheLimitIsRefused) {
    EndlessPackets t;
    MessageReader r(t);
    constexpr std::size_t limit = 1u << 20;
    r.set_max_message_size(limit);
    EXPECT_THROW(r.read(), ProtocolError);
    // pos_ counts headers too, and the reader may take in the packet that crosses the limit before
    // it gives up; two packets of slack allow for both.
    EXPECT_LE(t.pos_, limit + 2 * max_packet_size);
}

TEST(ServerWire, Login7RoundTrips) {
    test::LoginRequest request;
    // LOGIN7 gives field lengths in UTF-16 units: "Zoë" is three units but four bytes of UTF-8, so
    // mixing up the two would cut or overrun the name.
    request.user = "Zoë";
    request.password = "pä55word";
    request.database = "shop";
    request.packet_size = 8192;
    Login7Request login = parse_login7(test::login7_payload(request));
    EXPECT_EQ(login.user_name, "Zoë");
    EXPECT_EQ(login.password, "pä55word");
    EXPECT_EQ(login.database, "shop");
    EXPECT_EQ(login.packet_size, 8192u);
    EXPECT_EQ(login.tds_version, 0x74000004u);
    EXPECT_FALSE(login.integrated_security);
    request.integrated = true;
    EXPECT_TRUE(parse_login7(test::login7_payload(request)).integrated_security);
}

TEST(ServerWire, MalformedLogin7IsRefused) {
    test::LoginRequest request;
    request.password = "x";
    const std::string good = test::login7_payload(request);
    std::string past_end = good;
    past_end[40] = static_cast<char>(0xF0);     // user name offset beyond the message
    std::string long_field = good;
    long_field[42] = static_cast<char>(0xFF);   // user name length beyond the message
    std::string wrong_length = good;
    // The message opens with its own total length, low byte first. Adding one makes it disagree
    // with the bytes present, even if the low byte wraps to zero.
    wrong_length[0] = static_cast<char>(good[0] + 1);
    // Sixty bytes end the message inside the table of offsets and lengths, before any field data.
    for (const std::string& bad : {good.substr(0, 60), past_end, long_field, wrong_length}) {
        EXPECT_THROW(parse_login7(bad), ProtocolError);
    }
}

TEST(ServerWire, PreloginAnswerDeclinesEncryption) {
    EXPECT_EQ(parse_prelogin(test::recorded_prelogin()).encryption, Encryption::Off);
    EXPECT_EQ(parse_prelogin(build_prelogin_response()).encryption, Encryption::NotSupported);
    std::string bad = test::recorded_prelogin();
    bad[2] = static_cast<char>(0x7F);           // the version option points past the end
    EXPECT_THROW(parse_prelogin(bad), ProtocolError);
    // Three bytes hold an option's token and offset but not its length. The explicit count is
    // needed, as a plain C string would end at the first zero byte.
    EXPECT_THROW(parse_prelogin(std::string("\x00\x00\x05", 3)), ProtocolError);
}

using test::RpcBuilder;

// Takes ints so that values such as 0xE7 can be written without a cast; a braced list of signed
// char would reject them as narrowing.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b)
        s.push_back(static_cast<char>(x));
    return s;
}

const std::string collation = bytes({0x09, 0x04, 0xD0, 0x00, 0x34});

TEST(ServerWire, RpcParametersOfEveryTypeDecode) {
    std::string ntext_value = utf8_to_utf16le("Grüße");
    std::string nvarchar = bytes({0xE7, 0x40, 0x1F}) + collation;
    // The length counts bytes, not characters: "Grüße" is five UTF-16 units, so 10.
    put_u16_le(nvarchar, static_cast<std::uint16_t>(ntext_value.size()));
    nvarchar += ntext_value;
    std::string text = bytes({0x23, 0xFF, 0xFF, 0xFF, 0x7F}) + collation + bytes({3, 0, 0, 0}) + "abc";
    // A (max) value: 0xFFFF in place of a maximum, a total of 5, then chunks of 2 and 3 bytes and
    // an empty one to end. The parser has to join the two into "hello".
    std::string plp = bytes({0xA7, 0xFF, 0xFF}) + collation + bytes({5, 0, 0, 0, 0, 0, 0, 0}) +
                      bytes({2, 0, 0, 0}) + "he" + bytes({3, 0, 0, 0}) + "llo" + bytes({0, 0, 0, 0});
    RpcBuilder rpc("#p1");
    // Money puts its high half first, so "@m" is a zero half and then 0x2710, 10000. "@n" gives
    // size 5, precision 9 and scale 2, then length 5, sign 1 for positive and 0x3039, 12345, hence
    // 123.45. "@null" is an int of length 0.
    rpc.param("@i", bytes({0x26, 4, 4, 42, 0, 0, 0}))
        .param("@t", bytes({0x30, 200}))
        .param("@s", bytes({0x34, 0xFE, 0xFF}))
        .param("@b", bytes({0x7F, 0, 0, 0, 0, 0, 0, 0, 0x80}))
        .param("@bit", bytes({0x68, 1, 1, 1}))
        .param("@f", bytes({0x6D, 8, 8, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}))
        .param("@r", bytes({0x3B, 0, 0, 0x20, 0x40}))
        .param("@m", bytes({0x6E, 8, 8, 0, 0, 0, 0, 0x10, 0x27, 0, 0}))
        .param("@sm", bytes({0x7A, 0x10, 0x27, 0, 0}))
        .param("@d", bytes({0x6F, 8, 8, 0x10, 0, 0, 0, 0x2C, 0x01, 0, 0}))
        .param("@sd", bytes({0x3A, 2, 0, 60, 0}))
        .param("@v", bytes({0xA7, 20, 0}) + collation + bytes({2, 0}) + "hi")
        .param("@nv", nvarchar)
        .param("@txt", text)
        .param("@img", bytes({0x22, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}))
        .param("@vb", bytes({0xA5, 10, 0, 2, 0, 0xDE, 0xAD}))
        .param("@n", bytes({0x6C, 5, 9, 2, 5, 1, 0x39, 0x30, 0, 0}))
        .param("@null", bytes({0x26, 4, 0}))
        .param("@max", plp);
    auto calls = parse_rpc(rpc.body);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].procedure, "#p1");
    const auto& p = calls[0].params;
    // The loop below walks p but indexes expect as well, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(p.size(), 19u);
    struct Expect {
        const char* name;
        SqlType type;
        Value::Kind kind;
    };
    // The declared type survives a NULL, as "@img" and "@null" show. National text maps to the
    // same type as plain text, and "@max", sent as varchar(max), becomes Text.
    const Expect expect[] = {
        {"@i", SqlType::Int, Value::Kind::Integer},
        {"@t", SqlType::TinyInt, Value::Kind::Integer},
        {"@s", SqlType::SmallInt, Value::Kind::Integer},
        {"@b", SqlType::BigInt, Value::Kind::Integer},
        {"@bit", SqlType::Bit, Value::Kind::Integer},
        {"@f", SqlType::Float, Value::Kind::Float},
        {"@r", SqlType::Real, Value::Kind::Float},
        {"@m", SqlType::Money, Value::Kind::Integer},
        {"@sm", SqlType::SmallMoney, Value::Kind::Integer},
        {"@d", SqlType::DateTime, Value::Kind::DateTime},
        {"@sd", SqlType::SmallDateTime, Value::Kind::DateTime},
        {"@v", SqlType::VarChar, Value::Kind::Bytes},
        {"@nv", SqlType::VarChar, Value::Kind::Bytes},
        {"@txt", SqlType::Text, Value::Kind::Bytes},
        {"@img", SqlType::Image, Value::Kind::Null},
        {"@vb", SqlType::VarBinary, Value::Kind::Bytes},
        {"@n", SqlType::Numeric, Value::Kind::Decimal},
        {"@null", SqlType::Int, Value::Kind::Null},
        {"@max", SqlType::Text, Value::Kind::Bytes},
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(p[i].name, expect[i].name);
        EXPECT_EQ(p[i].type, expect[i].type);
        EXPECT_EQ(p[i].value.kind, expect[i].kind);
    }
    EXPECT_EQ(p[0].value.integer, 42);
    EXPECT_EQ(p[1].value.integer, 200);
    EXPECT_EQ(p[2].value.integer, -2);
    EXPECT_EQ(p[3].value.integer, INT64_MIN);
    EXPECT_EQ(p[4].value.integer, 1);
    EXPECT_EQ(p[5].value.real, 1.5);
    EXPECT_EQ(p[6].value.real, 2.5);
    EXPECT_EQ(p[7].value.integer, 10000);       // 1.0000 money
    EXPECT_EQ(p[8].value.integer, 10000);
    EXPECT_EQ(p[9].value.datetime.days, 16);
    // 0x012C is 300 ticks, one second at 300 ticks a second.
    EXPECT_EQ(p[9].value.datetime.ticks, 300u);
    EXPECT_EQ(p[10].value.datetime.days, 2);
    // The wire counts minutes here; 60 of them at 18000 ticks each make 1,080,000, one hour.
    EXPECT_EQ(p[10].value.datetime.ticks, 60u * 18000);
    EXPECT_EQ(p[11].value.bytes, "hi");
    EXPECT_EQ(p[12].value.bytes, "Grüße");
    EXPECT_EQ(p[13].value.bytes, "abc");
    EXPECT_EQ(p[15].value.bytes, "\xDE\xAD");
    EXPECT_EQ(p[16].precision, 9);
    EXPECT_EQ(p[16].scale, 2);
    EXPECT_FALSE(p[16].value.decimal.negative);
    EXPECT_EQ(p[16].value.decimal.magnitude[0], 0x39);
    EXPECT_EQ(p[16].value.decimal.magnitude[1], 0x30);
    EXPECT_EQ(p[18].value.bytes, "hello");
}

TEST(ServerWire, RpcTemporalAndGuidParametersDecodeToTheirStoredForms) {
    // 2024-02-29 is day 738944 since 1 January of year 1; 13:45:10.1234567 is 495101234567
    // ticks of 100 ns.
    const std::string date = bytes({0x80, 0x46, 0x0B});
    struct Case {
        const char* name;
        std::string type_and_value;
        SqlType type;
        const char* text;                       // nullptr: NULL
    };
    // The scale sets both unit and width. At scale 0 three bytes hold 0xC166, 49510 seconds or
    // 13:45:10; at scale 3 four bytes count milliseconds and, with the three of the date, give
    // length 7. A GUID's first three groups are low byte first, so 33 22 11 00 reads 00112233,
    // while its last eight bytes keep their order.
    const Case cases[] = {
        {"@date", bytes({0x28, 3}) + date, SqlType::Date, "2024-02-29"},
        {"@time7", bytes({0x29, 7, 5, 0x87, 0x4D, 0x55, 0x46, 0x73}), SqlType::Time, "13:45:10.1234567"},
        {"@time0", bytes({0x29, 0, 3, 0x66, 0xC1, 0x00}), SqlType::Time, "13:45:10"},
        {"@dt2_3", bytes({0x2A, 3, 7, 0xEB, 0x76, 0xF3, 0x02}) + date, SqlType::DateTime2,
         "2024-02-29 13:45:10.123"},
        // 23:30 UTC on the 28th at +02:00 is 01:30 on the 29th, local.
        {"@dto", bytes({0x2B, 0, 8, 0x78, 0x4A, 0x01, 0x7F, 0x46, 0x0B, 0x78, 0x00}),
         SqlType::DateTimeOffset, "2024-02-29 01:30:00 +02:00"},
        {"@guid", bytes({0x24, 16, 16, 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99,
                         0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}),
         SqlType::UniqueIdentifier, "00112233-4455-6677-8899-AABBCCDDEEFF"},
        {"@nulldate", bytes({0x28, 0}), SqlType::Date, nullptr},
        {"@nullguid", bytes({0x24, 16, 0}), SqlType::UniqueIdentifier, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto calls = parse_rpc(RpcBuilder("#p").param(c.name, c.type_and_value).body);
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].params.size(), 1u);
        const RpcParam& p = calls[0].params[0];
        EXPECT_EQ(p.type, c.type);
        if (c.text) {
            // Temporal values and GUIDs are held as text in Bytes; p.type is what tells them from
            // a string.
            ASSERT_EQ(p.value.kind, Value::Kind::Bytes);
            EXPECT_EQ(p.value.bytes, c.text);
        } else {
            EXPECT_EQ(p.value.kind, Value::Kind::Null);
        }
    }
}

TEST(ServerWire, RpcParameterTheServerWillNotTakeIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        std::string type_and_value;
        std::int32_t number;
    };
    // Three kinds of refusal: 8009 for a type that is not taken, 8016 for a length, precision or
    // scale the type cannot have, 8023 for a value out of range. Five bytes of 0xFF at scale 7 are
    // about 109951 seconds, more than the 86400 of a day.
    const Case cases[] = {
        {"xml", bytes({0xF1, 0}) + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 8009},
        {"sql_variant", bytes({0x62, 0x10, 0, 0, 0, 0, 0, 0, 0}), 8009},
        {"int of three bytes", bytes({0x26, 3, 3, 1, 2, 3}), 8016},
        {"time of scale 8", bytes({0x29, 8, 5, 0, 0, 0, 0, 0}), 8016},
        {"date of two bytes", bytes({0x28, 2, 1, 2}), 8016},
        {"time past midnight", bytes({0x29, 7, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 8023},
        {"date after 9999", bytes({0x28, 3, 0xFF, 0xFF, 0xFF}), 8023},
        {"decimal of precision 0", bytes({0x6A, 17, 0, 0, 0}), 8016},
        {"decimal with scale over precision", bytes({0x6A, 5, 4, 5, 0}), 8016},
        {"guid of 8 bytes", bytes({0x24, 8, 0}), 8016},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // A good parameter goes first so that the message has to name position 2, counted from
            // one.
            parse_rpc(RpcBuilder("#p").param("@ok", bytes({0x26, 4, 4, 1, 0, 0, 0}))
                          .param("@bad", c.type_and_value).body);
            // Without this an accepted parameter would pass unnoticed, since the checks sit in the
            // catch block.
            ADD_FAILURE() << "accepted";
        } catch (const RequestRefused& refused) {
            EXPECT_EQ(refused.message().number, c.number);
            EXPECT_EQ(refused.message().severity, 16);
            EXPECT_NE(refused.message().text.find("Parameter 2 (\"@bad\")"), std::string::npos)
                << refused.message().text;
        }
    }
}

TEST(ServerWire, RpcByProcedureIdAndSeveralCalls) {
    std::string body;
    // A headers block that holds nothing but its own length of 4.
    put_u32_le(body, 4);
    // 0xFFFF where a name's length would stand says that a procedure number follows, here 10 for
    // sp_executesql.
    put_u16_le(body, 0xFFFF);
    put_u16_le(body, 10);
    put_u16_le(body, 0);
    put_u8(body, 0x80);
    // Headers come once per message, so the second call drops the 22 bytes the builder puts in
    // front.
    std::string second = RpcBuilder("#p2").body.substr(22);
    auto calls = parse_rpc(body + second);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].procedure, "sp_executesql");
    EXPECT_EQ(calls[1].procedure, "#p2");
}

TEST(ServerWire, MalformedRpcIsRefused) {
    RpcBuilder good("#p");
    good.param("@v", bytes({0xA7, 20, 0}) + collation + bytes({2, 0}) + "hi");
    const std::string& b = good.body;
    std::string huge_value = b;
    huge_value[huge_value.size() - 4] = static_cast<char>(0xFE);  // claims 254 bytes
    // The last 12 bytes are all of "@v" after its name: 3 of type and maximum, 5 of collation, 2
    // of length and "hi". A type byte the parser does not know takes their place.
    std::string bad_type = b.substr(0, b.size() - 12) + bytes({0x99, 0, 0});
    std::string bad_headers = b;
    bad_headers[0] = static_cast<char>(0xFF);
    // The chunk claims 0x7FFFFFFF bytes and none follow, so its length has to be checked against
    // what is left.
    std::string bad_plp = RpcBuilder("#p").param("@v", bytes({0xA7, 0xFF, 0xFF}) + collation +
                                                 bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})).body;
    for (const std::string& bad : {b.substr(0, b.size() - 1), huge_value, bad_type, bad_headers, bad_plp}) {
        EXPECT_THROW(parse_rpc(bad), ProtocolError);
    }
}

TEST(ServerWire, Utf16ConversionsReplaceIllFormedInput) {
    // The characters take one, two, three and four bytes of UTF-8 in turn. The last needs a
    // surrogate pair, so four characters make five UTF-16 units.
    std::string text = "aé€😀";
    EXPECT_EQ(utf16le_to_utf8(utf8_to_utf16le(text)), text);
    EXPECT_EQ(utf16_length(text), 5u);
    // A high surrogate with no partner becomes one U+FFFD, and the "A" after it is kept. The
    // literal is in two parts because the A would otherwise be read as part of the hex escape.
    EXPECT_EQ(utf16le_to_utf8(bytes({0x00, 0xD8, 0x41, 0x00})), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(utf16le_to_utf8(bytes({0x41, 0x00, 0x42})), "A\xEF\xBF\xBD");
    EXPECT_EQ(utf16le_to_utf8(utf8_to_utf16le("\xC3")), "\xEF\xBF\xBD");
}

// Runs a scripted engine against a ResultWriter and reads the response back.
test::Response respond(const std::function<void(ResultWriter&)>& script,
                       const std::string& client_input = "") {
    MemoryTransport t(client_input);
    MessageReader reader(t);
    PacketWriter packets(t, 512);
    AttentionWatch watch(t, reader);
    ResultWriter w(packets, watch, "TEST");
    w.begin_response();
    script(w);
    w.end_response();
    // Reading the output back through MessageReader checks the framing of the response as well as
    // its tokens.
    MemoryTransport back(t.output);
    MessageReader r(back);
    auto m = r.read();
    // ASSERT_TRUE cannot be used in a function that returns a value, hence the fallback to an
    // empty payload below.
    EXPECT_TRUE(m);
    return test::read_tokens(m ? m->payload : "");
}

// A (max) column: 0xFFFF for its length in the metadata, each value its total length, one
// chunk and the empty chunk, NULL as the all-ones length. DB-Library is sent text instead.
TEST(ServerWire, MaxColumnsTravelChunked) {
    ColumnInfo col;
    col.name = "m";
    col.type = SqlType::Text;
    col.national = true;
    col.max = true;
    std::vector<ColumnInfo> cols{col};
    std::vector<WireColumn> wire{wire_column(col)};
    std::string meta;
    put_col_metadata(meta, cols, wire);
    // Nine bytes come before the type: token 1, column count 2, user type 4, flags 2.
    EXPECT_EQ(meta.substr(9, 3), bytes({0xE7, 0xFF, 0xFF}));     // nvarchar, PLP length
    Value v;
    v.kind = Value::Kind::Bytes;
    v.bytes = "hé";
    std::string row;
    put_row(row, wire, {v});
    // "hé" is three bytes of UTF-8 but four of UTF-16, so both the total and the chunk length say
    // 4.
    EXPECT_EQ(row, bytes({0xD1, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'h', 0, 0xE9, 0, 0, 0, 0, 0}));
    std::string null_row;
    put_row(null_row, wire, {Value{}});
    EXPECT_EQ(null_row, bytes({0xD1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    ClientKind db_library;
    db_library.db_library = true;
    EXPECT_EQ(wire_column(as_sent_to(col, db_library)).type, 0x63);           // ntext
    EXPECT_EQ(wire_column(as_sent_to(col, ClientKind{})).type, 0xE7);
}

TEST(ServerWire, LastDoneOfABatchHasNoMoreFlag) {
    auto r = respond([](ResultWriter& w) {
        w.end_statement({true, 3, false, false});
        w.message({208, 1, 16, "Invalid object name 'x'.", "", 1});
        w.end_statement({false, 0, true, false});
        w.end_statement({true, 1, false, false});
    });
    using namespace done_status;
    EXPECT_EQ(r.errors, std::vector<std::int32_t>{208});
    // Whether a statement is the last is not known when it ends, so its more flag can be settled
    // only by what comes next, another call or end_response.
    EXPECT_EQ(r.done_status, (std::vector<std::uint16_t>{count | more, error | more, count}));
}

TEST(ServerWire, EmptyBatchStillEndsWithDone) {
    auto r = respond([](ResultWriter&) {});
    // A client reads until a DONE without more, so even a response with no statements needs one.
    EXPECT_EQ(r.done_status, std::vector<std::uint16_t>{0});
}

TEST(ServerWire, ProcedureCallEndsWithReturnStatusAndDoneProc) {
    auto r = respond([](ResultWriter& w) {
        w.end_statement({true, 2, false, true});
        w.return_status(0);
        w.end_call();
    });
    using namespace done_status;
    // The statement inside the procedure keeps more although no other statement follows, because
    // the end of the call is still to come.
    EXPECT_EQ(r.done_status, (std::vector<std::uint16_t>{count | more, final}));
}

TEST(ServerWire, AttentionDuringARequestIsAcknowledged) {
    bool stopped = false;
    auto r = respond(
        [&](ResultWriter& w) {
            w.end_statement({true, 1, false, false});
            // Waits up to 1000 rounds of at least a millisecond, so the watch has time to see the
            // attention but a failure cannot keep the loop going for good.
            for (int i = 0; i < 1000 && !w.cancel_requested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = w.cancel_requested();
        },
        test::frame(PacketType::Attention, ""));
    EXPECT_TRUE(stopped);
    // back() on an empty vector is undefined, so this check has to stop the test.
    ASSERT_FALSE(r.done_status.empty());
    EXPECT_EQ(r.done_status.back(), done_status::attention);
}

}  // namespace
}  // namespace rowfeed::server

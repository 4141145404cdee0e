/*
 * Gives the same bytes to each parser alone and then, as a client's stream, to a whole connection
 * over an in-memory transport. In the parser runs a ProtocolError counts as a proper refusal,
 * while any other exception escapes to the fuzzer. The connection run has no such guard, so
 * whatever run() lets out ends the run. The seed is a conversation that logs in with the password
 * of the shared configuration.
 */
#include "tests/server/fuzz/FuzzTds.h"

#include "server/protocol/Connection.h"
#include "server/protocol/Login7.h"
#include "server/protocol/Packet.h"
#include "server/protocol/Prelogin.h"
#include "server/protocol/Requests.h"
#include "server/protocol/Wire.h"
#include "tests/server/TdsClient.h"

#include <filesystem>
#include <stdlib.h>

namespace rowfeed::server::test {
namespace {

using namespace protocol;

// The sessions' data directory lives as long as the process and goes with it.
struct FuzzConfig {
    ConnectionConfig config;
    FuzzConfig() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-fuzz-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in tmpl, so it needs a writable buffer and
        // not a literal.
        config.data_dir = mkdtemp(tmpl.data());
        config.logins = {{"sa", fuzz_password}};
        config.trusted_same_user = true;
        config.peer_is_same_user = [] { return true; };
        config.os_user = "fuzz";
    }
    ~FuzzConfig() {
        std::error_code ec;
        std::filesystem::remove_all(config.data_dir, ec);
    }
};

const ConnectionConfig& fuzz_config() {
    static const FuzzConfig fuzz;
    return fuzz.config;
}

template <typename F>
void expect_clean(F&& parse) {
    try {
        parse();
    } catch (const ProtocolError&) {
    }
}

}  // namespace

void fuzz_tds_one(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    expect_clean([&] { parse_prelogin(input); });
    expect_clean([&] { parse_login7(input); });
    expect_clean([&] { parse_sql_batch(input); });
    expect_clean([&] { parse_rpc(input); });
    expect_clean([&] {
        MemoryTransport t(input);
        MessageReader r(t);
        while (r.read()) {
        }
    });
    MemoryTransport t(input);
    Connection(t, fuzz_config(), 1).run();
}

std::string fuzz_session_seed() {
    LoginRequest request;
    request.password = fuzz_password;
    std::string rpc;
    // A header block of total length 4 holds just this length field, so the RPC names no
    // transaction.
    put_u32_le(rpc, 4);
    std::string name = "#p";
    // The name's length counts characters: 2 here, for the four bytes that follow.
    put_u16_le(rpc, 2);
    rpc += std::string("#\0p\0", 4);
    put_u16_le(rpc, 0);
    rpc += std::string("\x02@\0i\0\0\x26\x04\x04\x2a\0\0\0", 14);
    return frame(PacketType::PreLogin, recorded_prelogin()) +
           frame(PacketType::Login7, login7_payload(request)) +
           frame(PacketType::SqlBatch, sql_batch_payload("select 1; select 'a'")) +
           frame(PacketType::Rpc, rpc) + frame(PacketType::Attention, "");
}

}  // namespace rowfeed::server::test

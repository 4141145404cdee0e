// The fuzz harness on a short budget: recorded and built client messages, mutated at
// random (with a fixed seed, so a failure repeats), through every parser and a whole
// connection; and every input kept in the fuzzers' corpora, replayed. Passing means no
// crash, no sanitizer report and no exception escaping.
#include "server/protocol/Packet.h"
#include "tests/server/TdsClient.h"
#include "tests/server/fuzz/FuzzSql.h"
#include "tests/server/fuzz/FuzzTds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace rowfeed::server {
namespace {

using protocol::PacketType;

std::vector<std::string> seeds() {
    test::LoginRequest request;
    request.password = test::fuzz_password;
    std::string session = test::fuzz_session_seed();
    return {
        test::recorded_prelogin(),
        test::login7_payload(request),
        test::sql_batch_payload("select 1"),
        session,
        session.substr(0, session.size() / 2),
    };
}

std::string mutate(std::string s, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    int edits = 1 + static_cast<int>(pick(8));
    for (int i = 0; i < edits; ++i) {
        switch (pick(6)) {
        case 0: if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8)); break;
        case 1: if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(2) ? 0xFF : 0x00); break;
        case 2: if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(256)); break;
        case 3: s.insert(pick(s.size() + 1), 1, static_cast<char>(pick(256))); break;
        case 4: if (!s.empty()) s.erase(pick(s.size()), 1 + pick(16)); break;
        case 5: s.resize(pick(s.size() + 1)); break;
        }
    }
    return s;
}

void run(const std::string& input) {
    test::fuzz_tds_one(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(ServerFuzz, SeedsAndMutationsAreHandledSafely) {
    auto base = seeds();
    for (const auto& s : base)
        run(s);
    std::mt19937 rng(20240131);
    auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < stop; ++i)
        run(mutate(base[i % base.size()], rng));
}

// Every file of a corpus through its fuzz entry, in name order so a failure repeats.
std::size_t replay(const char* corpus, void (*one)(const std::uint8_t*, std::size_t)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ROWFEED_FUZZ_CORPORA) / corpus))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        std::ifstream in(f, std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        one(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    return files.size();
}

TEST(ServerFuzz, CorporaReplayCleanly) {
    EXPECT_GT(replay("server_tds", test::fuzz_tds_one), 0u);
    EXPECT_GT(replay("server_sql", test::fuzz_sql_one), 0u);
}

}  // namespace
}  // namespace rowfeed::server

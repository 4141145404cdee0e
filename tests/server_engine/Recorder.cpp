#include "tests/server_engine/Recorder.h"

#include <cstdio>
#include <random>

namespace rowfeed::server::testing {

namespace {

void civil(std::int32_t days, int& y, unsigned& m, unsigned& d) {
    const int z = days - 25567 + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

std::string show(const Value& v) {
    char buf[64];
    switch (v.kind) {
    case Value::Kind::Null: return "NULL";
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::Float:
        std::snprintf(buf, sizeof buf, "%.17g", v.real);
        return buf;
    case Value::Kind::Bytes: return v.bytes;
    case Value::Kind::DateTime: {
        int y = 0;
        unsigned m = 0, d = 0;
        civil(v.datetime.days, y, m, d);
        const unsigned s = v.datetime.ticks / 300;
        const unsigned ms = ((v.datetime.ticks % 300) * 10 + 1) / 3;
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%03u", y, m, d, s / 3600, s / 60 % 60, s % 60, ms);
        return buf;
    }
    case Value::Kind::Decimal: {
        std::uint64_t low = 0;
        for (int i = 7; i >= 0; --i) low = low << 8 | v.decimal.magnitude[static_cast<std::size_t>(i)];
        return (v.decimal.negative ? "-" : "") + std::to_string(low);
    }
    }
    return "?";
}

void EngineTest::SetUp() {
    std::random_device random;
    dir = std::filesystem::temp_directory_path() / ("rowfeed-engine-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(dir);
    session = open_session();
}

void EngineTest::TearDown() {
    session.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::unique_ptr<Session> EngineTest::open_session() {
    auto s = std::make_unique<Session>(dir, "sa");
    Recorder r;
    EXPECT_TRUE(s->use_database("master", r));
    return s;
}

Recorder EngineTest::run(const std::string& sql) { return run(*session, sql); }

Recorder EngineTest::run(Session& s, const std::string& sql) {
    Recorder r;
    s.execute_batch(sql, r);
    return r;
}

std::vector<std::string> EngineTest::rows_of(const std::string& sql) {
    Recorder r = run(sql);
    EXPECT_EQ(r.errors(), std::vector<int>{}) << sql << ": " << r.first_error();
    std::vector<std::string> out;
    if (r.results.size() != 1) {
        ADD_FAILURE() << sql << ": " << r.results.size() << " results";
        return out;
    }
    for (const auto& row : r.results[0].rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + show(row[i]);
        out.push_back(line);
    }
    return out;
}

}  // namespace rowfeed::server::testing

/*
 * Runs SQL batches against a Session for tests and turns what it reports into text that is easy to
 * compare. SetUp() gives each test a fresh directory and a session on "master"; run() collects a
 * batch's output in a new Recorder, and rows_of() builds on it, expecting no errors and exactly
 * one result.
 */
#include "tests/server_engine/Recorder.h"

#include "server/engine/SqlTypes.h"

#include <cstdio>
#include <random>

namespace rowfeed::server::testing {

std::string show(const Value& v) {
    char buf[64];
    switch (v.kind) {
    case Value::Kind::Null: return "NULL";
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::Float:
        // Seventeen significant digits tell any two doubles apart: 1.5 stays "1.5", but 0.1 shows
        // as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", v.real);
        return buf;
    case Value::Kind::Bytes: return v.bytes;
    case Value::Kind::DateTime: return format_datetime(v.datetime);
    case Value::Kind::Decimal:
        return decimal_to_text(v.decimal, 0);   // the unscaled digits, all 38 of them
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
    // The session goes first so that it no longer uses the directory when that is deleted.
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
        // Cells holding 1 and NULL give "1|NULL".
        for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + show(row[i]);
        out.push_back(line);
    }
    return out;
}

}  // namespace rowfeed::server::testing

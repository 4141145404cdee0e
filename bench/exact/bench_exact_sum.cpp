// Two figures of the local server's typed SQL:
//  1. SUM over 1,000,000 money values in exact decimals (rf_xsum) against SQLite's own sum
//     of the same values as doubles; the exact sum is also checked to the last digit.
//  2. What a batch of 10,000 single-row inserts costs before its first statement runs (tokens,
//     statements, the whole-batch checks), and its tokens and translation, each against
//     running the batch on a session.
#include "bench/common/Pairs.h"
#include "server/engine/Batch.h"
#include "server/engine/BatchSyntax.h"
#include "server/engine/Catalogue.h"
#include "server/engine/CheckedArithmetic.h"
#include "server/engine/Session.h"
#include "server/engine/Tokenizer.h"
#include "server/engine/Translator.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace rowfeed;

constexpr int pairs = 7;
constexpr int values = 1'000'000;

std::string first_column(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
}

// Money as the engine stores it: doubles of at most 15 digits, in units of 1/10000.
std::int64_t fill_money(sqlite3* db) {
    sqlite3_exec(db, "CREATE TABLE m (v MONEY BLOB); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO m VALUES (?)", -1, &insert, nullptr);
    std::int64_t units = 0;
    for (int i = 0; i < values; ++i) {
        const std::int64_t v = (static_cast<std::int64_t>(i) * 7919 % 1'000'000'000) + 123'456'789'000;
        units += v;
        sqlite3_bind_double(insert, 1, static_cast<double>(v) / 10000.0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return units;
}

void bench_sum() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    server::register_checked_arithmetic(db, nullptr);
    const std::int64_t units = fill_money(db);
    // In the engine's stored convention: a whole sum is an integer.
    const std::string expected = units % 10000 == 0 ? std::to_string(units / 10000)
                                                    : std::to_string(units / 10000) + "." + std::to_string(10000 + units % 10000).substr(1);
    const std::string exact = first_column(db, "SELECT rf_xsum(v, 4) FROM m");
    std::printf("exact sum %s, expected %s: %s; SQLite's double sum %s\n", exact.c_str(), expected.c_str(),
                exact == expected ? "equal" : "DIFFERENT", first_column(db, "SELECT printf('%.4f', sum(v)) FROM m").c_str());
    const auto r = bench::interleaved_ratios(
        pairs, [&] { first_column(db, "SELECT rf_xsum(v, 4) FROM m"); }, [&] { first_column(db, "SELECT sum(v) FROM m"); });
    bench::print_ratios("SUM of 1,000,000 money values, exact / SQLite doubles", r, pairs);
    sqlite3_close(db);
}

class NullSink : public server::ResultSink {
public:
    void begin_result(const std::vector<server::ColumnInfo>&) override {}
    void row(const std::vector<server::Value>&) override {}
    void end_statement(const server::StatementEnd&) override {}
    void message(const server::Message& m) override {
        if (m.severity > 10) std::fprintf(stderr, "error %d: %s\n", m.number, m.text.c_str());
    }
    void database_changed(const std::string&, const std::string&) override {}
    void return_status(std::int32_t) override {}
    bool cancel_requested() override { return false; }
};

void bench_parse() {
    const auto dir = std::filesystem::temp_directory_path() / "rowfeed-bench-exact";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        NullSink sink;
        server::Session session(dir, "sa");
        session.use_database("bench", sink);
        session.execute_batch("CREATE TABLE items (id INT NOT NULL, name VARCHAR(40) NOT NULL, price MONEY NOT NULL)", sink);
        std::string batch;
        for (int i = 0; i < 10'000; ++i)
            batch += "INSERT INTO items VALUES (" + std::to_string(i) + ", 'item " + std::to_string(i) + "', " +
                     std::to_string(i) + ".25)\n";
        sqlite3* db = nullptr;
        sqlite3_open((dir / "bench.db").c_str(), &db);
        server::Catalogue catalogue(db);
        const server::TranslateOptions options;
        std::size_t translated = 0;
        // What runs before the first statement: the tokens, the statements and the batch's
        // syntax checks. Translation happens as each statement runs, inside the baseline too.
        const auto checked = bench::interleaved_ratios(
            pairs,
            [&] {
                std::vector<server::Token> tokens;
                server::TokenizeError error;
                server::tokenize(batch, tokens, error);
                const auto statements = server::split_statements(tokens);
                if (server::batch_syntax_error(tokens, statements))
                    throw std::runtime_error("the benchmark's batch does not pass the checks");
            },
            [&] { session.execute_batch(batch, sink); });
        bench::print_ratios("Checking a batch of 10,000 inserts whole before it runs / running it", checked, pairs);
        const auto r = bench::interleaved_ratios(
            pairs,
            [&] {
                std::vector<server::Token> tokens;
                server::TokenizeError error;
                server::tokenize(batch, tokens, error);
                for (const auto& [first, last] : server::split_statements(tokens))
                    translated += server::translate_statement(tokens, first, last, catalogue, options).sql.size();
            },
            [&] { session.execute_batch(batch, sink); });
        bench::print_ratios("Tokens and translation of a batch of 10,000 inserts / running it", r, pairs);
        std::printf("(%zu characters of SQL translated)\n", translated);
        sqlite3_close(db);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

int main() {
    bench_sum();
    bench_parse();
}

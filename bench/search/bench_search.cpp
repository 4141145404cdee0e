// One run over one local server on a loopback port, 1,000,000 rows, each figure a ratio
// from interleaved pairs (baseline, measured; 9 pairs) printed as min/median/max:
//   locate   Locate of an absent int key over the fully cached result, against a plain
//            loop comparing the same cached payloads in place
//   sort     SortField on an int and on a varchar column, against std::sort of the same
//            keys with the same comparison; before each timed step the cache (and the
//            baseline's keys) are put in a scrambled order by sorting on another column
//   async    AsyncOpen and reading every row, against Open and reading every row
//
//   bench_search [rows]
#include "bench/common/WideTable.h"
#include "client/DBLib.h"
#include "components/SQLServer.h"
#include "host/classes/Thread.h"
#include "host/db/Field.h"
#include "host/sysutils/Strings.h"
#include "server/Server.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* const password = "bench-search-pw";
constexpr int pairs = 9;

double seconds_of(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// prepare runs untimed before each timed step.
void report(const char* name, const std::function<void()>& prepare, const std::function<void()>& baseline,
            const std::function<void()>& measured) {
    std::vector<double> ratios;
    double base_total = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        prepare();
        const double base = seconds_of(baseline);
        prepare();
        const double time = seconds_of(measured);
        ratios.push_back(time / base);
        base_total += base;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-40s ratio min %.2f  median %.2f  max %.2f  (baseline mean %.1f ms)\n", name,
                ratios.front(), ratios[ratios.size() / 2], ratios.back(), base_total / pairs * 1e3);
}

std::unique_ptr<rowfeed::TRowfeed> new_query(rowfeed::TSQLServer& conn, const std::string& sql, bool cache_all) {
    auto q = std::make_unique<rowfeed::TRowfeed>(nullptr);
    q->SetSQLServer(&conn);
    q->SetCacheAllRecords(cache_all);
    q->SQL()->SetText(sql);
    return q;
}

// The payload of column Column of every cached record, in cache order.
std::vector<const std::byte*> payloads(const rowfeed::TRowfeed& q, int column) {
    const rowfeed::TmvBuffers& cache = q.CachedRecords();
    std::vector<const std::byte*> result(static_cast<std::size_t>(cache.Count()));
    for (int p = 1; p <= cache.Count(); ++p)
        result[static_cast<std::size_t>(p - 1)] = cache.GetBuffer(p) + q.FieldOffset(column) + 1;
    return result;
}

void bench_locate(rowfeed::TSQLServer& conn, long rows) {
    auto q = new_query(conn, "select i, s, f, d from t", true);
    q->Open();
    if (q->CachedRecordCount() != rows)
        throw std::runtime_error("not every row was cached");
    const std::int32_t absent = -1;
    const int offset = q->FieldOffset(1);
    bool found = false;
    report("Locate absent int key / plain loop", [] {},
           [&] {
               const rowfeed::TmvBuffers& cache = q->CachedRecords();
               for (int p = 1; p <= cache.Count(); ++p) {
                   const std::byte* slot = cache.GetBuffer(p) + offset;
                   if (slot[0] == std::byte{1} && std::memcmp(slot + 1, &absent, sizeof absent) == 0)
                       found = true;
               }
           },
           [&] { found = q->Locate("i", absent, {}) || found; });
    if (found)
        throw std::runtime_error("an absent key was found");
}

void bench_sort(rowfeed::TSQLServer& conn) {
    // k and h: two unrelated permutations of the rows.
    auto q = new_query(conn, "select (i * 48271) % 1000003 as k, s, (i * 69621) % 1000033 as h from t", true);
    q->Open();
    std::vector<std::int32_t> ints;
    std::vector<const char*> texts;
    report("SortField int / std::sort",
           [&] {
               q->SortField("h", rowfeed::soAscending);
               ints.clear();
               for (const std::byte* p : payloads(*q, 1)) {
                   std::int32_t v;
                   std::memcpy(&v, p, sizeof v);
                   ints.push_back(v);
               }
           },
           [&] { std::sort(ints.begin(), ints.end(), [](std::int32_t a, std::int32_t b) { return a < b; }); },
           [&] { q->SortField("k", rowfeed::soAscending); });
    report("SortField varchar / std::sort",
           [&] {
               q->SortField("h", rowfeed::soAscending);
               texts.clear();
               for (const std::byte* p : payloads(*q, 2))
                   texts.push_back(reinterpret_cast<const char*>(p));
           },
           [&] {
               std::sort(texts.begin(), texts.end(),
                         [](const char* a, const char* b) { return host::AnsiCompareStr(a, b) < 0; });
           },
           [&] { q->SortField("s", rowfeed::soAscending); });
}

void bench_async(rowfeed::TSQLServer& conn, long rows) {
    const std::string sql = "select i, s, f, d from t";
    auto read_all = [&](rowfeed::TRowfeed& q) {
        q.Last();
        if (q.CachedRecordCount() != rows)
            throw std::runtime_error("not every row was read");
        q.Close();
    };
    auto plain = new_query(conn, sql, false);
    auto async = new_query(conn, sql, false);
    report("AsyncOpen + read all / Open + read all", [] {},
           [&] {
               plain->Open();
               read_all(*plain);
           },
           [&] {
               async->AsyncOpen();
               while (async->ThreadRunning())
                   host::CheckSynchronize(1);
               read_all(*async);
           });
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-bench-search-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    int status = 0;
    try {
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins = {{"sa", password}};
        rowfeed::server::Server server(options);

        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        rowfeed::TSQLServer conn(nullptr);
        conn.SetServerName("127.0.0.1:" + std::to_string(server.port()));
        conn.SetUsername("sa");
        conn.SetPassword(password);
        conn.Open();
        new_query(conn, "create table t (i int, s varchar(20), f float, d datetime)", false)->ExecSQL();
        rowfeed::bench::fill_wide_table(dir / "master.db", rows);

        std::printf("%ld rows, %d interleaved pairs each\n", rows, pairs);
        bench_locate(conn, rows);
        bench_sort(conn);
        bench_async(conn, rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_search: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}

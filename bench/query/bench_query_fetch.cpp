// One run over one local server on a loopback port, 1,000,000 rows of (int, varchar(20),
// float, datetime):
//   fetch    opening a fully cached query (every row copied into the cache) against a raw
//            FreeTDS dbnextrow loop copying each dbdata, in 7 interleaved pairs (raw, query);
//            the ratio of each pair, min / median / max
//   exact    the same with a bigint and a decimal(18,4) column more
//   memory   the peak resident memory the open adds, against rows x record size
//   first    the open of an ordinary query (rows fetched on demand) of the large result
//            against that of a one-row result; best of five each
//
//   bench_query_fetch [rows]
#include "bench/query/raw_fetch.h"
#include "components/SQLServer.h"
#include "bench/common/WideTable.h"
#include "server/Server.h"

#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rowfeed::bench::fill_wide_table;

using Clock = std::chrono::steady_clock;
const char* const password = "bench-query-pw";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of the calling thread: what the client side itself spends, apart from the
// server's thread.
double thread_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Hands free heap memory back first, so that the open cannot hide behind memory an earlier
// step left resident; then starts a new high-water mark of resident memory.
void reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct FetchRatios {
    double best_raw = 1e9, best_query = 1e9, best_raw_cpu = 1e9, best_query_cpu = 1e9;
    std::vector<double> ratios;
    long raw_rows = 0;
    bool complete = true;
};

std::unique_ptr<rowfeed::TRowfeed> new_query(rowfeed::TSQLServer& conn, const char* sql, bool cache_all);

// Pairs of a raw loop and a fully cached open, run one after the other so that both see the
// same state of a shared, noisy machine.
FetchRatios fetch_pairs(rowfeed::TSQLServer& conn, std::uint16_t port, const char* sql, long rows) {
    constexpr int pairs = 7;
    FetchRatios r;
    for (int pass = 0; pass < pairs; ++pass) {
        double seconds = 0;
        double cpu = thread_cpu_seconds();
        r.raw_rows = bench::raw_fetch_all(port, password, sql, seconds);
        r.best_raw_cpu = std::min(r.best_raw_cpu, thread_cpu_seconds() - cpu);
        r.best_raw = std::min(r.best_raw, seconds);
        auto q = new_query(conn, sql, true);
        cpu = thread_cpu_seconds();
        const auto start = Clock::now();
        q->Open();
        const double query_seconds = seconds_since(start);
        r.best_query_cpu = std::min(r.best_query_cpu, thread_cpu_seconds() - cpu);
        r.best_query = std::min(r.best_query, query_seconds);
        r.ratios.push_back(query_seconds / seconds);
        r.complete = r.complete && q->CachedRecordCount() == rows && r.raw_rows == rows;
    }
    std::sort(r.ratios.begin(), r.ratios.end());
    return r;
}

void print_pairs(const char* name, const FetchRatios& r) {
    std::printf("%s: raw FreeTDS dbnextrow loop best %.3f s, TRowfeed open best %.3f s\n", name, r.best_raw,
                r.best_query);
    std::printf("%s: ratio query/raw over %zu pairs: min %.2f, median %.2f, max %.2f\n", name, r.ratios.size(),
                r.ratios.front(), r.ratios[r.ratios.size() / 2], r.ratios.back());
    std::printf("%s: client thread CPU best: raw %.3f s, query %.3f s\n", name, r.best_raw_cpu, r.best_query_cpu);
}

std::unique_ptr<rowfeed::TRowfeed> new_query(rowfeed::TSQLServer& conn, const char* sql, bool cache_all) {
    auto q = std::make_unique<rowfeed::TRowfeed>(nullptr);
    q->SetSQLServer(&conn);
    q->SetCacheAllRecords(cache_all);
    q->SQL()->SetText(sql);
    return q;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-bench-query-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    int status = 0;
    try {
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins = {{"sa", password}};
        rowfeed::server::Server server(options);

        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        rowfeed::TSQLServer conn(nullptr);
        conn.SetName("Bench");
        conn.SetServerName("127.0.0.1:" + std::to_string(server.port()));
        conn.SetUsername("sa");
        conn.SetPassword(password);
        conn.Open();
        new_query(conn, "create table t (i int, s varchar(20), f float, d datetime)\r\n"
                        "create table one (i int, s varchar(20), f float, d datetime)\r\n"
                        "insert into one values (1, 'one', 0.5, '20240131 14:05:09.123')\r\n"
                        "create table x (i int, s varchar(20), f float, d datetime, b bigint, m decimal(18,4))",
                  false)->ExecSQL();
        fill_wide_table(dir / "master.db", rows);
        rowfeed::bench::fill_exact_table(dir / "master.db", rows);
        const char* const select_all = "select i, s, f, d from t";

        // Memory first, on a fresh process.
        double seconds = 0;
        bench::raw_fetch_all(server.port(), password, select_all, seconds);  // warms the page cache
        long cached = 0;
        int record_size = 0;
        double peak_ratio = 0;
        {
            auto q = new_query(conn, select_all, true);
            reset_peak();
            const long before = status_kib("VmRSS:");
            q->Open();
            const long peak = status_kib("VmHWM:");
            cached = q->CachedRecordCount();
            record_size = q->RecBufSize();
            peak_ratio = static_cast<double>(peak - before) * 1024.0 /
                         (static_cast<double>(cached) * record_size);
        }

        const FetchRatios fetch = fetch_pairs(conn, server.port(), select_all, rows);
        const FetchRatios exact = fetch_pairs(conn, server.port(), "select i, s, f, d, b, m from x", rows);
        if (!fetch.complete || !exact.complete)
            status = 1;

        double first_big = 1e9, first_one = 1e9;
        for (int pass = 0; pass < 5; ++pass) {
            for (const bool big : {true, false}) {
                auto q = new_query(conn, big ? select_all : "select i, s, f, d from one", false);
                const auto start = Clock::now();
                q->Open();
                const double t = seconds_since(start);
                if (q->Eof())
                    status = 1;
                (big ? first_big : first_one) = std::min(big ? first_big : first_one, t);
            }
        }

        std::printf("rows: raw %ld, cached %ld, record size %d bytes\n", fetch.raw_rows, cached, record_size);
        print_pairs("fetch (int, varchar, float, datetime)", fetch);
        print_pairs("exact (... bigint, decimal(18,4))", exact);
        std::printf("peak memory of the open / (rows x record size): %.3f\n", peak_ratio);
        std::printf("first row: %ld-row result %.2f ms, 1-row result %.2f ms, ratio %.2f\n", rows,
                    first_big * 1e3, first_one * 1e3, first_big / first_one);
        if (fetch.raw_rows != rows || cached != rows)
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_query_fetch: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}

// For each row count (default 100,000, 1,000,000 and 3,000,000), one local server on a
// loopback port with that many rows of (int, varchar(20), float, datetime):
//   fetch    opening a fully cached query (every row copied into the cache) against a raw
//            FreeTDS dbnextrow loop copying each dbdata, in interleaved pairs; wall and the
//            client thread's CPU, each timed from the sent statement
//   exact    the same with a bigint and a decimal(18,4) column more
//   memory   the peak resident memory the open adds, against rows x record size
//   first    the open of an ordinary query (rows fetched on demand) of the large result
//            against that of a one-row result, both on a process logged in before, so the
//            time runs from the sent statement to the first row
//   peers    at 1,000,000 rows, FreeTDS's tsql and bsqldb writing the rows to /dev/null
//            against the raw loop; skipped with a message where they are not installed
//
//   bench_query_fetch [rows...]
#include "bench/common/Command.h"
#include "bench/common/Pairs.h"
#include "bench/common/WideTable.h"
#include "bench/query/raw_fetch.h"
#include "components/SQLServer.h"
#include "server/Server.h"

#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace rb = rowfeed::bench;

const char* const password = "bench-query-pw";
constexpr int pairs = 7;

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

std::unique_ptr<rowfeed::TRowfeed> new_query(rowfeed::TSQLServer& conn, const char* sql, bool cache_all) {
    auto q = std::make_unique<rowfeed::TRowfeed>(nullptr);
    q->SetSQLServer(&conn);
    q->SetCacheAllRecords(cache_all);
    q->SQL()->SetText(sql);
    return q;
}

struct Bench {
    std::uint16_t port;
    rowfeed::TSQLServer& conn;
    long rows;
    std::string label;
    bool complete = true;

    rb::Sample raw(const char* sql) {
        long fetched = 0;
        const rb::Sample s = bench::raw_fetch_all(port, password, sql, fetched);
        complete = complete && fetched == rows;
        return s;
    }

    // The dataset opens on the connection's base process, logged in before the pairs.
    rb::Sample cached_open(const char* sql) {
        auto q = new_query(conn, sql, true);
        const rb::Sample s = rb::measure([&] { q->Open(); });
        complete = complete && q->CachedRecordCount() == rows;
        return s;
    }

    void fetch(const char* figure, const char* sql) {
        const rb::PairFigures f = rb::interleaved_samples(
            pairs, [&] { return cached_open(sql); }, [&] { return raw(sql); });
        rb::print_pair_figures(label + " " + figure + " query/raw", f, pairs);
    }

    void memory(const char* sql) {
        auto q = new_query(conn, sql, true);
        reset_peak();
        const long before = status_kib("VmRSS:");
        q->Open();
        const long peak = status_kib("VmHWM:");
        const double ratio = static_cast<double>(peak - before) * 1024.0 /
                             (static_cast<double>(q->CachedRecordCount()) * q->RecBufSize());
        std::printf("%s: record size %d bytes; peak memory of the open / (rows x record size): %.3f\n",
                    label.c_str(), q->RecBufSize(), ratio);
        rb::print_figure(label + " memory/(rows x record size)", {ratio, ratio, ratio});
    }

    // Each query keeps its process between opens (KeepConnections), so neither open logs in.
    void first_row(const char* big_sql, const char* one_sql) {
        conn.SetKeepConnections(true);
        auto big = new_query(conn, big_sql, false);
        auto one = new_query(conn, one_sql, false);
        const auto open_close = [&](rowfeed::TRowfeed& q) {
            rb::Sample s = rb::measure([&] { q.Open(); });
            complete = complete && !q.Eof();
            q.Close();
            return s;
        };
        open_close(*big);
        open_close(*one);
        const rb::PairFigures f =
            rb::interleaved_samples(pairs, [&] { return open_close(*big); }, [&] { return open_close(*one); });
        rb::print_pair_figures(label + " first row large/one-row", f, pairs, false);
        conn.SetKeepConnections(false);
    }

    void peers(const char* sql) {
        const std::string server = "127.0.0.1:" + std::to_string(port);
        struct Peer {
            const char* name;
            std::vector<std::string> argv;
            std::string input;
        };
        const std::vector<Peer> peers = {
            {"tsql", {"tsql", "-H", "127.0.0.1", "-p", std::to_string(port), "-U", "sa", "-P", password},
             std::string(sql) + "\ngo\nexit\n"},
            {"bsqldb", {"bsqldb", "-S", server, "-U", "sa", "-P", password}, std::string(sql) + "\ngo\n"},
        };
        for (const Peer& peer : peers) {
            if (rb::find_program(peer.name).empty()) {
                std::printf("%s: skipped, FreeTDS's %s is not installed (Debian's freetds-bin)\n", label.c_str(),
                            peer.name);
                continue;
            }
            const rb::PairFigures f = rb::interleaved_samples(
                pairs, [&] { return rb::run_command(peer.argv, peer.input); }, [&] { return raw(sql); });
            rb::print_pair_figures(label + " " + peer.name + " to /dev/null/raw", f, pairs);
        }
    }
};

int run(long rows) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-bench-query-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    int status = 0;
    try {
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins = {{"sa", password}};
        rowfeed::server::Server server(options);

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
        rb::fill_wide_table(dir / "master.db", rows);
        rb::fill_exact_table(dir / "master.db", rows);
        const char* const select_all = "select i, s, f, d from t";

        Bench b{server.port(), conn, rows, std::to_string(rows) + " rows"};
        b.raw(select_all);  // warms the page cache
        b.memory(select_all);
        b.fetch("fetch (int, varchar, float, datetime)", select_all);
        b.fetch("exact (... bigint, decimal(18,4))", "select i, s, f, d, b, m from x");
        b.first_row(select_all, "select i, s, f, d from one");
        if (rows == 1000000)
            b.peers(select_all);
        if (!b.complete) {
            std::fprintf(stderr, "bench_query_fetch: a run at %ld rows missed rows\n", rows);
            status = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_query_fetch: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atol(argv[i]));
    if (counts.empty())
        counts = {100000, 1000000, 3000000};
    int status = 0;
    for (const long rows : counts)
        status |= run(rows);
    return status;
}

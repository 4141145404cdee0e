// One run: 1,000,000 rows of (int, varchar(20), float, datetime) read by SQLite alone, each
// row stepped and its values copied into a row buffer, then streamed by the local server (in
// this process, on its own threads) to a raw FreeTDS dbnextrow loop on this thread. The two
// alternate in interleaved pairs; the figures:
//   server CPU / SQLite CPU   the server's threads' CPU for the result (the process's CPU less
//                             this thread's) against SQLite's stepping and copying
//   client CPU / SQLite CPU   this thread's decoding of the same rows, apart from the server
//   wall / SQLite wall        the whole stream against SQLite alone
//
//   bench_server_stream [rows]      (BENCH_PACKET_SIZE=n asks the server for n-byte packets)
#include "bench/common/Pairs.h"
#include "bench/common/WideTable.h"
#include "server/Server.h"

#include <sqlite3.h>
#include <sybfront.h>
#include <sybdb.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rowfeed::bench::fill_wide_table;

using Clock = std::chrono::steady_clock;

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// SQLite alone: step every row and copy every column's value, as the server must.
rowfeed::bench::Sample sqlite_pass(sqlite3* db, long& rows, double& checksum) {
    sqlite3_stmt* select = nullptr;
    const double cpu = rowfeed::bench::thread_cpu_seconds();
    const auto start = Clock::now();
    sqlite3_prepare_v2(db, "select i, s, f, d from t", -1, &select, nullptr);
    rows = 0;
    unsigned char row[128];
    while (sqlite3_step(select) == SQLITE_ROW) {
        const std::int64_t i = sqlite3_column_int64(select, 0);
        std::memcpy(row, &i, sizeof i);
        const int s_length = std::min(sqlite3_column_bytes(select, 1), 40);
        std::memcpy(row + 8, sqlite3_column_text(select, 1), static_cast<std::size_t>(s_length));
        const double f = sqlite3_column_double(select, 2);
        std::memcpy(row + 48, &f, sizeof f);
        const int d_length = std::min(sqlite3_column_bytes(select, 3), 64);
        std::memcpy(row + 56, sqlite3_column_text(select, 3), static_cast<std::size_t>(d_length));
        checksum += static_cast<double>(row[0] + row[8] + row[56]) + s_length + d_length;
        ++rows;
    }
    sqlite3_finalize(select);
    return {seconds_since(start), rowfeed::bench::thread_cpu_seconds() - cpu};
}

DBPROCESS* connect(std::uint16_t port, const std::string& password) {
    LOGINREC* login = dblogin();
    DBSETLUSER(login, "sa");
    DBSETLPWD(login, password.c_str());
    DBSETLCHARSET(login, "UTF-8");
    dbsetlversion(login, DBVERSION_74);
    if (const char* size = std::getenv("BENCH_PACKET_SIZE"))
        DBSETLPACKET(login, static_cast<short>(std::atoi(size)));
    std::string server = "127.0.0.1:" + std::to_string(port);
    DBPROCESS* db = dbopen(login, server.c_str());
    dbloginfree(login);
    if (!db)
        throw std::runtime_error("cannot log in");
    return db;
}

void run(DBPROCESS* db, const char* sql) {
    dbcmd(db, sql);
    if (dbsqlexec(db) == FAIL)
        throw std::runtime_error(std::string("failed: ") + sql);
    while (dbresults(db) != NO_MORE_RESULTS)
        while (dbnextrow(db) != NO_MORE_ROWS) {
        }
}

// The server: the same rows through TDS into a raw dbnextrow loop touching every column.
// Gives the wall time, and in cpu this thread's decoding; server_cpu gets the server's.
rowfeed::bench::Sample server_pass(DBPROCESS* db, long& rows, double& checksum, double& server_cpu) {
    const double process_cpu = rowfeed::bench::process_cpu_seconds();
    const double cpu = rowfeed::bench::thread_cpu_seconds();
    const auto start = Clock::now();
    dbcmd(db, "select i, s, f, d from t");
    dbsqlexec(db);
    dbresults(db);
    rows = 0;
    while (dbnextrow(db) == REG_ROW) {
        DBINT i;
        std::memcpy(&i, dbdata(db, 1), sizeof i);
        DBFLT8 f;
        std::memcpy(&f, dbdata(db, 3), sizeof f);
        DBDATETIME d;
        std::memcpy(&d, dbdata(db, 4), sizeof d);
        checksum += i + dbdatlen(db, 2) + f + d.dtdays;
        ++rows;
    }
    while (dbresults(db) != NO_MORE_RESULTS) {
    }
    const double wall = seconds_since(start);
    const double client = rowfeed::bench::thread_cpu_seconds() - cpu;
    server_cpu = rowfeed::bench::process_cpu_seconds() - process_cpu - client;
    return {wall, client};
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-bench-XXXXXX").string();
    std::filesystem::path dir = mkdtemp(tmpl.data());
    int status = 0;
    try {
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins = {{"sa", "bench-pw"}};
        rowfeed::server::Server server(options);
        dbinit();
        DBPROCESS* db = connect(server.port(), "bench-pw");
        run(db, "create table t (i int, s varchar(20), f float, d datetime)");
        fill_wide_table(dir / "master.db", rows);

        sqlite3* lite = nullptr;
        sqlite3_open((dir / "master.db").c_str(), &lite);
        long sqlite_rows = 0, server_rows = 0;
        double sqlite_sum = 0, server_sum = 0;
        sqlite_pass(lite, sqlite_rows, sqlite_sum);  // warms the page cache
        const long rss_before = peak_rss_kib();
        constexpr int pairs = 7;
        std::vector<double> server_cpu, client_cpu, wall;
        double server_cpu_seconds = 0, sqlite_cpu_seconds = 0;
        for (int pair = 0; pair < pairs; ++pair) {
            double server = 0;
            const rowfeed::bench::Sample stream = server_pass(db, server_rows, server_sum, server);
            const rowfeed::bench::Sample lite_alone = sqlite_pass(lite, sqlite_rows, sqlite_sum);
            server_cpu.push_back(server / lite_alone.cpu);
            client_cpu.push_back(stream.cpu / lite_alone.cpu);
            wall.push_back(stream.wall / lite_alone.wall);
            server_cpu_seconds += server;
            sqlite_cpu_seconds += lite_alone.cpu;
        }
        sqlite3_close(lite);
        dbclose(db);

        std::printf("rows: sqlite %ld, server %ld\n", sqlite_rows, server_rows);
        std::printf("CPU per row: server %.0f ns, SQLite stepping and copying %.0f ns (means of %d pairs)\n",
                    server_cpu_seconds / pairs / static_cast<double>(rows) * 1e9,
                    sqlite_cpu_seconds / pairs / static_cast<double>(rows) * 1e9, pairs);
        // The rows stream: the peak grows by buffers, never by the size of the result.
        std::printf("peak RSS growth while streaming: %ld KiB\n", peak_rss_kib() - rss_before);
        const auto report = [&](const char* figure, const std::vector<double>& ratios) {
            const rowfeed::bench::Spread s = rowfeed::bench::spread_of(ratios);
            std::printf("%s (%d interleaved pairs): min %.2f  median %.2f  max %.2f\n", figure, pairs, s.min,
                        s.median, s.max);
            rowfeed::bench::print_figure(figure, s);
        };
        report("server CPU/SQLite CPU", server_cpu);
        report("client decoding CPU/SQLite CPU", client_cpu);
        report("stream wall/SQLite wall", wall);
        if (sqlite_rows != rows || server_rows != rows)
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server_stream: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}

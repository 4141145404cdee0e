// One run: 1,000,000 rows of (int, varchar(20), float, datetime) read by SQLite alone,
// then streamed by the local server to a raw FreeTDS dbnextrow loop. The two alternate three
// times and the best time of each counts, which keeps a busy machine's noise out of the
// ratio; the server's cost is the ratio, whatever the machine.
//
//   bench_server_stream [rows]      (BENCH_PACKET_SIZE=n asks the server for n-byte packets)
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

// SQLite alone: step every row and read every column.
double sqlite_pass(const std::filesystem::path& file, long& rows, double& checksum) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    auto start = Clock::now();
    sqlite3_prepare_v2(db, "select i, s, f, d from t", -1, &select, nullptr);
    rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        checksum += static_cast<double>(sqlite3_column_int64(select, 0));
        checksum += sqlite3_column_bytes(select, 1);
        checksum += sqlite3_column_double(select, 2);
        checksum += sqlite3_column_bytes(select, 3);
        ++rows;
    }
    sqlite3_finalize(select);
    double t = seconds_since(start);
    sqlite3_close(db);
    return t;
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
double server_pass(DBPROCESS* db, long& rows, double& checksum) {
    auto start = Clock::now();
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
    return seconds_since(start);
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

        long sqlite_rows = 0, server_rows = 0;
        double sqlite_sum = 0, server_sum = 0;
        sqlite_pass(dir / "master.db", sqlite_rows, sqlite_sum);     // warms the page cache
        long rss_before = peak_rss_kib();
        double sqlite_time = 1e9, server_time = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            sqlite_time = std::min(sqlite_time, sqlite_pass(dir / "master.db", sqlite_rows, sqlite_sum));
            server_time = std::min(server_time, server_pass(db, server_rows, server_sum));
        }
        dbclose(db);

        std::printf("rows: sqlite %ld, server %ld\n", sqlite_rows, server_rows);
        std::printf("sqlite alone (best of 3):          %.3f s\n", sqlite_time);
        std::printf("server to dbnextrow (best of 3):   %.3f s\n", server_time);
        // The rows stream: the peak grows by buffers, never by the size of the result.
        std::printf("peak RSS growth while streaming: %ld KiB\n", peak_rss_kib() - rss_before);
        std::printf("ratio server/sqlite:   %.2f\n", server_time / sqlite_time);
        if (sqlite_rows != rows || server_rows != rows)
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server_stream: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}

// Load: SESSIONS clients at once, each its own thread and DB-Library connection to one local
// server, each running STATEMENTS batches of a mix that writes, reads and uses transactions:
// six single-row inserts, an update, a count that must match what the session committed,
// a transaction of two inserts committed and one of an insert rolled back, per ten. Then
// every row is checked: each committed one present once, no rolled-back one present.
// Printed: throughput, errors, rows expected and found, and the ratio of the throughput to
// one session running the same mix alone (the baseline, measured in the same run).
//
//   bench_server_load [SESSIONS [STATEMENTS]]      (default 500 x 1000; not part of the suite)
#include "server/Server.h"

#include <sybfront.h>
#include <sybdb.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> errors{0};
std::mutex first_error_lock;
std::string first_error;

int on_message(DBPROCESS*, DBINT number, int, int severity, char* text, char*, char*, int) {
    if (severity > 10) {
        ++errors;
        std::lock_guard lock(first_error_lock);
        if (first_error.empty())
            first_error = std::to_string(number) + ": " + (text ? text : "");
    }
    return 0;
}

int on_error(DBPROCESS*, int, int, int, char* text, char*) {
    ++errors;
    std::lock_guard lock(first_error_lock);
    if (first_error.empty())
        first_error = std::string("client: ") + (text ? text : "");
    return INT_CANCEL;
}

DBPROCESS* connect(std::uint16_t port) {
    LOGINREC* login = dblogin();
    DBSETLUSER(login, "sa");
    DBSETLPWD(login, "bench-pw");
    dbsetlversion(login, DBVERSION_74);
    std::string server = "127.0.0.1:" + std::to_string(port);
    DBPROCESS* db = dbopen(login, server.c_str());
    dbloginfree(login);
    return db;
}

// Runs a batch; the single value of its last result, or -1.
long run(DBPROCESS* db, const std::string& sql) {
    long value = -1;
    dbcmd(db, sql.c_str());
    if (dbsqlexec(db) == FAIL)
        return -1;
    while (dbresults(db) != NO_MORE_RESULTS)
        while (dbnextrow(db) == REG_ROW)
            if (dbnumcols(db) >= 1 && dbdatlen(db, 1) > 0)
                value = static_cast<long>(*reinterpret_cast<const DBINT*>(dbdata(db, 1)));
    return value;
}

struct Tally {
    long statements = 0;
    long committed = 0;             // rows this session committed
    long wrong_counts = 0;          // counts that disagreed with what it committed
};

// One session's mix. Keys are session * 10,000,000 + statement (+ 5,000,000 for the
// second row of a transaction), so every row names who wrote it and when.
Tally run_session(std::uint16_t port, long session, long statements) {
    Tally t;
    DBPROCESS* db = connect(port);
    if (!db) {
        ++errors;
        return t;
    }
    const std::string s = std::to_string(session);
    for (long i = 0; i < statements; ++i, ++t.statements) {
        const long key = session * 10'000'000 + i;
        const std::string k = std::to_string(key);
        switch (i % 10) {
        case 6:
            run(db, "update load set v = v + 1 where k = " + std::to_string(key - 1));
            break;
        case 7:
            if (run(db, "select count(*) from load where s = " + s) != t.committed)
                ++t.wrong_counts;
            break;
        case 8:
            run(db, "begin transaction insert into load values (" + k + ", " + s + ", 0) insert into load values (" +
                        std::to_string(key + 5'000'000) + ", " + s + ", 0) commit transaction");
            t.committed += 2;
            break;
        case 9:
            run(db, "begin transaction insert into load values (" + k + ", " + s + ", 0) rollback transaction");
            break;
        default:
            run(db, "insert into load values (" + k + ", " + s + ", 0)");
            ++t.committed;
        }
    }
    dbclose(db);
    return t;
}

struct Round {
    double seconds = 0;
    Tally total;
};

Round load(std::uint16_t port, long first_session, long sessions, long statements) {
    std::vector<Tally> tallies(static_cast<std::size_t>(sessions));
    std::vector<std::thread> threads;
    auto start = Clock::now();
    for (long n = 0; n < sessions; ++n)
        threads.emplace_back([&, n] { tallies[static_cast<std::size_t>(n)] = run_session(port, first_session + n, statements); });
    for (auto& th : threads)
        th.join();
    Round r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& t : tallies) {
        r.total.statements += t.statements;
        r.total.committed += t.committed;
        r.total.wrong_counts += t.wrong_counts;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const long sessions = argc > 1 ? std::atol(argv[1]) : 500;
    const long statements = argc > 2 ? std::atol(argv[2]) : 1000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-load-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    int status = 0;
    try {
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins = {{"sa", "bench-pw"}};
        options.max_connections = static_cast<std::size_t>(sessions) + 8;
        rowfeed::server::Server server(options);
        dbinit();
        dbmsghandle(on_message);
        dberrhandle(on_error);
        DBPROCESS* admin = connect(server.port());
        if (!admin)
            throw std::runtime_error("cannot log in");
        run(admin, "create table load (k bigint not null, s int not null, v int not null) create index load_s on load (s) create index load_k on load (k)");

        // The baseline: one session alone, before and after the load; the faster counts.
        const long baseline_statements = std::max(statements, 2000L);
        Round alone = load(server.port(), 1'000'000, 1, baseline_statements);
        Round all = load(server.port(), 0, sessions, statements);
        Round again = load(server.port(), 1'000'001, 1, baseline_statements);
        const double alone_rate = std::max(alone.total.statements / alone.seconds, again.total.statements / again.seconds);
        const double rate = all.total.statements / all.seconds;

        const long expected = all.total.committed + alone.total.committed + again.total.committed;
        const long found = run(admin, "select count(*) from load");
        const long distinct = run(admin, "select count(*) from (select distinct k from load) d");
        const long rolled_back = run(admin, "select count(*) from load where k % 10 = 9 and k % 10000000 < 5000000");
        dbclose(admin);

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("sessions x statements:    %ld x %ld\n", sessions, statements);
        std::printf("wall time:                %.1f s\n", all.seconds);
        std::printf("throughput:               %.0f statements/s\n", rate);
        std::printf("one session alone:        %.0f statements/s (best of before and after)\n", alone_rate);
        std::printf("ratio load/alone:         %.2f\n", rate / alone_rate);
        std::printf("errors:                   %ld%s%s\n", errors.load(), first_error.empty() ? "" : ", first: ",
                    first_error.c_str());
        std::printf("counts that disagreed:    %ld\n", all.total.wrong_counts + alone.total.wrong_counts +
                                                         again.total.wrong_counts);
        std::printf("rows committed:           %ld\n", expected);
        std::printf("rows found:               %ld (%ld distinct)\n", found, distinct);
        std::printf("rolled-back rows found:   %ld\n", rolled_back);
        std::printf("peak RSS (client+server): %ld MiB\n", usage.ru_maxrss / 1024);
        if (errors || found != expected || distinct != expected || rolled_back != 0 || all.total.wrong_counts)
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server_load: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}

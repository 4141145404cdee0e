// One local server on a loopback port; in interleaved pairs (candidate, FreeTDS baseline):
//   Open/login          TSQLServer Open and Close against a plain FreeTDS login and close
//   Open+NewProcess     Open plus one new process against the same calls made on FreeTDS
//   small query         a TRowfeed of a one-row query (rows fetched on demand, so on a process
//                       of its own) opened and closed, without and with idle processes kept
//                       (ProcessPoolSize), against the same query sent on one logged-in
//                       FreeTDS process (the raw round trip)
// Each sample repeats its step Rounds times (default 50; the small query 20 times that).
//
//   bench_connection_open [rounds]
#include "bench/common/Pairs.h"
#include "bench/connection/raw_freetds_login.h"
#include "components/SQLServer.h"
#include "server/Server.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace rb = rowfeed::bench;
constexpr int pairs = 7;

struct Setup {
    std::string server, user, password, database = "master";

    void configure(rowfeed::TSQLServer& connection) const {
        connection.SetServerName(server);
        connection.SetApplicationName("bench");
        connection.SetUsername(user);
        connection.SetPassword(password);
        connection.SetDataBaseName(database);
    }
};

void component_open(const Setup& setup) {
    rowfeed::TSQLServer connection(nullptr);
    setup.configure(connection);
    connection.Open();
    connection.Close();
}

void component_open_and_new_process(const Setup& setup) {
    rowfeed::TSQLServer connection(nullptr);
    setup.configure(connection);
    connection.Open();
    mvSQLdb::DBPROCESS* process = connection.GetConnection(nullptr, false);
    connection.DropConnection(nullptr, process);
    connection.Close();
}

rb::Sample repeated(int count, const std::function<void()>& step) {
    return rb::measure([&] {
        for (int i = 0; i < count; ++i)
            step();
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
    setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);

    char pattern[] = "/tmp/rowfeed-bench-connection-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::filesystem::path data_dir = pattern;
    std::random_device random;
    const std::string password = std::to_string(random()) + std::to_string(random());

    int status = 0;
    try {
        rowfeed::server::ServerOptions options;
        options.data_dir = data_dir;
        options.logins = {{"bench", password}};
        rowfeed::server::Server server(options);
        const Setup setup{"127.0.0.1:" + std::to_string(server.port()), "bench", password};

        // One warm-up round each: the libraries load and the database file is created.
        component_open_and_new_process(setup);
        bench::raw_open_and_new_process(setup.server, setup.user, setup.password, setup.database);

        const auto open = rb::interleaved_samples(
            pairs, [&] { return repeated(rounds, [&] { component_open(setup); }); },
            [&] { return repeated(rounds, [&] { bench::raw_login_round(setup.server, setup.user, setup.password); }); });
        rb::print_pair_figures("TSQLServer Open/raw login", open, pairs, false);

        const auto new_process = rb::interleaved_samples(
            pairs, [&] { return repeated(rounds, [&] { component_open_and_new_process(setup); }); },
            [&] {
                return repeated(rounds, [&] {
                    bench::raw_open_and_new_process(setup.server, setup.user, setup.password, setup.database);
                });
            });
        rb::print_pair_figures("Open+NewProcess/same FreeTDS calls", new_process, pairs, false);

        // A query of its own process (rows fetched on demand), without and with idle processes.
        const char* const small = "select 1 as one";
        const int trips = rounds * 20;
        for (const int pool : {0, 2}) {
            rowfeed::TSQLServer connection(nullptr);
            setup.configure(connection);
            connection.SetProcessPoolSize(pool);
            connection.Open();
            rowfeed::TRowfeed query(nullptr);
            query.SetSQLServer(&connection);
            query.SetCacheAllRecords(false);
            query.SQL()->SetText(small);
            const auto round_trip = rb::interleaved_samples(
                pairs,
                [&] {
                    return repeated(trips, [&] {
                        query.Open();
                        query.Close();
                    });
                },
                [&] {
                    return rb::Sample{bench::raw_round_trips(setup.server, setup.user, setup.password, small, trips),
                                      0};
                });
            rb::print_pair_figures("small query open+close/raw round trip, ProcessPoolSize " + std::to_string(pool),
                                   round_trip, pairs, false);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_connection_open: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(data_dir, ignored);
    return status;
}

// One run: Open plus one new process through TSQLServer, against the same calls made directly
// on FreeTDS, both against one local server on a loopback port. Rounds alternate between the
// two so that both see the same machine; prints both mean times and their ratio.
//
//   bench_connection_open [rounds]
#include "bench/connection/raw_freetds_login.h"
#include "components/SQLServer.h"
#include "server/Server.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void component_open_and_new_process(const std::string& server, const std::string& user,
                                    const std::string& password, const std::string& database) {
    rowfeed::TSQLServer connection(nullptr);
    connection.SetServerName(server);
    connection.SetApplicationName("bench");
    connection.SetUsername(user);
    connection.SetPassword(password);
    connection.SetDataBaseName(database);
    connection.Open();
    mvSQLdb::DBPROCESS* process = connection.GetConnection(nullptr, false);
    connection.DropConnection(nullptr, process);
    connection.Close();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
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
        const std::string address = "127.0.0.1:" + std::to_string(server.port());

        // One warm-up round each: the libraries load and the database file is created.
        component_open_and_new_process(address, "bench", password, "master");
        bench::raw_open_and_new_process(address, "bench", password, "master");

        double component = 0, raw = 0;
        for (int i = 0; i < rounds; ++i) {
            auto start = Clock::now();
            component_open_and_new_process(address, "bench", password, "master");
            component += seconds_since(start);
            start = Clock::now();
            bench::raw_open_and_new_process(address, "bench", password, "master");
            raw += seconds_since(start);
        }
        std::printf("rounds                      %d\n", rounds);
        std::printf("TSQLServer Open+NewProcess  %.3f ms\n", component * 1000 / rounds);
        std::printf("FreeTDS same calls          %.3f ms\n", raw * 1000 / rounds);
        std::printf("ratio                       %.3f\n", component / raw);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_connection_open: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(data_dir, ignored);
    return status;
}

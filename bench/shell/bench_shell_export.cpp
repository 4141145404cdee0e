// The shell's exports over one local server on a loopback port, rows of (int, varchar(20),
// float, datetime):
//   csv, json, table   `rowfeed --format F` writing to /dev/null against a raw FreeTDS
//                      dbnextrow loop over the same rows, in 7 interleaved pairs; the ratio
//                      of each pair, min / median / max
//   tsql, bsqldb       FreeTDS's own tools writing the same rows, against the shell's CSV,
//                      in interleaved pairs, where they are installed
//   memory             the shell's peak resident memory exporting the large table to CSV
//
//   bench_shell_export [rows [memory_rows]]   (default 1,000,000 and 10,000,000)
#include "bench/common/Command.h"
#include "bench/common/Pairs.h"
#include "bench/common/RawLogin.h"
#include "bench/common/WideTable.h"
#include "bench/query/raw_fetch.h"
#include "server/Server.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const password = "bench-shell-pw";
constexpr int pairs = 7;

struct ChildRun {
    int status = -1;
    long peak_kib = 0;
};

// Runs a program with its output to /dev/null (its exit status tells whether it worked)
// and its input from input_path (or none).
ChildRun run_program(const std::vector<std::string>& args, const char* input_path = nullptr) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null_out = open("/dev/null", O_WRONLY);
        const int in = open(input_path ? input_path : "/dev/null", O_RDONLY);
        dup2(null_out, STDOUT_FILENO);
        dup2(null_out, STDERR_FILENO);
        dup2(in, STDIN_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// One session stays logged in while the table files are written behind the server's back:
// a session that ends meanwhile could hold the file while it closes.
void run_sql(DBPROCESS* process, const char* sql) {
    dbcmd(process, sql);
    const bool ok = dbsqlexec(process) == SUCCEED;
    while (dbresults(process) != NO_MORE_RESULTS) {
    }
    if (!ok)
        throw std::runtime_error(std::string("failed: ") + sql);
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long memory_rows = argc > 2 ? std::atol(argv[2]) : 10000000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-bench-shell-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    int status = 0;
    try {
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins = {{"sa", password}};
        rowfeed::server::Server server(options);
        const std::string address = "127.0.0.1:" + std::to_string(server.port());
        setenv("ROWFEED_PASSWORD", password, 1);

        DBPROCESS* admin = bench::raw_login(server.port(), password);
        run_sql(admin, "create table t (i int, s varchar(20), f float, d datetime)");
        rowfeed::bench::fill_wide_table(dir / "master.db", rows);
        const std::string select = "select i, s, f, d from t";

        const auto shell = [&](const char* format, const std::string& sql) {
            return std::vector<std::string>{ROWFEED_SHELL_PATH, "-S", address, "-U", "sa", "-d", "master",
                                            "--format", format, "-Q", sql};
        };
        const auto checked = [](const ChildRun& run, const char* what) {
            if (run.status != 0)
                throw std::runtime_error(std::string(what) + " failed with status " + std::to_string(run.status));
        };
        const auto raw = [&] {
            long fetched = 0;
            bench::raw_fetch_all(server.port(), password, select, fetched);
            if (fetched != rows)
                throw std::runtime_error("the raw loop missed rows");
        };
        std::printf("%ld rows of (int, varchar(20), float, datetime)\n", rows);
        for (const char* format : {"csv", "json", "table"}) {
            const auto candidate = [&] { checked(run_program(shell(format, select)), format); };
            const std::string what = std::string("rowfeed --format ") + format + " / raw dbnextrow loop";
            rowfeed::bench::print_ratios(what.c_str(), rowfeed::bench::interleaved_ratios(pairs, candidate, raw), pairs);
        }

        // FreeTDS's tools read the query from standard input.
        const std::string query_file = (dir / "query.sql").string();
        if (FILE* file = std::fopen(query_file.c_str(), "w")) {
            std::fprintf(file, "%s\ngo\n", select.c_str());
            std::fclose(file);
        }
        const auto shell_csv = [&] { checked(run_program(shell("csv", select)), "csv"); };
        const std::string port = std::to_string(server.port());
        if (!rowfeed::bench::find_program("bsqldb").empty()) {
            const auto bsqldb = [&] {
                checked(run_program({"bsqldb", "-S", address, "-U", "sa", "-P", password, "-i", query_file}), "bsqldb");
            };
            rowfeed::bench::print_ratios("rowfeed --format csv / bsqldb",
                                         rowfeed::bench::interleaved_ratios(pairs, shell_csv, bsqldb), pairs);
        }
        if (!rowfeed::bench::find_program("tsql").empty()) {
            const auto tsql = [&] {
                checked(run_program({"tsql", "-H", "127.0.0.1", "-p", port, "-U", "sa", "-P", password, "-o", "q"},
                                    query_file.c_str()),
                        "tsql");
            };
            rowfeed::bench::print_ratios("rowfeed --format csv / tsql",
                                         rowfeed::bench::interleaved_ratios(pairs, shell_csv, tsql), pairs);
        }

        // The large table last: it is written into the same database file.
        run_sql(admin, "drop table t");
        run_sql(admin, "create table t (i int, s varchar(20), f float, d datetime)");
        rowfeed::bench::fill_wide_table(dir / "master.db", memory_rows);
        dbclose(admin);
        const ChildRun large = run_program(shell("csv", select));
        checked(large, "the large export");
        std::printf("memory: %ld rows to CSV, peak resident %.1f MB (bound 50 MB)%s\n", memory_rows,
                    static_cast<double>(large.peak_kib) / 1024.0, large.peak_kib > 50 * 1024 ? "  OVER THE BOUND" : "");
        if (large.peak_kib > 50 * 1024)
            status = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_shell_export: %s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}

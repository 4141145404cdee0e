// One run over one local server, started as a child process so that its memory is not the
// client's, holding one image value of 50 MB (or the size given):
//   read     reopening a one-row query and reading its value through a TBlobStream, against
//            FreeTDS selecting the same row for its text pointer and reading the value with
//            dbreadtext (both sides receive the value twice: with the row, then by READTEXT);
//            interleaved pairs, ratio per pair as min / median / max
//   memory   the peak resident memory each side adds while doing so, against the value's size,
//            and what the server adds to take the value (a prepared insert) and to send it
//
//   bench_blob_read [megabytes] [pairs]
#include "bench/blob/raw_readtext.h"
#include "components/SQLServer.h"
#include "host/db/FieldKinds.h"
#include "server/Server.h"

#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* const password = "bench-blob-pw";

long status_kib(const char* key, const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Hands free heap memory back and starts a new high-water mark of resident memory.
void reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Bytes the step adds to resident memory at its peak.
double peak_added(const std::function<void()>& step) {
    reset_peak();
    const long before = status_kib("VmRSS:");
    step();
    return static_cast<double>(status_kib("VmHWM:") - before) * 1024.0;
}

double seconds_of(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The server runs in a child process until it is told to stop; the port comes back through
// a pipe.
class ServerProcess {
public:
    explicit ServerProcess(const std::filesystem::path& dir) {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            close(fds[0]);
            rowfeed::server::ServerOptions options;
            options.data_dir = dir;
            options.logins = {{"sa", password}};
            rowfeed::server::Server server(options);
            const std::uint16_t port = server.port();
            if (write(fds[1], &port, sizeof port) != sizeof port)
                _exit(1);
            close(fds[1]);
            pause();
            _exit(0);
        }
        close(fds[1]);
        if (read(fds[0], &port_, sizeof port_) != sizeof port_)
            throw std::runtime_error("the server did not start");
        close(fds[0]);
    }
    ~ServerProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::uint16_t port() const { return port_; }
    // The server's peak resident memory since the last reset_peak, and its resident memory.
    double peak_bytes() const { return static_cast<double>(status_kib("VmHWM:", std::to_string(pid_))) * 1024.0; }
    double resident_bytes() const { return static_cast<double>(status_kib("VmRSS:", std::to_string(pid_))) * 1024.0; }
    void reset_peak() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

std::string image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + i / 4096);
    return bytes;
}

std::unique_ptr<rowfeed::TRowfeed> new_query(rowfeed::TSQLServer& conn, const std::string& sql) {
    auto q = std::make_unique<rowfeed::TRowfeed>(nullptr);
    q->SetSQLServer(&conn);
    q->SQL()->SetText(sql);
    return q;
}

// Reopening the query gives a record whose value has not been read yet; the connection
// keeps the query's process between opens, as an application that reopens a query would.
std::int64_t stream_read(rowfeed::TRowfeed& query) {
    query.Close();
    query.Open();
    auto stream = query.CreateBlobStream(query.FieldByName("pic"), host::bmRead);
    return stream->Size();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 50;
    const int pairs = std::max(7, argc > 2 ? std::atoi(argv[2]) : 9);
    const std::size_t size = megabytes * 1000 * 1000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-bench-blob-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    int status = 0;
    try {
        ServerProcess server(dir);
        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        rowfeed::TSQLServer conn(nullptr);
        conn.SetName("Bench");
        conn.SetServerName("127.0.0.1:" + std::to_string(server.port()));
        conn.SetUsername("sa");
        conn.SetPassword(password);
        conn.SetKeepConnections(true);
        conn.Open();
        new_query(conn, "create table blobs (id int not null, pic image null)")->ExecSQL();
        const double server_before_insert = server.resident_bytes();
        {
            // A prepared statement carries the value as a typed parameter, not as SQL text.
            auto insert = new_query(conn, "insert into blobs values (1, :pic)");
            insert->ParamByName("pic")->SetAsBlob(image(size));
            insert->Prepare();
            insert->ExecSQL();
        }
        const double server_insert_peak = server.peak_bytes() - server_before_insert;
        server.reset_peak();
        const double server_before_reads = server.resident_bytes();

        auto query = new_query(conn, "select id, pic from blobs where id = 1");
        bench::RawReader raw(server.port(), password);
        std::vector<char> value;
        raw.read("blobs", "pic", 1, value);   // warms both sides
        if (value.size() != size || stream_read(*query) != static_cast<std::int64_t>(size))
            throw std::runtime_error("the value read back has the wrong size");
        value = {};

        // Memory from a clean start on each side: a new login for the raw reader, a query not
        // opened before; the stream's own share apart from the row the open brings in.
        const double raw_peak = peak_added([&] {
            bench::RawReader fresh(server.port(), password);
            std::vector<char> v;
            fresh.read("blobs", "pic", 1, v);
        });
        const double open_and_stream_peak = peak_added([&] {
            auto q = new_query(conn, "select id, pic from blobs where id = 1");
            q->Open();
            q->CreateBlobStream(q->FieldByName("pic"), host::bmRead);
        });
        double stream_peak = 0;
        {
            auto q = new_query(conn, "select id, pic from blobs where id = 1");
            q->Open();
            stream_peak = peak_added([&] { q->CreateBlobStream(q->FieldByName("pic"), host::bmRead); });
        }

        std::vector<double> ratios;
        for (int i = 0; i < pairs; ++i) {
            const double raw_seconds = seconds_of([&] {
                std::vector<char> v;
                raw.read("blobs", "pic", 1, v);
            });
            const double stream_seconds = seconds_of([&] { stream_read(*query); });
            ratios.push_back(stream_seconds / raw_seconds);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("value: %zu bytes, %d interleaved pairs\n", size, pairs);
        std::printf("ratio TBlobStream/dbreadtext: min %.3f median %.3f max %.3f\n", ratios.front(),
                    ratios[ratios.size() / 2], ratios.back());
        std::printf("peak memory / value size: open + TBlobStream %.2f (the stream alone %.2f), "
                    "select + dbreadtext %.2f\n",
                    open_and_stream_peak / size, stream_peak / size, raw_peak / size);
        std::printf("server peak memory added / value size: the prepared insert %.2f, the reads %.2f\n",
                    server_insert_peak / size, (server.peak_bytes() - server_before_reads) / size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_blob_read: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}

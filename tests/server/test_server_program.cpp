// rowfeed-server as a program: it refuses to start without passwords or on a remote
// address it was not allowed, prints its address when ready, serves FreeTDS's own tsql,
// and stops cleanly on SIGTERM, also while its sessions are busy.
#include "tests/server/DbLib.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace db = rowfeed::server::test;

struct Started {
    pid_t pid = -1;
    FILE* out = nullptr;
};

// Starts the program with the environment given (and nothing else inherited of ours).
Started start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        std::vector<char*> argv{const_cast<char*>(ROWFEED_SERVER_PROGRAM)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(ROWFEED_SERVER_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    close(pipefd[1]);
    return {pid, fdopen(pipefd[0], "r")};
}

std::string first_line(FILE* f) {
    std::array<char, 512> buf{};
    return fgets(buf.data(), buf.size(), f) ? std::string(buf.data()) : std::string();
}

int exit_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status, or -1 when the program did not end within the limit (it is then killed).
int exit_status_within(pid_t pid, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run_tsql(int port, const std::string& user, const std::string& password) {
    std::string cmd = "printf 'quit\\n' | TDSVER=7.4 tsql -H 127.0.0.1 -p " + std::to_string(port) +
                      " -U " + user + " -P '" + password + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p))
        out += buf.data();
    pclose(p);
    return out;
}

class ServerProgram : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("rowfeed-program-" + std::to_string(getpid()));
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string data() const { return dir.string(); }
};

TEST_F(ServerProgram, RefusesToStartWithoutPasswordOrOnAnUnallowedAddress) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
    };
    const Case cases[] = {
        {"no password", {"--data", data(), "--port", "0"}, {}, "has no password"},
        {"second login without one", {"--data", data(), "--port", "0", "--login", "sa", "--login", "app"},
         {"ROWFEED_PASSWORD_SA=pw"}, "'app' has no password"},
        {"remote address", {"--data", data(), "--port", "0", "--listen", "0.0.0.0"},
         {"ROWFEED_PASSWORD=pw"}, "not loopback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Started s = start(c.args, c.env);
        std::string line = first_line(s.out);
        fclose(s.out);
        EXPECT_NE(exit_status(s.pid), 0);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
    }
}

TEST_F(ServerProgram, ServesTsqlAndStopsOnSigterm) {
    Started s = start({"--data", data(), "--port", "0", "--login", "app"},
                      {"ROWFEED_PASSWORD_APP=app-pw", "ROWFEED_PASSWORD=other"});
    std::string line = first_line(s.out);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    int port = std::stoi(line.substr(line.rfind(':') + 1));

    std::string ok = run_tsql(port, "app", "app-pw");
    EXPECT_EQ(ok.find("Login failed"), std::string::npos) << ok;
    EXPECT_NE(ok.find("1>"), std::string::npos) << ok;
    std::string refused = run_tsql(port, "app", "other");
    EXPECT_NE(refused.find("18456"), std::string::npos) << refused;

    kill(s.pid, SIGTERM);
    EXPECT_EQ(exit_status(s.pid), 0);
    fclose(s.out);
}

// SIGTERM while one session waits inside a request and another streams rows without end:
// the program still ends, promptly and with status 0, and both clients see their
// connection fail.
TEST_F(ServerProgram, StopsOnSigtermWhileSessionsAreBusy) {
    Started s = start({"--data", data(), "--port", "0"}, {"ROWFEED_PASSWORD=busy-pw"});
    std::string line = first_line(s.out);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));

    DBPROCESS* watcher = db::db_open(port, "sa", "busy-pw");
    DBPROCESS* waiting = db::db_open(port, "sa", "busy-pw");
    DBPROCESS* streaming = db::db_open(port, "sa", "busy-pw");
    ASSERT_TRUE(watcher && waiting && streaming);
    db::db_results(watcher, "create table reached (step int null)");
    dbcmd(waiting, "insert into reached values (1)\nwaitfor delay '00:10:00'");
    ASSERT_EQ(dbsqlsend(waiting), db::db_succeed);
    ASSERT_TRUE(db::db_sees_rows(watcher, "select step from reached", {{"1"}}));
    dbcmd(streaming, "while 1 = 1 select step, replicate('s', 100) from reached");
    ASSERT_EQ(dbsqlexec(streaming), db::db_succeed);
    ASSERT_EQ(dbresults(streaming), db::db_succeed);
    ASSERT_EQ(dbnextrow(streaming), REG_ROW);

    kill(s.pid, SIGTERM);
    EXPECT_EQ(exit_status_within(s.pid, std::chrono::seconds(20)), 0);
    EXPECT_EQ(dbsqlok(waiting), db::db_fail);
    for (DBPROCESS* db : {watcher, waiting, streaming})
        dbclose(db);
    fclose(s.out);
}

TEST_F(ServerProgram, ReadsAPasswordFromTheFileItsVariableNames) {
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "sa.password").string();
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("from-file\n", f);
    fclose(f);

    Started s = start({"--data", data(), "--port", "0"}, {"ROWFEED_PASSWORD_SA_FILE=" + file});
    std::string line = first_line(s.out);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    int port = std::stoi(line.substr(line.rfind(':') + 1));
    std::string ok = run_tsql(port, "sa", "from-file");
    EXPECT_EQ(ok.find("Login failed"), std::string::npos) << ok;
    kill(s.pid, SIGTERM);
    EXPECT_EQ(exit_status(s.pid), 0);
    fclose(s.out);

    Started missing = start({"--data", data(), "--port", "0"},
                            {"ROWFEED_PASSWORD_FILE=" + (dir / "absent").string()});
    std::string refusal = first_line(missing.out);
    fclose(missing.out);
    EXPECT_NE(exit_status(missing.pid), 0);
    EXPECT_NE(refusal.find("cannot read the password file"), std::string::npos) << refusal;
}

}  // namespace

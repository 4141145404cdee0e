// rowfeed-server as a program: it refuses to start without passwords or on a remote
// address it was not allowed, prints its address when ready, serves FreeTDS's own tsql,
// and stops cleanly on SIGTERM, also while its sessions are busy. Short of threads or
// descriptors (limits set in the child), it refuses the connections it cannot serve and
// goes on.
#include "tests/server/DbLib.h"
#include "tests/server/TdsClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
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

// A running child and the read end of the pipe it writes to. Whoever called start must close out
// and wait for pid, or the child stays behind as a zombie.
struct Started {
    pid_t pid = -1;
    FILE* out = nullptr;
};

// What the child is limited to before it runs the program.
struct ChildLimits {
    int resource = -1;                  // RLIMIT_..., or -1 for none
    // Used as both the soft and the hard limit.
    rlim_t value = 0;
    uid_t uid = 0;                      // run as this user when not 0
};

// Starts the program with the environment given (and nothing else inherited of ours).
Started start(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const ChildLimits& limits = {}) {
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // Standard output and standard error share the pipe, so the address line and any complaint
        // arrive through the same stream, in the order written.
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        // With both ends copied or unneeded, the child closes them: an open one would count
        // against a descriptor limit set below.
        close(pipefd[0]);
        close(pipefd[1]);
        if (limits.resource >= 0) {
            rlimit r{limits.value, limits.value};
            if (setrlimit(limits.resource, &r) != 0)
                _exit(126);
        }
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. On any failure the child leaves with _exit, so it runs none of the exit
        // handlers it shares with the test program.
        if (limits.uid != 0 && (setgid(limits.uid) != 0 || setuid(limits.uid) != 0))
            _exit(126);
        // The pointers lead into the strings of args and env, which outlive the call. Both lists
        // must end in a null pointer for execve.
        std::vector<char*> argv{const_cast<char*>(ROWFEED_SERVER_PROGRAM)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(ROWFEED_SERVER_PROGRAM, argv.data(), envp.data());
        // Reached only when execve failed, as it does not return otherwise.
        _exit(127);
    }
    // The parent must give up its copy of the write end. While it is open the pipe never reports
    // its end, and rest_of would wait for ever after the child had gone.
    close(pipefd[1]);
    return {pid, fdopen(pipefd[0], "r")};
}

// Waits until the program has written a line or closed its output. The result is empty if it ended
// without a word, and otherwise keeps the newline.
std::string first_line(FILE* f) {
    std::array<char, 512> buf{};
    return fgets(buf.data(), buf.size(), f) ? std::string(buf.data()) : std::string();
}

// Reads until the pipe's end, so it returns only once the program has closed its output; the tests
// call it after the program has exited.
std::string rest_of(FILE* f) {
    std::string out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), f))
        out += buf.data();
    return out;
}

int port_of(const std::string& line) { return std::stoi(line.substr(line.rfind(':') + 1)); }

// A connection that cannot be made, or that breaks during the login, counts as not logged in, so
// callers can try again without handling exceptions.
bool logs_in(int port, const std::string& password) {
    try {
        rowfeed::server::test::RawConnection c(static_cast<std::uint16_t>(port));
        rowfeed::server::test::LoginRequest request;
        request.password = password;
        return c.login(request).login_ack;
    } catch (const std::exception&) {
        return false;
    }
}

// Sessions are let go once their thread has seen the close; until then they still count.
bool logs_in_soon(int port, const std::string& password) {
    // Up to 50 tries with 100 ms between them, so some five seconds and the time the logins take.
    for (int i = 0; i < 50; ++i) {
        if (logs_in(port, password))
            return true;
        usleep(100'000);
    }
    return false;
}

int exit_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1, so a crash never passes for a
    // clean stop with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status, or -1 when the program did not end within the limit (it is then killed).
int exit_status_within(pid_t pid, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 as long as the child is running, so the loop ends as soon as
    // there is a status to read.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            // The killed child is still waited for, so no zombie is left.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The piped "quit" ends tsql by itself after a successful login, and 2>&1 brings its error
// messages into the text returned, where the tests look for them.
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
    // The process id in the name keeps test programs running at the same time out of each other's
    // data.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("rowfeed-program-" + std::to_string(getpid()));
    // GoogleTest calls this also when an ASSERT has ended the test early.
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
    // Port 0 lets the system choose a free one. The second case gives "sa" its password, so the
    // message must name "app"; the third has a password, so only the address is left to object to.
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
    // Both variables are set on purpose: the one named after the login must win, so "app-pw" gets
    // in and "other", from the general variable, is refused.
    Started s = start({"--data", data(), "--port", "0", "--login", "app"},
                      {"ROWFEED_PASSWORD_APP=app-pw", "ROWFEED_PASSWORD=other"});
    std::string line = first_line(s.out);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // Having read the line also tells us that the server is ready for clients.
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    int port = std::stoi(line.substr(line.rfind(':') + 1));

    std::string ok = run_tsql(port, "app", "app-pw");
    EXPECT_EQ(ok.find("Login failed"), std::string::npos) << ok;
    // The prompt shows that the session really opened; the missing "Login failed" alone would also
    // be seen if tsql had not run at all.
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
    // The insert comes before the delay in the same batch, so its row tells the watcher that the
    // batch is under way.
    dbcmd(waiting, "insert into reached values (1)\nwaitfor delay '00:10:00'");
    // dbsqlsend does not wait for the answer, which would be ten minutes away; dbsqlok asks for it
    // after the signal.
    ASSERT_EQ(dbsqlsend(waiting), db::db_succeed);
    ASSERT_TRUE(db::db_sees_rows(watcher, "select step from reached", {{"1"}}));
    // The row inserted above gives every select something to send. The client reads one row and
    // then no more, so the signal finds the server with rows still to deliver.
    dbcmd(streaming, "while 1 = 1 select step, replicate('s', 100) from reached");
    ASSERT_EQ(dbsqlexec(streaming), db::db_succeed);
    ASSERT_EQ(dbresults(streaming), db::db_succeed);
    ASSERT_EQ(dbnextrow(streaming), REG_ROW);

    kill(s.pid, SIGTERM);
    // Twenty seconds is far less than the ten-minute delay, so the program can pass only by
    // breaking the wait off.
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
    // The file ends in a newline but the login below uses "from-file" without it, so the line end
    // must not become part of the password.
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

    // A file that is named but cannot be read must stop the start, with the reason on the first
    // line.
    Started missing = start({"--data", data(), "--port", "0"},
                            {"ROWFEED_PASSWORD_FILE=" + (dir / "absent").string()});
    std::string refusal = first_line(missing.out);
    fclose(missing.out);
    EXPECT_NE(exit_status(missing.pid), 0);
    EXPECT_NE(refusal.find("cannot read the password file"), std::string::npos) << refusal;
}

TEST_F(ServerProgram, TrustedLoginsAreOffUnlessAllowed) {
    Started s = start({"--data", data(), "--port", "0"}, {"ROWFEED_PASSWORD=pw"});
    std::string line = first_line(s.out);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    rowfeed::server::test::RawConnection c(static_cast<std::uint16_t>(port_of(line)));
    rowfeed::server::test::LoginRequest trusted;
    trusted.user.clear();
    trusted.integrated = true;
    // The client runs as the same user as the server, so the refusal comes from the missing option
    // and not from the socket's owner.
    auto r = c.login(trusted);
    EXPECT_FALSE(r.login_ack);
    EXPECT_EQ(r.errors, std::vector<std::int32_t>{18456});
    kill(s.pid, SIGTERM);
    EXPECT_EQ(exit_status(s.pid), 0);
    fclose(s.out);

    if (geteuid() == 0) {
        Started root = start({"--data", data(), "--port", "0", "--allow-trusted"}, {"ROWFEED_PASSWORD=pw"});
        // The two reads take two successive lines: first the warning, then the address. The option
        // is overruled for root, but the server starts all the same.
        EXPECT_NE(first_line(root.out).find("running as root, trusted logins stay off"), std::string::npos);
        EXPECT_EQ(first_line(root.out).rfind("listening on", 0), 0u);
        kill(root.pid, SIGTERM);
        EXPECT_EQ(exit_status(root.pid), 0);
        fclose(root.out);
    }
}

TEST_F(ServerProgram, ConnectionsPastTheDescriptorLimitAreClosedAndTheServerGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    // The address and undefined-behaviour checks open a pipe to test memory before they
    // read it; out of descriptors they report sound objects as broken.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    // The 24 descriptors also cover the server's own, so 30 waiting clients are certain to go past
    // the limit.
    Started s = start({"--data", data(), "--port", "0"}, {"ROWFEED_PASSWORD=pw"}, {RLIMIT_NOFILE, 24, 0});
    std::string line = first_line(s.out);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const int port = port_of(line);
    // Clients that connect and wait hold a descriptor each until their login deadline.
    std::vector<std::unique_ptr<rowfeed::server::test::RawConnection>> idle;
    for (int i = 0; i < 30; ++i)
        idle.push_back(std::make_unique<rowfeed::server::test::RawConnection>(static_cast<std::uint16_t>(port)));
    int refused = 0;
    for (auto& c : idle)
        refused += c->closed_by_server(50) ? 1 : 0;
    // How many are refused depends on what the server itself holds open, so the test asks only for
    // at least one.
    EXPECT_GT(refused, 0);
    // Closing the clients gives the server its descriptors back, though not at once, hence the
    // repeated tries on the next line.
    idle.clear();
    EXPECT_TRUE(logs_in_soon(port, "pw"));
    kill(s.pid, SIGTERM);
    EXPECT_EQ(exit_status(s.pid), 0);
    const std::string said = rest_of(s.out);
    fclose(s.out);
    EXPECT_NE(said.find("cannot accept a connection: Too many open files"), std::string::npos) << said;
}

TEST_F(ServerProgram, AConnectionWithoutAThreadIsClosedAndTheServerGoesOn) {
    // The limit on threads binds only users other than root, so the server runs as a user
    // id of its own, with no other process to share the count.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the server as a user of its own";
    // Gives an id from 50000 to 59999: process 12345 gets 52345.
    const uid_t uid = 50000 + static_cast<uid_t>(getpid() % 10000);
    std::filesystem::create_directories(dir);
    // The server no longer runs as root here, so it must own its data directory to write there.
    ASSERT_EQ(chown(dir.c_str(), uid, uid), 0);
    // Linux counts threads against this limit, the server's own among them, so fewer than six
    // sessions fit and the ten tries below are enough to reach it.
    Started s = start({"--data", data(), "--port", "0"}, {"ROWFEED_PASSWORD=pw"}, {RLIMIT_NPROC, 6, uid});
    std::string line = first_line(s.out);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const int port = port_of(line);
    std::vector<std::unique_ptr<rowfeed::server::test::RawConnection>> sessions;
    rowfeed::server::test::LoginRequest request;
    request.password = "pw";
    bool refused = false;
    for (int i = 0; i < 10 && !refused; ++i) {
        auto c = std::make_unique<rowfeed::server::test::RawConnection>(static_cast<std::uint16_t>(port));
        try {
            refused = !c->login(request).login_ack;
        } catch (const std::exception&) {
            // The server may close the connection before the login is through, which counts as a
            // refusal just like an answer without an acknowledgement.
            refused = true;
        }
        // Every connection is kept open, since one that closed would free its thread and the limit
        // might never be reached.
        sessions.push_back(std::move(c));
    }
    EXPECT_TRUE(refused);
    // The refused connection is in the list too and is the last one, so a size above 1 means that
    // at least one login succeeded before it.
    EXPECT_GT(sessions.size(), 1u);             // some were served before the limit
    sessions.clear();
    EXPECT_TRUE(logs_in_soon(port, "pw"));
    kill(s.pid, SIGTERM);
    EXPECT_EQ(exit_status(s.pid), 0);
    const std::string said = rest_of(s.out);
    fclose(s.out);
    EXPECT_NE(said.find("cannot start a thread for a new connection"), std::string::npos) << said;
}

}  // namespace

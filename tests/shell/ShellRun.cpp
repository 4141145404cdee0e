// Spawning the program with three pipes; see ShellRun.h. The pipes are served together
// with poll, so a program that writes much before it reads all of its input cannot stall.
#include "tests/shell/ShellRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Starts the programs under test, collects their output and waits for them to end. run_shell
// connects the child to pipes and can send it SIGINT at chosen moments, while run_in_terminal
// gives it a pseudo-terminal; both return the output with the exit status. ServerProcess keeps a
// server running for as long as the object lives. All of them build the child's environment with
// the same helper, so that a test depends on its own directory and not on the user's settings.
extern char** environ;

namespace shell_test {

namespace {

// Owns both ends of a pipe and closes what is still open when it goes, also when an exception is
// thrown.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps these descriptors out of the child, apart from the copies made by
        // dup2, which do not inherit the flag. Otherwise the child would hold the write end of its
        // own input and never see its end.
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_end(0); }
    void close_write() { close_end(1); }

private:
    void close_end(int i) {
        if (fds_[i] >= 0)
            ::close(fds_[i]);
        // Marks the end as closed, so that a second close, as in the destructor, cannot hit a
        // descriptor number that is in use again.
        fds_[i] = -1;
    }
    int fds_[2] = {-1, -1};
};

std::vector<std::string> child_environment(const std::string& home, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // Entries that a test sets or relies on are dropped first. A password or locale of the
        // calling user would otherwise reach the child.
        if (text.starts_with("HOME=") || text.starts_with("XDG_DATA_HOME=") ||
            text.starts_with("ROWFEED_PASSWORD=") || text.starts_with("LC_ALL="))
            continue;
        env.push_back(text);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into the given strings, so these must outlive the list and stay unchanged. The
// closing null pointer is how exec finds the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

RunResult run_shell(const std::vector<std::string>& args, const std::string& input,
                    const std::string& home, const std::vector<std::string>& extra_env,
                    const std::vector<Interrupt>& interrupts) {
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read_end(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write_end(), 2);

    std::vector<std::string> argv_texts{ROWFEED_SHELL_PATH};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = child_environment(home, extra_env);
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ROWFEED_SHELL_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " ROWFEED_SHELL_PATH);
    // The parent gives up the child's ends. If it kept a write end open, reading the output would
    // never reach its end.
    in.close_read();
    out.close_write();
    err.close_write();

    RunResult result;
    std::size_t written = 0;
    // Without input the child should see the end of its standard input at once rather than wait
    // for it.
    if (input.empty())
        in.close_write();
    bool out_open = true, err_open = true;
    using Clock = std::chrono::steady_clock;
    std::size_t next_interrupt = 0;
    // The time of the next interrupt once its output has been seen; the far future until then.
    constexpr Clock::time_point unarmed = Clock::time_point::max();
    Clock::time_point interrupt_at = unarmed;
    // Sends an interrupt that is due and returns how long poll may sleep, with -1 for no limit. It
    // runs before each poll, so newly read output can arm the next interrupt.
    const auto poll_timeout = [&]() -> int {
        if (next_interrupt == interrupts.size())
            return -1;
        const Interrupt& next = interrupts[next_interrupt];
        // The search covers all output so far. A word seen earlier therefore arms the next
        // interrupt at once, with its delay counted from now.
        if (interrupt_at == unarmed && result.out.find(next.after_output) != std::string::npos)
            interrupt_at = Clock::now() + std::chrono::milliseconds(next.delay_ms);
        if (interrupt_at == unarmed)
            return -1;
        if (Clock::now() >= interrupt_at) {
            ::kill(pid, SIGINT);
            ++next_interrupt;
            interrupt_at = unarmed;
            return 0;
        }
        // The cast rounds down, so 1 is added: with 299.6 ms left, poll sleeps 300 ms and does not
        // wake just before the time.
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(interrupt_at - Clock::now()).count() + 1);
    };
    while (out_open || err_open) {
        pollfd fds[3] = {{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0},
                         {in.write_end(), POLLOUT, 0}};
        // Once the input is closed its entry is left out of the poll.
        const nfds_t count = in.write_end() >= 0 ? 3 : 2;
        if (::poll(fds, count, poll_timeout()) < 0 && errno != EINTR)
            break;
        char buffer[65536];
        auto drain = [&](pollfd& fd, std::string& into, bool& open) {
            // A hang-up also leads to a read, since output may remain in the pipe; the end is
            // taken from a read that returns nothing.
            if (!open || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            const ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
            if (got > 0)
                into.append(buffer, static_cast<std::size_t>(got));
            else
                open = false;
        };
        drain(fds[0], result.out, out_open);
        drain(fds[1], result.err, err_open);
        if (count == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A pipe may take only part of the input, so written remembers where the next round
            // goes on.
            const ssize_t put = ::write(in.write_end(), input.data() + written, input.size() - written);
            if (put > 0)
                written += static_cast<std::size_t>(put);
            if (put <= 0 || written == input.size())
                in.close_write();
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult run_in_terminal(const std::vector<std::string>& args, const std::string& input,
                          const std::string& home, const std::vector<std::string>& extra_env) {
    // Arguments and environment are built before the fork, so the child has nothing to do but call
    // execve.
    std::vector<std::string> argv_texts{ROWFEED_SHELL_PATH};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> terminal_env{"TERM=dumb", "LC_ALL=C.UTF-8"};
    terminal_env.insert(terminal_env.end(), extra_env.begin(), extra_env.end());
    std::vector<std::string> env_texts = child_environment(home, terminal_env);
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);

    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    // Status 127 tells the test that the program could not be started.
    if (pid == 0) {
        ::execve(ROWFEED_SHELL_PATH, argv.data(), envp.data());
        ::_exit(127);
    }
    RunResult result;
    std::size_t written = 0;
    for (;;) {
        // Writability is asked for only while input remains; otherwise poll would keep returning
        // at once with nothing to do.
        pollfd fd{terminal, static_cast<short>(POLLIN | (written < input.size() ? POLLOUT : 0)), 0};
        // Twenty seconds without any event end the loop.
        if (::poll(&fd, 1, 20000) <= 0)
            break;
        // Output is read before more is typed, so the terminal's buffer keeps being emptied while
        // input goes in.
        if (fd.revents & POLLIN) {
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            // On Linux, reading the terminal fails once the child's side is closed, so an error
            // here is the normal end.
            if (got <= 0)
                break;
            result.out.append(buffer, static_cast<std::size_t>(got));
        } else if (fd.revents & POLLOUT) {
            const ssize_t put = ::write(terminal, input.data() + written, input.size() - written);
            if (put > 0)
                written += static_cast<std::size_t>(put);
        } else {
            break;
        }
    }
    ::close(terminal);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ServerProcess::ServerProcess(const std::string& program, const std::string& data_dir,
                             const std::string& password) {
    Pipe out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), 1);
    // Port 0 lets the system pick a free port, so tests can run side by side; the real one is read
    // from the server's first line.
    std::vector<std::string> argv_texts{program, "--data", data_dir, "--port", "0", "--login", "sa"};
    std::vector<std::string> env_texts = child_environment(data_dir, {"ROWFEED_PASSWORD=" + password});
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    pid_ = pid;
    // If the server exits early, the read below then ends instead of waiting forever.
    out.close_write();
    // The server says "listening on ADDR:PORT" once it accepts connections.
    std::string said;
    char c = 0;
    while (said.find('\n') == std::string::npos && ::read(out.read_end(), &c, 1) == 1)
        said += c;
    const std::string prefix = "listening on ";
    if (!said.starts_with(prefix)) {
        // The destructor does not run when a constructor throws, so the process has to be stopped
        // here.
        stop();
        throw std::runtime_error("server did not start: " + said);
    }
    address_ = said.substr(prefix.size(), said.find('\n') - prefix.size());
}

ServerProcess::~ServerProcess() { stop(); }

// Returns after the process has ended, and does nothing when called again.
void ServerProcess::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

TempDir::TempDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "rowfeed-shell-XXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // A failed removal is ignored, because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace shell_test

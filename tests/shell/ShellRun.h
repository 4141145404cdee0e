// Running the built rowfeed program as a user would: arguments, standard input, and what it
// writes and exits with.
#pragma once

#include <string>
#include <vector>

namespace shell_test {

struct RunResult {
    int status = -1;      // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// A Ctrl-C (SIGINT) sent to the program delay_ms after its standard output first holds
// after_output (and after the interrupts before it were sent).
struct Interrupt {
    std::string after_output;
    int delay_ms = 0;
};

// Runs the program with args, feeding input to its standard input. extra_env entries
// ("NAME=value") are added to the environment; HOME and XDG_DATA_HOME point into home so
// the program never touches the real user's files.
RunResult run_shell(const std::vector<std::string>& args, const std::string& input,
                    const std::string& home, const std::vector<std::string>& extra_env = {},
                    const std::vector<Interrupt>& interrupts = {});

// The same on a pseudo-terminal, as a person at a terminal runs it: input is typed into
// the terminal; out holds everything the terminal showed (standard output and error).
RunResult run_in_terminal(const std::vector<std::string>& args, const std::string& input,
                          const std::string& home, const std::vector<std::string>& extra_env = {});

// The local server run as a program (rowfeed-server) on a free loopback port, with the one
// login "sa" whose password is given; stopped when the object goes.
class ServerProcess {
public:
    ServerProcess(const std::string& program, const std::string& data_dir, const std::string& password);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    // "127.0.0.1:PORT"
    const std::string& address() const { return address_; }

private:
    void stop();

    int pid_ = -1;
    std::string address_;
};

// A fresh private directory, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace shell_test

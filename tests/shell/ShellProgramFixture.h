// The fixture of the end-to-end tests: the built rowfeed program on an embedded server of
// the test's own, in a fresh directory.
#pragma once

#include "tests/shell/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace shell_test {

class ShellProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const RunResult made = run({"-d", "master", "-Q", "CREATE DATABASE work"});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // The shell on this test's own embedded server, in database "work" unless args name one.
    RunResult run(std::vector<std::string> args, const std::string& input = {},
                  const std::vector<std::string>& env = {}, const std::vector<Interrupt>& interrupts = {}) {
        std::vector<std::string> full{"-S", server()};
        if (std::find(args.begin(), args.end(), "-d") == args.end())
            full.insert(full.end(), {"-d", "work"});
        full.insert(full.end(), args.begin(), args.end());
        return run_shell(full, input, dir_.path(), env, interrupts);
    }

    std::string server() const { return "local:" + dir_.path() + "/data"; }

    std::string write_file(const std::string& name, const std::string& text) {
        const std::string path = dir_.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs a setup script and insists that it succeeded.
    void setup(const std::string& script) {
        const RunResult result = run({"-i", write_file("setup.sql", script)});
        ASSERT_EQ(result.status, 0) << result.err;
    }

    TempDir dir_;
};

}  // namespace shell_test

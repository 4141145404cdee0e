// The built rowfeed program, run end to end against the embedded local server in a fresh
// data directory per test.
#include "tests/shell/ShellRun.h"

#include <gtest/gtest.h>

using shell_test::run_shell;
using shell_test::RunResult;
using shell_test::TempDir;

namespace {

class ShellProgram : public ::testing::Test {
protected:
    // Runs the shell on this test's own embedded server and database "work".
    RunResult run(std::vector<std::string> args, const std::string& input = {}) {
        std::vector<std::string> full{"-S", "local:" + dir_.path() + "/data", "-d", "work"};
        full.insert(full.end(), args.begin(), args.end());
        return run_shell(full, input, dir_.path());
    }

    TempDir dir_;
};

}  // namespace

TEST_F(ShellProgram, RunsAQueryAsATable) {
    const RunResult result = run({"-Q", "SELECT 1 AS one, 'two' AS two"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "one two\n--- ---\n  1 two\n(1 row)\n");
}

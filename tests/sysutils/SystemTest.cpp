// System services: tick count, sleep, temporary directory, computer name.
#include "host/sysutils/System.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace host;

namespace {

// Runs the clock, sleep, temporary directory and host name calls on the real system, so it expects
// lower bounds and known paths instead of exact readings.
TEST(System, TickCountAdvancesAcrossASleep) {
    const std::uint64_t Start = GetTickCount64();
    const std::uint32_t Start32 = GetTickCount();
    Sleep(3);
    EXPECT_GE(GetTickCount64() - Start, 3u);
    // The cast keeps the difference modulo 2^32, so a counter that wraps between the readings
    // still gives the short elapsed time.
    EXPECT_GE(static_cast<std::uint32_t>(GetTickCount() - Start32), 3u);
    Sleep(0);
}

TEST(System, TempDirectoryEndsWithASeparator) {
    const char* Saved = std::getenv("TMPDIR");
    const std::string Restore = Saved ? Saved : "";
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(GetTempDirectory(), "/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(GetTempDirectory(), "/var/tmp/");
    // A path that isn't absolute is passed over for /tmp/.
    setenv("TMPDIR", "relative", 1);
    EXPECT_EQ(GetTempDirectory(), "/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempDirectory(), "/tmp/");
    if (Saved)
        setenv("TMPDIR", Restore.c_str(), 1);
}

TEST(System, ComputerNameIsTheHostName) { EXPECT_FALSE(GetComputerName().empty()); }

}  // namespace

// Clock, sleep, temporary directory and host name from POSIX.
#include "host/sysutils/System.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace host {

// Wraps the steady clock, thread sleeping, the environment and gethostname without keeping state.
std::uint64_t GetTickCount64() {
    const auto Since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Since).count());
}

// Keeps the low 32 bits, so unsigned differences survive a wrap: 5 - 0xFFFFFFFB is 10.
std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(GetTickCount64()); }

void Sleep(std::uint32_t Milliseconds) {
    if (Milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

std::string GetTempDirectory() {
    // getenv only reads the environment; nothing here changes it.
    const char* Dir = std::getenv("TMPDIR");
    // Unset, empty and relative values fall back, so Path is never empty at back().
    std::string Path = Dir && Dir[0] == '/' ? Dir : "/tmp";
    if (Path.back() != '/')
        Path += '/';
    return Path;
}

std::string GetComputerName() {
    char Name[256] = {};
    // The zeroed last byte is withheld, keeping Name terminated.
    if (gethostname(Name, sizeof Name - 1) != 0)
        return {};
    return Name;
}

}  // namespace host

// Services of the operating system that the framework and the components rely on.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Milliseconds from a monotonic clock, wrapping at 2^32 like the host's tick count: measure
// intervals as unsigned differences (GetTickCount() - Start).
std::uint32_t GetTickCount();
std::uint64_t GetTickCount64();
// Suspends the calling thread for at least Milliseconds (0 yields).
void Sleep(std::uint32_t Milliseconds);
// The system's directory for temporary files, with a trailing '/': $TMPDIR when set to a
// non-empty absolute path, else /tmp.
std::string GetTempDirectory();
// The host name of this machine, or an empty text when it cannot be read.
std::string GetComputerName();

}  // namespace host

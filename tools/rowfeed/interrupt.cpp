// The SIGINT handler behind InterruptScope. It only touches lock-free atomics and calls
// async-signal-safe functions (clock_gettime, signal, raise).
#include "tools/rowfeed/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace rowfeed::shell {

namespace {

constexpr std::int64_t second_ns = 1'000'000'000;

std::atomic<bool> requested_flag{false};
// When the last Ctrl-C came (monotonic nanoseconds; 0: none yet). Kept across scopes, so a
// second Ctrl-C soon after a cancel ends the shell also when the next batch has begun.
std::atomic<std::int64_t> last_interrupt_ns{0};
struct sigaction previous_action;

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * second_ns + now.tv_nsec;
}

void on_interrupt(int) {
    const std::int64_t now = monotonic_ns();
    const std::int64_t last = last_interrupt_ns.exchange(now);
    if (last != 0 && now - last < second_ns) {
        // Ends the process as an unhandled Ctrl-C does, once the handler returns.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    requested_flag.store(true);
}

}  // namespace

InterruptScope::InterruptScope() {
    requested_flag.store(false);
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_action);
}

InterruptScope::~InterruptScope() { sigaction(SIGINT, &previous_action, nullptr); }

bool InterruptScope::requested() const { return requested_flag.load(); }

}  // namespace rowfeed::shell

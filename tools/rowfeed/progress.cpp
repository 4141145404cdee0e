// The fetch progress counter; see progress.h.
#include "tools/rowfeed/progress.h"

#include <unistd.h>

namespace rowfeed::shell {

namespace {

constexpr auto quiet_start = std::chrono::milliseconds(500);
constexpr auto refresh = std::chrono::milliseconds(200);

}  // namespace

Progress::Progress(std::ostream& err)
    : err_(err), enabled_(::isatty(STDERR_FILENO) == 1),
      started_(std::chrono::steady_clock::now()), last_shown_(started_) {}

Progress::~Progress() { done(); }

void Progress::rows_fetched(int rows) {
    // The clock is read every 256 rows only, so counting costs nothing measurable.
    if (!enabled_ || (rows & 255) != 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - started_ < quiet_start || now - last_shown_ < refresh)
        return;
    last_shown_ = now;
    err_ << "\r" << rows << " rows fetched..." << std::flush;
    shown_ = true;
}

void Progress::done() {
    if (!shown_)
        return;
    err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

}  // namespace rowfeed::shell

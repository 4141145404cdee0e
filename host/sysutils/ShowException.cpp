// The process-wide exception display; see ShowException.h.
#include "host/sysutils/ShowException.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace host {

namespace {

std::mutex DisplayLock;
TExceptionDisplay Installed;

}  // namespace

TExceptionDisplay SetExceptionDisplay(TExceptionDisplay Display) {
    std::lock_guard<std::mutex> Guard(DisplayLock);
    return std::exchange(Installed, std::move(Display));
}

void ShowException(const std::exception& E) noexcept {
    TExceptionDisplay Display;
    {
        std::lock_guard<std::mutex> Guard(DisplayLock);
        Display = Installed;
    }
    try {
        if (Display)
            Display(E);
        else
            std::fprintf(stderr, "%s\n", E.what());
    } catch (...) {
        // Nothing is left to report a failing display to.
    }
}

}  // namespace host

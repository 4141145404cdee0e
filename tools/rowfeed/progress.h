// A row counter on standard error while a long result is fetched, for a person watching a
// terminal. It shows itself only when standard error is a terminal and the fetch has taken a
// while, and it wipes its line when the fetch ends, so no output stream ever holds it.
#pragma once

#include <chrono>
#include <ostream>

namespace rowfeed::shell {

class Progress {
public:
    explicit Progress(std::ostream& err);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void rows_fetched(int rows);
    void done();

private:
    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace rowfeed::shell

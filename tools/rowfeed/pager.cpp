// Holding a batch's output and paging it; see pager.h.
#include "tools/rowfeed/pager.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace rowfeed::shell {

std::optional<std::string> pager_command(bool asked_for) {
    // A variable that is set but empty counts as unset. ROWFEED_PAGER turns paging on by itself;
    // PAGER is looked at only when asked_for is true.
    if (const char* own = std::getenv("ROWFEED_PAGER"); own && *own)
        return std::string(own);
    if (!asked_for)
        return std::nullopt;
    if (const char* pager = std::getenv("PAGER"); pager && *pager)
        return std::string(pager);
    return std::string("less");
}

int terminal_rows() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0)
        return size.ws_row;
    // Text that is no number gives 0 from atoi, and max lifts a negative to 0, so both read as not
    // known.
    if (const char* lines = std::getenv("LINES"))
        return std::max(0, std::atoi(lines));
    return 0;
}

// A rows below 1 becomes 1 before the cast; a negative would turn into a huge size_t and the pager
// would never start.
PagedBatch::PagedBatch(std::ostream& out, std::string command, int rows)
    : out_(out), terminal_(out.rdbuf()), command_(std::move(command)),
      rows_(static_cast<std::size_t>(std::max(rows, 1))) {
    out_.rdbuf(this);
}

PagedBatch::~PagedBatch() {
    // The stream gets its old buffer back first, so it is not left pointing at this object once
    // that is gone.
    out_.rdbuf(terminal_);
    if (!pager_) {
        terminal_->sputn(held_.data(), static_cast<std::streamsize>(held_.size()));
        terminal_->pubsync();
        return;
    }
    // The pager has the terminal until the user leaves it; Ctrl-C is its to handle.
    void (*old_sigint)(int) = std::signal(SIGINT, SIG_IGN);
    ::pclose(pager_);
    std::signal(SIGINT, old_sigint);
    // SIGPIPE stays ignored until after pclose, which still writes out what stdio has buffered for
    // the pipe.
    std::signal(SIGPIPE, old_sigpipe_);
}

PagedBatch::int_type PagedBatch::overflow(int_type c) {
    if (c != traits_type::eof()) {
        const char ch = traits_type::to_char_type(c);
        put(&ch, 1);
    }
    return traits_type::not_eof(c);
}

// The full count is reported even when the pager has gone and the text is dropped, so the stream
// does not go bad and the batch runs on.
std::streamsize PagedBatch::xsputn(const char* text, std::streamsize count) {
    put(text, static_cast<std::size_t>(count));
    return count;
}

int PagedBatch::sync() {
    if (pager_ && !pager_gone_)
        std::fflush(pager_);
    else if (passing_through_)
        terminal_->pubsync();
    return 0;
}

void PagedBatch::put(const char* text, std::size_t count) {
    if (passing_through_) {
        terminal_->sputn(text, static_cast<std::streamsize>(count));
        return;
    }
    if (pager_) {
        if (!pager_gone_ && std::fwrite(text, 1, count, pager_) != count)
            pager_gone_ = true;
        return;
    }
    held_.append(text, count);
    lines_ += static_cast<std::size_t>(std::count(text, text + count, '\n'));
    // With rows_ at 24, text with 23 newlines is still held and the 24th newline starts the pager.
    if (lines_ >= rows_)
        start_pager();
}

void PagedBatch::start_pager() {
    // Leaving the pager early closes its end of the pipe; writing on is then an error, not
    // the end of the shell.
    old_sigpipe_ = std::signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);
    pager_ = ::popen(command_.c_str(), "w");
    if (!pager_) {
        std::signal(SIGPIPE, old_sigpipe_);
        passing_through_ = true;
        terminal_->sputn(held_.data(), static_cast<std::streamsize>(held_.size()));
    } else if (std::fwrite(held_.data(), 1, held_.size(), pager_) != held_.size()) {
        pager_gone_ = true;
    }
    // Both branches have handed the text on by now. The swap releases its memory, where clear()
    // could keep the capacity.
    std::string().swap(held_);
}

}  // namespace rowfeed::shell

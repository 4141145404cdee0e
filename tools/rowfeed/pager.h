// Results taller than the terminal shown through a pager, as an interactive user of SQL
// shells expects: while a batch runs, standard output is held in memory until it has more
// lines than the terminal, then goes through the pager command; a batch whose output fits
// is written to the terminal as it is.
#pragma once

#include <cstdio>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace rowfeed::shell {

// The pager command: ROWFEED_PAGER, else with --pager $PAGER or "less". None without either.
std::optional<std::string> pager_command(bool asked_for);

// The terminal's height in lines (its window size, else $LINES); 0 when not known.
int terminal_rows();

// Puts itself in front of out's buffer for one batch.
class PagedBatch : public std::streambuf {
public:
    PagedBatch(std::ostream& out, std::string command, int rows);
    // Ends the batch: the held text goes to the terminal, or the pager is waited for.
    ~PagedBatch() override;
    PagedBatch(const PagedBatch&) = delete;
    PagedBatch& operator=(const PagedBatch&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void put(const char* text, std::size_t count);
    void start_pager();

    std::ostream& out_;
    std::streambuf* terminal_;
    std::string command_;
    std::size_t rows_;
    std::string held_;
    std::size_t lines_ = 0;
    FILE* pager_ = nullptr;
    // The pager could not start or has gone (the user left it): the rest goes to the
    // terminal, or nowhere.
    bool passing_through_ = false;
    bool pager_gone_ = false;
    void (*old_sigpipe_)(int) = nullptr;
};

}  // namespace rowfeed::shell

// Waiting for another session's lock. SQL Server waits as long as SET LOCK_TIMEOUT says, by
// default for ever, and a client's cancel ends the wait; SQLite asks this handler each time
// it finds the database locked. A wait that runs out (or is cancelled) is reported as 1222;
// a lock SQLite refuses without waiting (it would deadlock) makes this session the
// deadlock's victim, its transaction rolled back.
#include "server/engine/SessionImpl.h"

#include <algorithm>
#include <thread>

namespace rowfeed::server {

void Session::Impl::install_lock_wait(sqlite3* connection) {
    sqlite3_busy_handler(
        connection, [](void* session, int attempt) { return static_cast<Impl*>(session)->keep_waiting_for_lock(attempt) ? 1 : 0; },
        this);
}

bool Session::Impl::keep_waiting_for_lock(int attempt) {
    using clock = std::chrono::steady_clock;
    const auto now = clock::now();
    if (attempt == 0) {
        lock_wait.started = now;
        lock_wait.gave_up = false;
    }
    if (lock_wait.sink && lock_wait.sink->cancel_requested()) {
        cancelled = lock_wait.gave_up = true;
        return false;
    }
    if (lock_timeout_ms >= 0 && now - lock_wait.started >= std::chrono::milliseconds(lock_timeout_ms)) {
        lock_wait.gave_up = true;
        return false;
    }
    // Short sleeps first, as most locks are held for one statement; then every 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, 1 << std::min(attempt, 4))));
    return true;
}

void Session::Impl::set_lock_timeout(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink,
                                      const Context& ctx) {
    // SET LOCK_TIMEOUT n, where n may be written -1
    std::size_t i = first + 2;
    const bool negative = i < last && t[i].is_symbol("-");
    if (negative) ++i;
    std::int64_t n = 0;
    if (i + 1 != last || t[i].kind != TokenKind::Number || !parse_whole_number(t[i].text, n) || n > 2147483647)
        return fail(sink, syntax_error(t[last - 1].text), ctx);
    lock_timeout_ms = negative ? -1 : n;
    done(sink, ctx);
}

Message Session::Impl::lock_failure() {
    if (lock_wait.gave_up) {
        lock_wait.gave_up = false;
        return make_error(1222, 16, 45, "Lock request time out period exceeded.");
    }
    if (values->trancount > 0 && !sqlite3_get_autocommit(db.get())) sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    values->trancount = 0;
    return make_error(1205, 13, 51,
                      "Transaction (Process ID " + std::to_string(values->spid) +
                          ") was deadlocked on lock resources with another process and has been chosen as the deadlock "
                          "victim. Rerun the transaction.");
}

}  // namespace rowfeed::server

// What a batch reports besides its result sets, kept in the order the server sent it: the
// server's messages (PRINT, RAISERROR, errors, informational notes) and the row counts of
// statements without a result set. The walk of the results may run on a worker thread while
// the shell's thread writes, so the queue between them takes a lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace rowfeed::shell {

struct ServerMessage {
    int number = 0;
    int severity = 0;
    int state = 0;
    int line = 0;
    std::string procedure;
    std::string text;
};

struct BatchEvent {
    enum class Kind { message, count };
    Kind kind = Kind::message;
    ServerMessage message;
    int count = 0;
};

class EventQueue {
public:
    void push(BatchEvent event);
    // Everything pushed since the last take, oldest first.
    std::vector<BatchEvent> take();

private:
    std::mutex lock_;
    std::vector<BatchEvent> events_;
};

// Severities above 10 are errors; informational messages (PRINT, RAISERROR up to 10) are
// shown as their text alone.
inline constexpr int highest_informational_severity = 10;

bool is_error(const ServerMessage& message);
// An error counts as the batch's failure from min_severity on (-V); below it, it is shown
// and the batch still succeeds.
bool counts_as_failure(const ServerMessage& message, int min_severity);
// The notes that the server sends when a session changes database or language, which
// SQL Server's tools show only when asked to.
bool is_context_note(const ServerMessage& message);

// The lines a message is shown as, each ended by a line break. An error:
//   Msg 208, Level 16, State 1, Line 3[, Procedure p]
//   Invalid object name 'x'.
std::string message_text(const ServerMessage& message);
// "(1 row affected)", "(N rows affected)".
std::string count_text(long long count);

}  // namespace rowfeed::shell

// The queue of a batch's messages and counts, and how each is shown; see messages.h.
#include "tools/rowfeed/messages.h"

#include <utility>

namespace rowfeed::shell {

// Takes the event by value, so a caller that moves its event in, as capture_message does, hands
// over the strings without copying them.
void EventQueue::push(BatchEvent event) {
    std::lock_guard guard(lock_);
    events_.push_back(std::move(event));
}

std::vector<BatchEvent> EventQueue::take() {
    std::lock_guard guard(lock_);
    // The exchange leaves an empty vector behind while the lock is held, so each event is handed
    // out once and the caller can write the events without holding up push.
    return std::exchange(events_, {});
}

bool is_error(const ServerMessage& message) { return message.severity > highest_informational_severity; }

// Both tests matter: with min_severity 1 a message of severity 10 still fails nothing, and with 17
// an error of severity 16 is shown but does not count.
bool counts_as_failure(const ServerMessage& message, int min_severity) {
    return is_error(message) && message.severity >= min_severity;
}

bool is_context_note(const ServerMessage& message) {
    // 5701: changed database context; 5703: changed language setting.
    return !is_error(message) && (message.number == 5701 || message.number == 5703);
}

std::string message_text(const ServerMessage& message) {
    std::string text;
    if (is_error(message)) {
        text = "Msg " + std::to_string(message.number) + ", Level " + std::to_string(message.severity) +
               ", State " + std::to_string(message.state) + ", Line " + std::to_string(message.line);
        if (!message.procedure.empty())
            text += ", Procedure " + message.procedure;
        text += '\n';
    }
    text += message.text;
    text += '\n';
    return text;
}

// Only exactly 1 is singular, so 0 gives "(0 rows affected)". Unlike message_text, it adds no line
// break.
std::string count_text(long long count) {
    return "(" + std::to_string(count) + (count == 1 ? " row affected)" : " rows affected)");
}

}  // namespace rowfeed::shell

// The shell's message handler, in front of the connection's; see message_capture.h.
#include "tools/rowfeed/message_capture.h"

#include "client/mvSQLdb.h"

#include <atomic>

namespace rowfeed::shell {

namespace {

std::atomic<EventQueue*> active_queue{nullptr};
std::atomic<mvSQLdb::DBMSGHANDLE_PROC> next_handler{nullptr};

int capture_message(mvSQLdb::DBPROCESS* process, mvSQLdb::DBINT number, int state, int severity,
                    const char* text, const char* server, const char* procedure,
                    mvSQLdb::DBUSMALLINT line) noexcept {
    if (EventQueue* queue = active_queue.load()) {
        try {
            BatchEvent event;
            event.message = {number, severity, state, line, procedure ? procedure : "", text ? text : ""};
            queue->push(std::move(event));
        } catch (...) {
            // Out of memory: the connection's handler below still records an error.
        }
    }
    const auto next = next_handler.load();
    return next ? next(process, number, state, severity, text, server, procedure, line) : 0;
}

}  // namespace

MessageCapture::MessageCapture(EventQueue& queue) {
    active_queue = &queue;
    next_handler = mvSQLdb::dbmsghandle(capture_message);
}

MessageCapture::~MessageCapture() {
    mvSQLdb::dbmsghandle(next_handler.load());
    active_queue = nullptr;
}

}  // namespace rowfeed::shell

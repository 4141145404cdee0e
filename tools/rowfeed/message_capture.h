// While it lives, every server message of the process also goes into an EventQueue, besides
// the connection's own handler, which still records the errors the components raise. The
// handler belongs to the process, so one capture is active at a time.
#pragma once

#include "tools/rowfeed/messages.h"

namespace rowfeed::shell {

class MessageCapture {
public:
    // Installed after the connection's handler, which it calls in turn.
    explicit MessageCapture(EventQueue& queue);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
};

}  // namespace rowfeed::shell

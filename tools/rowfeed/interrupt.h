// Ctrl-C while a batch runs. The first asks for the batch to be cancelled (the shell stays
// in its session); a second one within a second of the previous ends the shell as Ctrl-C
// always does. Outside a batch Ctrl-C keeps its ordinary meaning.
#pragma once

namespace rowfeed::shell {

class InterruptScope {
public:
    // Catches Ctrl-C until the scope ends; a request left from an earlier scope is dropped.
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // Whether Ctrl-C was pressed since the scope began.
    bool requested() const;
};

}  // namespace rowfeed::shell

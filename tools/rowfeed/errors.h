// How the shell reports failures and what it exits with.
//
// An error the components raised, where no message of the batch showed it already (a
// refused login, a failed connection), is shown on one line, "Msg 18456, Level 14, State 1:
// Login failed for user 'sa'.", with the number, severity and state the server sent. Errors
// of the client library and the components' own checks are shown with their text as it
// stands. The messages of a batch have their own form (messages.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::shell {

enum ExitStatus : int {
    exit_success = 0,
    exit_sql_error = 1,      // a batch failed; the others still ran
    exit_usage_or_connection = 2,
};

// The lines to print for an error the components raised with ErrorCode and Message. A
// batch in which several statements failed yields a message of several lines (each after a
// carriage return); the number, level and state belong to the last of them. A severity of 0
// (not known) leaves level and state out.
std::vector<std::string> sql_error_lines(int error_code, std::string_view message,
                                         int severity = 0, int state = 0);

}  // namespace rowfeed::shell

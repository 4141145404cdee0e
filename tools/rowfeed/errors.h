// How the shell reports failures and what it exits with.
//
// Server messages are shown as SQL Server's tools show them, "Msg 208: Invalid object name
// 'x'.", with the number the server sent. (The components record a message's number and
// text, not its level and state, so those are not shown.) Errors of the client library and
// the components' own checks are shown with their text as it stands.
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
// carriage return); the number belongs to the last of them.
std::vector<std::string> sql_error_lines(int error_code, std::string_view message);

}  // namespace rowfeed::shell

// SQL Server's messages for the failures the engine reports, in its numbers, severities,
// states and wording, and the reading of SQLite's errors into them.
#pragma once

#include "server/engine/Session.h"

#include <string>
#include <string_view>

namespace rowfeed::server {

Message make_error(int number, int severity, int state, std::string text);
Message syntax_error(std::string_view near);
Message invalid_object(std::string_view name);
Message invalid_column(std::string_view name);
Message conversion_failed(std::string_view value, std::string_view type);
Message nested_too_deeply_error();

// SQL functions report a SQL Server error through SQLite as this encoded text.
std::string encode_function_error(int number, int severity, int state, std::string_view text);
bool decode_function_error(std::string_view sqlite_message, Message& message);

}  // namespace rowfeed::server

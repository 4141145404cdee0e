// RAISERROR's message text with its arguments substituted into printf-style placeholders:
// %[-+0 #][width][.precision][h|l|I64]{d i u o x X s}, and %% for a percent sign. A
// placeholder without its argument prints (null).
#pragma once

#include "server/engine/Session.h"

#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server {

std::string format_message(std::string_view format, const std::vector<Value>& args);

}  // namespace rowfeed::server

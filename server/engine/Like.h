// T-SQL's LIKE: % and _, character sets [abc], ranges [a-f] and negations [^a-f], an ESCAPE
// character, letters compared without regard to case. It replaces SQLite's like(), which
// the LIKE operator calls, so that a pattern with brackets matches as SQL Server matches it.
#pragma once

#include <sqlite3.h>

#include <string_view>

namespace rowfeed::server {

bool like_matches(std::string_view text, std::string_view pattern, char32_t escape = 0);

void register_like(sqlite3* db);

}  // namespace rowfeed::server

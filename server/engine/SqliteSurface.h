// What of SQLite a client can reach: only what the translation of its T-SQL uses. Statements
// in SQLite's own syntax are refused as SQL Server refuses text it does not know, and an
// authorizer on every connection denies the rest of SQLite (its other functions, pragmas,
// virtual tables, ATTACH) whatever the translation lets through.
#pragma once

#include "server/engine/Tokenizer.h"

#include <sqlite3.h>

#include <cstddef>
#include <vector>

namespace rowfeed::server {

// Installs the authorizer and drops every virtual table module from the connection.
void restrict_to_translation(sqlite3* db);

// Where the statement [first, last) leaves T-SQL for SQLite's own syntax: the index of the
// token to report as a syntax error, or last when there is none.
std::size_t sqlite_only_syntax(const std::vector<Token>& t, std::size_t first, std::size_t last);

}  // namespace rowfeed::server

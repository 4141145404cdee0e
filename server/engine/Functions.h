// The SQL functions the translated dialect calls: conversions with SQL Server's errors, the
// date-time form, string functions that count characters as SQL Server does, and the
// session's @@ values.
#pragma once

#include "server/engine/Session.h"
#include "server/engine/SessionOptions.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace rowfeed::server {

// Session values the @@ functions read; owned by the session, outliving its connection.
struct SessionValues {
    bool has_identity = false;
    std::int64_t identity = 0;                  // @@IDENTITY: the session's last, in any scope
    std::optional<std::int64_t> scope_identity; // SCOPE_IDENTITY(): the batch's or procedure's own
    std::int64_t rowcount = 0;
    int trancount = 0;
    int error = 0;
    int spid = 51;
    std::int64_t textsize = 2147483647;
    const SessionOptions* options = nullptr;    // the session's own, for @@OPTIONS
    // The error a CATCH block handles, for ERROR_NUMBER() and its kin; none outside one.
    std::optional<Message> caught;
    // Overflows and divisions by zero that gave NULL in the running statement (ANSI_WARNINGS
    // and ARITHABORT off): their warnings go out as the statement ends.
    std::vector<Message> arithmetic_warnings;
    bool arithmetic_abort = false;              // an arithmetic error that ends the batch
};

// Every set of SQL functions a session has (FunctionSets.cpp): a file that defines functions
// of its own adds its registration there, one line, and changes no other file.
void register_functions(sqlite3* db, SessionValues* values);

// The functions of Functions.cpp: conversions, strings, @@ values, the text collation.
void register_core_functions(sqlite3* db, SessionValues* values);

}  // namespace rowfeed::server

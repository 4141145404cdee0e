// What an arithmetic overflow or a division by zero does, as the session's ANSI_WARNINGS and
// ARITHABORT decide: with ANSI_WARNINGS on, SQL Server's error, which ends the statement;
// with both off, a NULL and, once per statement, a warning (none under ARITHIGNORE); with ANSI_WARNINGS off and
// ARITHABORT on, the error, which also ends the batch and rolls back its transaction.
#pragma once

#include "server/engine/Functions.h"

#include <sqlite3.h>

#include <string_view>

namespace rowfeed::server {

enum class ArithmeticFault { Overflow, DivideByZero };

// Gives the function's result for the fault: the error (number, state, text) or a NULL.
// The function's user data is its session's SessionValues; without one (a connection of
// no session) the fault is the error.
void report_arithmetic_fault(sqlite3_context* ctx, ArithmeticFault fault, int number, int state, std::string_view text);

}  // namespace rowfeed::server

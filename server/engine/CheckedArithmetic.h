// The SQL functions that compute what SQLite would compute differently: integer operations
// that raise SQL Server's overflow error instead of widening, and exact decimal operations
// and sums for numeric, decimal, money and smallmoney.
//
//   rf_int(a, op, b, 'int')                a op b in the named integer type, or 8115 (ArithmeticFault.h)
//   rf_dec(a, op, b, precision, scale, 'numeric'|'money'|'smallmoney')
//   rf_xsum(x, scale), rf_xavg(x, scale)   exact aggregates at the given scale
#pragma once

#include "server/engine/Functions.h"

#include <sqlite3.h>

namespace rowfeed::server {

// values: the session whose ANSI_WARNINGS and ARITHABORT decide what a fault gives.
void register_checked_arithmetic(sqlite3* db, SessionValues* values);

}  // namespace rowfeed::server

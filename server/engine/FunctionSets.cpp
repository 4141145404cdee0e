// The sets of SQL functions each session registers, one line per file that defines some.
#include "server/engine/CheckedArithmetic.h"
#include "server/engine/DateFunctions.h"
#include "server/engine/Functions.h"
#include "server/engine/Like.h"

namespace rowfeed::server {

void register_functions(sqlite3* db, SessionValues* values) {
    register_core_functions(db, values);
    register_date_functions(db);
    register_checked_arithmetic(db, values);
    register_like(db);
}

}  // namespace rowfeed::server

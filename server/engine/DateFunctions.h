// The date-time functions of the dialect as SQLite functions over the stored form.
#pragma once

#include <sqlite3.h>

namespace rowfeed::server {

void register_date_functions(sqlite3* db);

}  // namespace rowfeed::server

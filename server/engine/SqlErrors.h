// Reads the error SQLite reports for a translated statement as the error SQL Server would
// have reported for the original one.
#pragma once

#include "server/engine/Catalogue.h"
#include "server/engine/Session.h"
#include "server/engine/Translator.h"

#include <sqlite3.h>

#include <functional>
#include <string>

namespace rowfeed::server {

struct ErrorContext {
    std::string last_token;                                        // for "Incorrect syntax near"
    std::function<std::string(const std::string&)> bindings_lookup;    // an @name's value as text
    std::function<Message()> lock_failure;                             // a lock not granted
};

// Whether the last failure on db was a full disk (or a file-size or quota limit), and the
// error SQL Server gives for it.
bool out_of_space(sqlite3* db);
Message disk_full(const Translation& translation, const std::string& database);

Message map_sqlite_error(sqlite3* db, const Translation& translation, Catalogue& catalogue,
                         const std::string& database, const ErrorContext& context);

}  // namespace rowfeed::server

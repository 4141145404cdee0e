// FreeTDS's DB-Library as a test client of the local server: one initialisation, handlers
// that record every message and error on the calling thread, and a connection helper.
#pragma once

#include <sybfront.h>
#include <sybdb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace rowfeed::server::test {

// DB-Library's result codes under names GoogleTest's macros do not shadow.
inline constexpr RETCODE db_succeed = SUCCEED;
inline constexpr RETCODE db_fail = FAIL;

struct DbMessage {
    int number = 0;
    int severity = 0;
    std::string text;
};

// Messages and errors seen on this thread since the last clear.
std::vector<DbMessage>& db_messages();
bool saw_message(int number);

// Opens a DBPROCESS to the local server on the port, or nullptr (see db_messages()).
DBPROCESS* db_open(std::uint16_t port, const std::string& user, const std::string& password,
                   const std::string& database = "", BYTE tds_version = DBVERSION_74);

// A column of the current row as text (NULL as "NULL").
std::string db_column_text(DBPROCESS* db, int column);

// Runs a batch and returns, per result set, the rows as text (NULL as "NULL").
using Rows = std::vector<std::vector<std::string>>;
std::vector<Rows> db_results(DBPROCESS* db, const std::string& sql);

// Runs the query on db until its one result is `expected` or `limit` has passed; true when it
// was seen. For watching, from a connection of its own, what another session has done.
bool db_sees_rows(DBPROCESS* db, const std::string& sql, const Rows& expected,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace rowfeed::server::test

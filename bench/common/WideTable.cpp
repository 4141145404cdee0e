// Filling the benchmarks' table straight into a local-server database file; see WideTable.h.
#include "bench/common/WideTable.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace rowfeed::bench {

namespace {

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    // SQLite allocates the error text, so it is copied into a string before being freed.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string why = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(why);
    }
}

// Prepares one insert and reuses it for each row inside a single transaction, which spares a
// commit per row.
void fill(const std::filesystem::path& file, long rows, bool exact) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        // A failed open can still hand back a handle, which has to be closed.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    exec(db, "begin");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, exact ? "insert into x values (?, ?, ?, ?, ?, ?)" : "insert into t values (?, ?, ?, ?)",
                       -1, &insert, nullptr);
    char text[32];
    char when[32];
    for (long i = 0; i < rows; ++i) {
        std::snprintf(text, sizeof text, "row %ld", i);
        // Days stop at 28, so each month has them. Milliseconds follow steps of 1/300 second: row
        // 61 gives 2024-02-06 13:01:01.203, since 610 / 3 is 203.
        std::snprintf(when, sizeof when, "2024-%02ld-%02ld %02ld:%02ld:%02ld.%03ld", 1 + i % 12,
                      1 + i % 28, i % 24, i % 60, (i / 60) % 60, (i % 300) * 10 / 3);
        sqlite3_bind_int64(insert, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text, as both buffers are overwritten for the
        // next row.
        sqlite3_bind_text(insert, 2, text, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, static_cast<double>(i) / 7);
        sqlite3_bind_text(insert, 4, when, -1, SQLITE_TRANSIENT);
        if (exact) {
            // Row 1 gets b = 5000007919 and m = 12345 / 10000 = 1.2345; the remainder keeps m
            // below 10000.
            sqlite3_bind_int64(insert, 5, 5000000000LL + i * 7919);
            // Four decimals, as the server stores a decimal(18,4) that a double holds.
            sqlite3_bind_double(insert, 6, static_cast<double>(i * 12345 % 100000000) / 10000.0);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    // The statement is finalized before the close, because sqlite3_close refuses a connection that
    // still has one.
    sqlite3_finalize(insert);
    exec(db, "commit");
    sqlite3_close(db);
}

}  // namespace

void fill_wide_table(const std::filesystem::path& file, long rows) { fill(file, rows, false); }
void fill_exact_table(const std::filesystem::path& file, long rows) { fill(file, rows, true); }

}  // namespace rowfeed::bench

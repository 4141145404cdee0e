// Bulk load as TDS clients do it (FreeTDS's bcp and freebcp, other drivers' bulk copy): an
// `INSERT BULK table (column type, ...) [WITH (...)]` batch names the target, then a
// BULK_LOAD message (packet type 7) brings COLMETADATA, ROW tokens and a DONE. The rows go in
// as one transaction: a value that does not fit its column fails the whole message and
// nothing of it stays. A client's batch size sends one such pair per batch.
#pragma once

#include "server/engine/Session.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server::protocol {

class SessionHandler;

struct BulkColumn {
    std::string name;       // bracket-quoted, ready for SQL
    std::string type;       // as declared in the statement, checked by the type parser
    ColumnInfo info;        // what that declaration means
};

struct BulkTarget {
    std::string table;      // each part bracket-quoted
    std::vector<BulkColumn> columns;
};

// True when the batch is an INSERT BULK statement (which the engine does not run itself).
bool is_insert_bulk(std::string_view sql);

// The statement's target; nullopt with `failure` set when it is malformed or names a type the
// server does not know.
std::optional<BulkTarget> parse_insert_bulk(std::string_view sql, Message& failure);

void report_failure(ResultSink& sink, const Message& failure);

// Checks that the table and its columns exist, reporting SQL Server's error when not.
bool check_bulk_target(const BulkTarget& target, SessionHandler& session, ResultSink& sink);

// Loads one BULK_LOAD message's rows into the target and reports the row count, or the
// error that stopped it with every row of the message undone.
void load_bulk_rows(const BulkTarget& target, std::string_view payload, SessionHandler& session,
                    ResultSink& sink);

}  // namespace rowfeed::server::protocol

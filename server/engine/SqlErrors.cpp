/*
 * Turns the failure left on a SQLite connection into a message with SQL Server's number and
 * wording. map_sqlite_error tries its tests from top to bottom and the first that fits gives the
 * answer; text that fits none goes out under number 50000. Names are cut from SQLite's wording by
 * prefix length, while the verb, the target table and the key values come from the Translation. A
 * failed UNIQUE constraint takes more work, since duplicate_key has to query the schema for the
 * index behind it. The error must be read before another call on the same connection replaces it.
 */
#include "server/engine/SqlErrors.h"

#include "server/engine/Errors.h"
#include "server/engine/Tokenizer.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace rowfeed::server {

namespace {

// substr clamps its count, so an s shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Cuts at the last dot, so "main.t.c" gives "c"; a name without a dot comes back whole.
std::string after_dot(std::string_view s) {
    const auto dot = s.rfind('.');
    return std::string(dot == std::string_view::npos ? s : s.substr(dot + 1));
}

// Takes the column list of a UNIQUE failure apart: "t.a, t.b" gives "t.a" and "t.b", still
// qualified. An empty list gives no columns.
std::vector<std::string> split_columns(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const auto comma = list.find(", ");
        out.push_back(std::string(list.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 2);
    }
    return out;
}

// Any kind other than Update and Delete reads as INSERT, so the messages always have a verb to
// show.
std::string verb_of(const Translation& t) {
    switch (t.kind) {
    case StatementKind::Update: return "UPDATE";
    case StatementKind::Delete: return "DELETE";
    default: return "INSERT";
    }
}

// The unique index over exactly these columns of the table, with its origin.
std::string find_unique_index(sqlite3* db, const std::string& table, std::vector<std::string> columns) {
    // Index columns may be listed in another order or case than in the error text, so both lists
    // are sorted without regard to case and then compared pairwise. The vector is the function's
    // own copy; the caller's order, which the key values follow, stays as it was.
    std::sort(columns.begin(), columns.end(), [](const std::string& a, const std::string& b) { return to_lower(a) < to_lower(b); });
    sqlite3_stmt* list = nullptr;
    const std::string sql = "SELECT name FROM pragma_index_list(?1) WHERE \"unique\" = 1";
    // An empty result means that no index was found, and duplicate_key has a fallback for that.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &list, nullptr) != SQLITE_OK) return {};
    sqlite3_bind_text(list, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::string found;
    // The first index that matches ends the search.
    while (found.empty() && sqlite3_step(list) == SQLITE_ROW) {
        const std::string index = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_info(?1)", -1, &info, nullptr) != SQLITE_OK) continue;
        sqlite3_bind_text(info, 1, index.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> names;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
            // SQLite gives a NULL name for an index column that is the rowid or an expression, and
            // a std::string cannot be built from a null pointer.
            names.push_back(n ? n : "");
        }
        sqlite3_finalize(info);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return to_lower(a) < to_lower(b); });
        // The sizes must agree first: an index on (a, b) is no match for a failure on (a), and the
        // loop below indexes both lists with one counter.
        bool same = names.size() == columns.size();
        for (std::size_t i = 0; same && i < names.size(); ++i) same = iequals(names[i], columns[i]);
        if (same) found = index;
    }
    sqlite3_finalize(list);
    return found;
}

// Builds the duplicate key error from the "t.a, t.b" part of SQLite's text. The columns lead to
// the index, the index to its constraint type, and that type decides between 2627 and 2601.
Message duplicate_key(sqlite3* db, const Translation& translation, Catalogue& catalogue, std::string_view list,
                      const ErrorContext& context) {
    std::vector<std::string> qualified = split_columns(list);
    // The table is what stands before the first dot of the first column, so "t.a" gives "t".
    std::string table = qualified.empty() ? std::string() : qualified[0].substr(0, qualified[0].find('.'));
    std::vector<std::string> columns;
    for (const auto& q : qualified) columns.push_back(after_dot(q));
    const TableInfo* info = catalogue.find(table);
    // The catalogue's spelling of the name replaces the one from the error text when the table is
    // known.
    if (info) table = info->name;
    std::string key;
    for (const auto& column : columns) {
        std::string value;
        for (const auto& [name, written] : translation.assigned) {
            if (!iequals(name, column)) continue;
            // A value written as @name is resolved through the callback if there is one; anything
            // else is shown as the statement wrote it. A column that the statement did not assign
            // leaves its value empty.
            value = !written.empty() && written[0] == '@' && context.bindings_lookup ? context.bindings_lookup(written) : written;
        }
        key += (key.empty() ? "" : ", ") + value;
    }
    std::string index = find_unique_index(db, table, columns);
    std::string kind = index.empty() ? "" : catalogue.constraint_type(index);
    // A SQLite INTEGER PRIMARY KEY is the rowid itself and has no entry in the index list, so a
    // failure without an index is put down to the table's primary key.
    if (index.empty() && info) {
        index = catalogue.primary_key_of(info->id);
        kind = "PK";
    }
    const std::string object = "dbo." + table;
    if (kind == "PK" || kind == "UQ") {
        return make_error(2627, 14, 1,
                          std::string("Violation of ") + (kind == "PK" ? "PRIMARY KEY" : "UNIQUE KEY") + " constraint '" +
                              index + "'. Cannot insert duplicate key in object '" + object +
                              "'. The duplicate key value is (" + key + ").");
    }
    // A unique index that belongs to no PK or UQ constraint is reported as an index, under 2601.
    return make_error(2601, 14, 1,
                      "Cannot insert duplicate key row in object '" + object + "' with unique index '" + index +
                          "'. The duplicate key value is (" + key + ").");
}

}  // namespace

// A full disk can reach SQLite as its own SQLITE_FULL or as an I/O error whose cause is only in
// the system's errno. The codes compared are primary ones, which sqlite3_errcode returns while
// extended result codes are off.
bool out_of_space(sqlite3* db) {
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_FULL) return true;
    const int system = sqlite3_system_errno(db);
    return code == SQLITE_IOERR && (system == ENOSPC || system == EDQUOT || system == EFBIG);
}

Message disk_full(const Translation& translation, const std::string& database) {
    // A statement without a target table, such as a commit, still needs an object to name, so the
    // transaction log stands in.
    const std::string object = translation.target ? "dbo." + translation.target->name : "dbo.transaction log";
    return make_error(1105, 17, 2,
                      "Could not allocate space for object '" + object + "' in database '" + database +
                          "' because the 'PRIMARY' filegroup is full. Create disk space by deleting unneeded files, dropping "
                          "objects in the filegroup, adding additional files to the filegroup, or setting autogrowth on for "
                          "existing files in the filegroup.");
}

// The order of the tests matters: the encoded function errors and the result codes go first, then
// exact prefixes, and the loose searches within the text come near the end, where they can't take
// a message that a prefix would have claimed.
Message map_sqlite_error(sqlite3* db, const Translation& translation, Catalogue& catalogue, const std::string& database,
                         const ErrorContext& context) {
    // The text is copied because duplicate_key prepares statements on the same connection, which
    // would overwrite SQLite's own buffer.
    const std::string text = sqlite3_errmsg(db);
    const int code = sqlite3_errcode(db);
    Message m;
    if (decode_function_error(text, m)) return m;
    // The callback, when set, decides what a lock failure says; without it the plain time-out 1222
    // is given.
    if ((code == SQLITE_BUSY || code == SQLITE_LOCKED) && context.lock_failure) return context.lock_failure();
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return make_error(1222, 16, 45, "Lock request time out period exceeded.");
    if (out_of_space(db)) return disk_full(translation, database);
    // The number given to substr here and below is the length of the prefix tested, 15 for this
    // one, and must change along with it.
    if (starts_with(text, "no such table: ")) return invalid_object(after_dot(std::string_view(text).substr(15)));
    if (starts_with(text, "no such column: ")) return invalid_column(after_dot(std::string_view(text).substr(16)));
    if (starts_with(text, "ambiguous column name: "))
        return make_error(209, 16, 1, "Ambiguous column name '" + after_dot(std::string_view(text).substr(23)) + "'.");
    if (starts_with(text, "not authorized to use function: "))
        return make_error(195, 15, 10, "'" + text.substr(32) + "' is not a recognized built-in function name.");
    // In "access to t.c is prohibited" the text from position 10 up to the first dot is "t", which
    // is then reported as an object that does not exist.
    if (starts_with(text, "access to ") && text.find(" is prohibited") != std::string::npos)
        return invalid_object(text.substr(10, text.find('.', 10) - 10));
    // This message names nothing, so the error points at the last token from the context.
    if (text == "not authorized") return syntax_error(context.last_token);
    if (starts_with(text, "no such function: "))
        return make_error(195, 15, 10, "'" + text.substr(18) + "' is not a recognized built-in function name.");
    if (starts_with(text, "near \"")) {
        // Looks for the quote together with ": syntax error", so that a quote inside the token
        // does not end it early. From near "FROM": syntax error it takes FROM.
        const auto close = text.find("\": syntax error");
        return syntax_error(close == std::string::npos ? text.substr(6) : text.substr(6, close - 6));
    }
    if (text == "incomplete input" || starts_with(text, "unrecognized token")) return syntax_error(context.last_token);
    if (starts_with(text, "UNIQUE constraint failed: "))
        return duplicate_key(db, translation, catalogue, std::string_view(text).substr(26), context);
    if (starts_with(text, "NOT NULL constraint failed: ")) {
        const std::string qualified = text.substr(28);
        // The table ends at the first dot and the column starts after the last: "t.c" gives "t"
        // and "c".
        const std::string table = qualified.substr(0, qualified.find('.'));
        return make_error(515, 16, 2,
                          "Cannot insert the value NULL into column '" + after_dot(qualified) + "', table '" + database +
                              ".dbo." + table + "'; column does not allow nulls. " + verb_of(translation) + " fails.");
    }
    if (starts_with(text, "FOREIGN KEY constraint failed")) {
        // SQLite's text names neither the table nor the constraint here, so the statement's target
        // is used. A delete breaks a reference held by other rows, hence the word REFERENCE; other
        // kinds say FOREIGN KEY.
        const std::string table = translation.target ? translation.target->name : std::string();
        const bool deleting = translation.kind == StatementKind::Delete;
        return make_error(547, 16, 0,
                          "The " + verb_of(translation) + " statement conflicted with the " +
                              (deleting ? "REFERENCE" : "FOREIGN KEY") + " constraint. The conflict occurred in database '" +
                              database + "', table 'dbo." + table + "'.");
    }
    if (starts_with(text, "CHECK constraint failed: "))
        return make_error(547, 16, 0,
                          "The " + verb_of(translation) + " statement conflicted with the CHECK constraint \"" + text.substr(25) +
                              "\". The conflict occurred in database '" + database + "'.");
    if (text.find(" already exists") != std::string::npos) {
        const auto open = text.find('"');
        const auto close = text.find('"', open + 1);
        const std::string name = open == std::string::npos ? text : text.substr(open + 1, close - open - 1);
        return make_error(2714, 16, 6, "There is already an object named '" + name + "' in the database.");
    }
    // SQLite words a count mismatch in two ways, "2 values for 3 columns" and "table t has 3
    // columns but 2 values were supplied". This test and the next send both to 213.
    if (text.find("values for") != std::string::npos && text.find("columns") != std::string::npos)
        return make_error(213, 16, 1, "Column name or number of supplied values does not match table definition.");
    if (text.find("has ") != std::string::npos && text.find(" values were supplied") != std::string::npos)
        return make_error(213, 16, 1, "Column name or number of supplied values does not match table definition.");
    // Both of these are SQLite's limits on how deep an expression may nest.
    if (text == "parser stack overflow" || starts_with(text, "Expression tree is too large")) return nested_too_deeply_error();
    if (text == "integer overflow") return make_error(8115, 16, 2, "Arithmetic overflow error converting expression to data type int.");
    if (starts_with(text, "no such index: "))
        return make_error(3701, 11, 7, "Cannot drop the index '" + text.substr(15) + "', because it does not exist or you do not have permission.");
    // Unknown failures keep SQLite's own text, so that nothing is lost to the client.
    return make_error(50000, 16, 1, text);
}

}  // namespace rowfeed::server

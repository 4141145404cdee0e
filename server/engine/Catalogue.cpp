/*
 * Keeps the declared shape of tables and the source text of modules as rows in ordinary SQLite
 * tables, and answers lookups from them. Table lookups go through a cache keyed by lower-case name
 * that also remembers absent names, so the methods that write a table's rows first erase its
 * entry. Names that start with '#' are answered from a separate in-memory map. Column, constraint
 * and text rows refer to the id that SQLite gives the object's row, so that row is written first
 * and, when a table is dropped, deleted last. Nothing here opens a transaction, so a change of
 * several rows is atomic only inside one the caller holds.
 */
#include "server/engine/Catalogue.h"

#include "server/engine/SqlTypes.h"
#include "server/engine/Tokenizer.h"

namespace rowfeed::server {

namespace {

// Owns one prepared statement for the length of a scope, so that every early return finalizes it.
// A failed prepare leaves stmt null, which callers test before they bind or step. Copying is
// deleted because two owners would finalize the same handle.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    // Finalizing a null statement is a harmless no-op, so a failed prepare needs no special case.
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

// Each statement says IF NOT EXISTS, so the script can run over a catalogue that is only partly
// there. The unique NOCASE name puts tables, constraints, views and procedures in one namespace
// where Orders and ORDERS collide. AUTOINCREMENT keeps the id of a deleted object from being
// handed out again. The views only rename columns and supply constants, so they need no upkeep.
constexpr const char* install_sql = R"sql(
CREATE TABLE IF NOT EXISTS rowfeed_objects (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR(128) NOT NULL COLLATE NOCASE UNIQUE,
  type CHAR(2) NOT NULL DEFAULT 'U',
  parent_obj INT NOT NULL DEFAULT 0,
  crdate DATETIME);
CREATE TABLE IF NOT EXISTS rowfeed_columns (
  id INT NOT NULL,
  name VARCHAR(128) NOT NULL COLLATE NOCASE,
  colid SMALLINT NOT NULL,
  declared VARCHAR(64) NOT NULL,
  xtype TINYINT NOT NULL,
  usertype SMALLINT NOT NULL,
  length INT NOT NULL,
  prec TINYINT NOT NULL,
  scale TINYINT NOT NULL,
  isnullable INT NOT NULL,
  isidentity INT NOT NULL,
  PRIMARY KEY (id, colid));
CREATE VIEW IF NOT EXISTS sysobjects AS
  SELECT name, id, type AS xtype, 1 AS uid, type, parent_obj, crdate FROM rowfeed_objects;
CREATE TABLE IF NOT EXISTS rowfeed_comments (
  id INT NOT NULL,
  colid SMALLINT NOT NULL,
  text VARCHAR(4000) NOT NULL,
  PRIMARY KEY (id, colid));
CREATE VIEW IF NOT EXISTS syscomments AS
  SELECT id, 1 AS number, colid, 0 AS status, text, 0 AS encrypted, 0 AS compressed FROM rowfeed_comments;
CREATE VIEW IF NOT EXISTS syscolumns AS
  SELECT name, id, xtype, usertype, length, colid, prec, scale, isnullable, xtype AS type
  FROM rowfeed_columns;
)sql";

}  // namespace

// A linear scan, so the earliest column wins if two names differ only in case.
int TableInfo::find_column(std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (iequals(columns[i].name, column)) return static_cast<int>(i);
    return -1;
}

bool Catalogue::install(sqlite3* db, std::string& error) {
    // Checked by reading first: creating takes the write lock, which another session's open
    // transaction may hold for long, and a database that has the catalogue needs nothing.
    {
        // The inner scope finalizes this read before the script below starts to write.
        Statement present(db, "SELECT count(*) FROM sqlite_master WHERE name IN "
                              "('rowfeed_objects', 'rowfeed_columns', 'rowfeed_comments', 'sysobjects', 'syscolumns', 'syscomments')");
        // The number must equal the count of names in the list above. An object added to the
        // script but not here would never reach a database that already has these six.
        if (present.stmt && sqlite3_step(present.stmt) == SQLITE_ROW && sqlite3_column_int(present.stmt, 0) == 6)
            return true;
    }
    char* message = nullptr;
    if (sqlite3_exec(db, install_sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is SQLite's own allocation and may be null, so it is copied first and then
        // released with sqlite3_free.
        error = message ? message : "cannot create the catalogue";
        sqlite3_free(message);
        return false;
    }
    return true;
}

// SQLite moves this number when the schema changes, not when rows of the catalogue tables do. The
// stored version starts at -1, so the first successful call normally clears the cache. Clearing
// destroys the cached TableInfo objects, and pointers that find() returned for them die too.
void Catalogue::refresh_if_changed() {
    Statement s(db_, "PRAGMA schema_version");
    if (s.stmt && sqlite3_step(s.stmt) == SQLITE_ROW) {
        const std::int64_t version = sqlite3_column_int64(s.stmt, 0);
        if (version != schema_version_) tables_.clear();
        schema_version_ = version;
    }
}

void Catalogue::add_temporary(TableInfo table) {
    // These ids come from a counter in memory and match no row of rowfeed_objects.
    table.id = next_temporary_id_++;
    for (auto& c : table.columns) c.table = table.name;
    // The key is computed before the move below empties table.name. An entry already under this
    // key is replaced and destroyed.
    const std::string key = to_lower(table.name);
    temporary_[key] = std::make_unique<TableInfo>(std::move(table));
}

void Catalogue::remove_temporary(std::string_view name) { temporary_.erase(to_lower(name)); }

// Returns a pointer that the map owns; it is valid until that entry is erased, replaced or
// cleared. The lower-case key still matches names stored in mixed case because the name column
// compares with NOCASE.
const TableInfo* Catalogue::find(std::string_view name) {
    const std::string key = to_lower(name);
    // A '#' name that is not registered gives null at once, without a query and without an entry
    // in the cache.
    if (!key.empty() && key[0] == '#') {
        const auto temporary = temporary_.find(key);
        return temporary == temporary_.end() ? nullptr : temporary->second.get();
    }
    const auto cached = tables_.find(key);
    // The cached pointer may itself be null, which means that the name was looked up before and no
    // table was found.
    if (cached != tables_.end()) return cached->second.get();
    // The join gives one row per column, so an object without column rows counts as absent.
    // Ordering by colid is what makes a column's index equal to its colid minus one.
    Statement s(db_,
                "SELECT o.id, o.name, c.name, c.declared, c.isnullable, c.isidentity "
                "FROM rowfeed_objects o JOIN rowfeed_columns c ON c.id = o.id "
                "WHERE o.name = ?1 AND o.type = 'U' ORDER BY c.colid");
    std::unique_ptr<TableInfo> table;
    if (s.stmt) {
        sqlite3_bind_text(s.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s.stmt) == SQLITE_ROW) {
            // The table is made on the first row only, so an empty result leaves it null.
            if (!table) {
                table = std::make_unique<TableInfo>();
                table->id = sqlite3_column_int64(s.stmt, 0);
                table->name = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 1));
            }
            ColumnInfo column;
            column.name = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 2));
            // The type is rebuilt from the declared text that insert_columns wrote through
            // declared_type, so the two functions must agree on its form. The stored xtype,
            // length, prec and scale serve the views and are not read back here.
            parse_type(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 3)), column);
            column.nullable = sqlite3_column_int(s.stmt, 4) != 0;
            column.identity = sqlite3_column_int(s.stmt, 5) != 0;
            column.table = table->name;
            // Taken before the push_back, when the size is still the index this column will get:
            // for the third column it is 2.
            if (column.identity) table->identity_column = static_cast<int>(table->columns.size());
            table->columns.push_back(std::move(column));
        }
    }
    // The raw pointer is taken before ownership moves into the map, since the unique_ptr is empty
    // afterwards. A null table is stored as well, which saves the query next time.
    const TableInfo* result = table.get();
    tables_[key] = std::move(table);
    return result;
}

// Writes the table's row, then its columns, then one row per constraint. The id in the given
// TableInfo is ignored, because the real one is known only after the first insert. A name already
// used by another object of whatever type fails on the UNIQUE column and reports SQLite's message.
bool Catalogue::add(const TableInfo& table, const std::vector<std::pair<std::string, std::string>>& constraints,
                    std::string& error) {
    tables_.erase(to_lower(table.name));
    Statement object(db_, "INSERT INTO rowfeed_objects (name, type, crdate) VALUES (?1, 'U', ?2)");
    // The comma operator stores the message and then yields false as the returned value.
    if (!object.stmt) return error = sqlite3_errmsg(db_), false;
    const std::string now = format_datetime(datetime_now());
    sqlite3_bind_text(object.stmt, 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(object.stmt, 2, now.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(object.stmt) != SQLITE_DONE) return error = sqlite3_errmsg(db_), false;
    // Read before anything else is inserted, because the column and constraint rows below change
    // the connection's last rowid.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    if (!insert_columns(id, 0, table.columns, error)) return false;
    Statement constraint(db_, "INSERT INTO rowfeed_objects (name, type, parent_obj, crdate) VALUES (?1, ?2, ?3, ?4)");
    if (!constraint.stmt) return error = sqlite3_errmsg(db_), false;
    for (const auto& [name, type] : constraints) {
        // A statement that has been stepped must be reset before SQLite accepts new bindings. On
        // the first pass the reset does nothing.
        sqlite3_reset(constraint.stmt);
        sqlite3_bind_text(constraint.stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(constraint.stmt, 2, type.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(constraint.stmt, 3, id);
        sqlite3_bind_text(constraint.stmt, 4, now.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(constraint.stmt) != SQLITE_DONE) return error = sqlite3_errmsg(db_), false;
    }
    return true;
}

// Numbers the columns from after + 1 in vector order. A new table passes 0 and starts at colid 1;
// a table with three columns that gains two passes 3, and they become 4 and 5.
bool Catalogue::insert_columns(std::int64_t id, int after, const std::vector<ColumnInfo>& columns, std::string& error) {
    Statement column(db_,
                     "INSERT INTO rowfeed_columns (id, name, colid, declared, xtype, usertype, length, prec, "
                     "scale, isnullable, isidentity) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!column.stmt) return error = sqlite3_errmsg(db_), false;
    int colid = after;
    for (const auto& c : columns) {
        sqlite3_reset(column.stmt);
        sqlite3_bind_int64(column.stmt, 1, id);
        sqlite3_bind_text(column.stmt, 2, c.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(column.stmt, 3, ++colid);
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the string need not
        // outlive this line.
        sqlite3_bind_text(column.stmt, 4, declared_type(c).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(column.stmt, 5, xtype_of(c.type));
        sqlite3_bind_int(column.stmt, 6, usertype_of(c.type));
        sqlite3_bind_int64(column.stmt, 7, c.length);
        sqlite3_bind_int(column.stmt, 8, c.precision);
        sqlite3_bind_int(column.stmt, 9, c.scale);
        sqlite3_bind_int(column.stmt, 10, c.nullable ? 1 : 0);
        sqlite3_bind_int(column.stmt, 11, c.identity ? 1 : 0);
        if (sqlite3_step(column.stmt) != SQLITE_DONE) return error = sqlite3_errmsg(db_), false;
    }
    return true;
}

bool Catalogue::add_columns(const TableInfo& table, const std::vector<ColumnInfo>& columns, std::string& error) {
    tables_.erase(to_lower(table.name));
    return insert_columns(table.id, static_cast<int>(table.columns.size()), columns, error);
}

// The query does not filter on type, so the name of a table gives 'U'. Empty means that there is
// no such object or that the statement could not be prepared.
std::string Catalogue::constraint_type(std::string_view name) {
    Statement s(db_, "SELECT type FROM rowfeed_objects WHERE name = ?1");
    if (!s.stmt) return {};
    sqlite3_bind_text(s.stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.stmt) != SQLITE_ROW) return {};
    return reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
}

// Constraints are rows of rowfeed_objects whose parent_obj holds the table's id. Empty covers both
// a table without a primary key and a failed query.
std::string Catalogue::primary_key_of(std::int64_t table_id) {
    Statement s(db_, "SELECT name FROM rowfeed_objects WHERE parent_obj = ?1 AND type = 'PK'");
    if (!s.stmt) return {};
    sqlite3_bind_int64(s.stmt, 1, table_id);
    if (sqlite3_step(s.stmt) != SQLITE_ROW) return {};
    return reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
}

// Removing a name that is not a table deletes nothing and still returns true.
bool Catalogue::remove(std::string_view name, std::string& error) {
    const std::string key = to_lower(name);
    tables_.erase(key);
    Statement columns(db_, "DELETE FROM rowfeed_columns WHERE id IN (SELECT id FROM rowfeed_objects WHERE name = ?1 AND type = 'U')");
    Statement constraints(db_, "DELETE FROM rowfeed_objects WHERE parent_obj IN (SELECT id FROM rowfeed_objects WHERE name = ?1 AND type = 'U')");
    Statement object(db_, "DELETE FROM rowfeed_objects WHERE name = ?1 AND type = 'U'");
    // The order matters: the first two deletes find the table's id through its own row, so that
    // row must go last.
    for (sqlite3_stmt* s : {columns.stmt, constraints.stmt, object.stmt}) {
        if (!s) return error = sqlite3_errmsg(db_), false;
        sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE) return error = sqlite3_errmsg(db_), false;
    }
    return true;
}

namespace {

// The text of a module in pieces of at most 4000 bytes, each ending on a whole character.
std::vector<std::string_view> comment_pieces(std::string_view text) {
    constexpr std::size_t piece = 4000;
    std::vector<std::string_view> out;
    while (text.size() > piece) {
        // Byte 4000 would open the next piece, so the cut moves back while it points at a UTF-8
        // continuation byte. With a two-byte character at offsets 3999 and 4000 of a 4001-byte
        // text, the pieces are 3999 and 2 bytes long.
        std::size_t cut = piece;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        out.push_back(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    // An empty text still yields one empty piece. The pieces are views into the caller's text,
    // which must outlive them.
    out.push_back(text);
    return out;
}

// The length is passed explicitly because a string_view need not end in a zero byte.
void bind_text(sqlite3_stmt* stmt, int i, std::string_view text) {
    sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Returns 0 when nothing matches or the query fails; real ids start at 1, so 0 is free to mean
// this. The name matches without regard to case, the type exactly.
std::int64_t Catalogue::module_id(std::string_view name, std::string_view type) {
    Statement s(db_, "SELECT id FROM rowfeed_objects WHERE name = ?1 AND type = ?2");
    if (!s.stmt) return 0;
    bind_text(s.stmt, 1, name);
    bind_text(s.stmt, 2, type);
    return sqlite3_step(s.stmt) == SQLITE_ROW ? sqlite3_column_int64(s.stmt, 0) : 0;
}

bool Catalogue::write_text(std::int64_t id, std::string_view text) {
    // The old pieces go first: their (id, colid) keys would clash with the new ones, and a shorter
    // text would otherwise keep the tail of the longer one.
    Statement clear(db_, "DELETE FROM rowfeed_comments WHERE id = ?1");
    if (!clear.stmt) return false;
    sqlite3_bind_int64(clear.stmt, 1, id);
    if (sqlite3_step(clear.stmt) != SQLITE_DONE) return false;
    Statement insert(db_, "INSERT INTO rowfeed_comments (id, colid, text) VALUES (?1, ?2, ?3)");
    if (!insert.stmt) return false;
    int colid = 0;
    for (std::string_view piece : comment_pieces(text)) {
        sqlite3_reset(insert.stmt);
        sqlite3_bind_int64(insert.stmt, 1, id);
        sqlite3_bind_int(insert.stmt, 2, ++colid);
        bind_text(insert.stmt, 3, piece);
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) return false;
    }
    return true;
}

// Looks the name up first so that a clash gives NameTaken rather than a general failure. The table
// cache needs no change, since find() matches only objects of type 'U'.
Catalogue::ModuleResult Catalogue::add_module(std::string_view name, std::string_view type, std::string_view text) {
    {
        Statement taken(db_, "SELECT 1 FROM rowfeed_objects WHERE name = ?1");
        if (!taken.stmt) return ModuleResult::Failed;
        bind_text(taken.stmt, 1, name);
        if (sqlite3_step(taken.stmt) == SQLITE_ROW) return ModuleResult::NameTaken;
    }
    Statement object(db_, "INSERT INTO rowfeed_objects (name, type, crdate) VALUES (?1, ?2, ?3)");
    if (!object.stmt) return ModuleResult::Failed;
    const std::string now = format_datetime(datetime_now());
    bind_text(object.stmt, 1, name);
    bind_text(object.stmt, 2, type);
    bind_text(object.stmt, 3, now);
    if (sqlite3_step(object.stmt) != SQLITE_DONE) return ModuleResult::Failed;
    // The rowid is read as an argument, before write_text inserts pieces that would change it.
    return write_text(sqlite3_last_insert_rowid(db_), text) ? ModuleResult::Done : ModuleResult::Failed;
}

// Only the text changes; the object keeps its id and crdate. A name that exists with another type
// counts as Missing.
Catalogue::ModuleResult Catalogue::replace_module(std::string_view name, std::string_view type, std::string_view text) {
    const std::int64_t id = module_id(name, type);
    if (id == 0) return ModuleResult::Missing;
    return write_text(id, text) ? ModuleResult::Done : ModuleResult::Failed;
}

std::optional<std::string> Catalogue::module_text(std::string_view name, std::string_view type) {
    Statement s(db_, "SELECT c.text FROM rowfeed_objects o JOIN rowfeed_comments c ON c.id = o.id "
                     "WHERE o.name = ?1 AND o.type = ?2 ORDER BY c.colid");
    if (!s.stmt) return std::nullopt;
    bind_text(s.stmt, 1, name);
    bind_text(s.stmt, 2, type);
    std::optional<std::string> text;
    while (sqlite3_step(s.stmt) == SQLITE_ROW) {
        // Set on the first row, so a stored empty text comes back as an empty string while a
        // module without rows gives nullopt.
        if (!text) text.emplace();
        text->append(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 0)));
    }
    return text;
}

Catalogue::ModuleResult Catalogue::remove_module(std::string_view name, std::string_view type) {
    const std::int64_t id = module_id(name, type);
    if (id == 0) return ModuleResult::Missing;
    // Both statements are prepared before either runs, so a failed prepare deletes nothing.
    Statement text(db_, "DELETE FROM rowfeed_comments WHERE id = ?1");
    Statement object(db_, "DELETE FROM rowfeed_objects WHERE id = ?1");
    if (!text.stmt || !object.stmt) return ModuleResult::Failed;
    sqlite3_bind_int64(text.stmt, 1, id);
    sqlite3_bind_int64(object.stmt, 1, id);
    // The object row goes only after its text has gone. If the first delete fails, the row stays
    // and module_id can still find it for another try.
    return sqlite3_step(text.stmt) == SQLITE_DONE && sqlite3_step(object.stmt) == SQLITE_DONE ? ModuleResult::Done
                                                                                              : ModuleResult::Failed;
}

}  // namespace rowfeed::server

// The declared tables of one database, kept beside the data in the same SQLite file so that
// every session, and sysobjects/syscolumns, sees the types that CREATE TABLE gave.
#pragma once

#include "server/engine/Session.h"

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rowfeed::server {

struct TableInfo {
    std::int64_t id = 0;
    std::string name;
    std::vector<ColumnInfo> columns;        // in colid order; colid is the index plus one
    int identity_column = -1;

    int find_column(std::string_view name) const;   // index or -1, without regard to case
};

class Catalogue {
public:
    // Creates the catalogue tables and views in a database that lacks them.
    static bool install(sqlite3* db, std::string& error);

    explicit Catalogue(sqlite3* db) : db_(db) {}

    // The table of that name, or null; cached until forget() or a schema change elsewhere.
    const TableInfo* find(std::string_view name);
    // Records a new table with its key constraints (name, 'PK' or 'UQ').
    bool add(const TableInfo& table, const std::vector<std::pair<std::string, std::string>>& constraints,
             std::string& error);
    // Temporary tables (#name) live in the session's connection only, so their entries are
    // kept here rather than in the database file.
    void add_temporary(TableInfo table);
    void remove_temporary(std::string_view name);
    std::string constraint_type(std::string_view name);     // 'PK', 'UQ' or empty
    std::string primary_key_of(std::int64_t table_id);
    bool remove(std::string_view name, std::string& error);
    // Records columns added to an existing table, after its last one.
    bool add_columns(const TableInfo& table, const std::vector<ColumnInfo>& columns, std::string& error);
    void forget() { tables_.clear(); }

    // Stored procedures ('P') and views ('V'): an object of the database with the text that
    // made it, as syscomments shows it.
    enum class ModuleResult { Done, NameTaken, Missing, Failed };
    ModuleResult add_module(std::string_view name, std::string_view type, std::string_view text);
    ModuleResult replace_module(std::string_view name, std::string_view type, std::string_view text);
    ModuleResult remove_module(std::string_view name, std::string_view type);
    std::optional<std::string> module_text(std::string_view name, std::string_view type);
    // Drops the cache when another connection changed the schema since the last call.
    void refresh_if_changed();

private:
    std::int64_t module_id(std::string_view name, std::string_view type);
    bool write_text(std::int64_t id, std::string_view text);
    bool insert_columns(std::int64_t id, int after, const std::vector<ColumnInfo>& columns, std::string& error);

    sqlite3* db_;
    std::map<std::string, std::unique_ptr<TableInfo>> tables_;   // lower-case name; null if absent
    std::int64_t schema_version_ = -1;
    std::map<std::string, std::unique_ptr<TableInfo>> temporary_;
    std::int64_t next_temporary_id_ = 0x7FFF0000;
};

}  // namespace rowfeed::server

// What a session tells about its objects: the catalogue views (sys.objects, sys.tables,
// sys.columns, sys.types, INFORMATION_SCHEMA.TABLES, COLUMNS and ROUTINES), made in the
// session's connection when a statement first reads them, and the metadata functions
// (OBJECT_ID, OBJECT_NAME, COL_LENGTH, SCHEMA_NAME, SUSER_SNAME, USER_NAME, HOST_NAME, APP_NAME).
#include "server/engine/SessionImpl.h"

#include <array>

namespace rowfeed::server {

namespace {

// The one-word names of the views that views_sql makes. names_any searches a statement for them,
// so a view added there but not here would not by itself cause the views to be made.
constexpr std::array<std::string_view, 7> catalogue_views = {
    "sys_objects", "sys_tables", "sys_columns", "sys_types",
    "information_schema_tables", "information_schema_columns", "information_schema_routines"};

// The types the server declares, as sys.types describes them.
struct TypeRow {
    const char* name;
    // Stored as both system_type_id and user_type_id, and matched with a column's xtype.
    int id;
    // In bytes. 8000 marks the types with a declared length, for which COL_LENGTH keeps the
    // column's own.
    int max_length;
    // Shown, like scale, for a column whose own precision is 0.
    int precision;
    int scale;
    bool collated;
};
// sys_columns and information_schema_columns join to these rows by id, so a column whose xtype is
// not listed would be missing from both.
constexpr std::array<TypeRow, 24> type_rows = {{
    {"image", 34, 16, 0, 0, false},        {"text", 35, 16, 0, 0, true},           {"uniqueidentifier", 36, 16, 0, 0, false},
    {"date", 40, 3, 10, 0, false},         {"time", 41, 5, 16, 7, false},          {"datetime2", 42, 8, 27, 7, false},
    {"datetimeoffset", 43, 10, 34, 7, false}, {"tinyint", 48, 1, 3, 0, false},     {"smallint", 52, 2, 5, 0, false},
    {"int", 56, 4, 10, 0, false},          {"smalldatetime", 58, 4, 16, 0, false}, {"real", 59, 4, 24, 0, false},
    {"money", 60, 8, 19, 4, false},        {"datetime", 61, 8, 23, 3, false},      {"float", 62, 8, 53, 0, false},
    {"bit", 104, 1, 1, 0, false},          {"decimal", 106, 17, 38, 38, false},    {"numeric", 108, 17, 38, 38, false},
    {"smallmoney", 122, 4, 10, 4, false},  {"bigint", 127, 8, 19, 0, false},       {"varbinary", 165, 8000, 0, 0, false},
    {"varchar", 167, 8000, 0, 0, true},    {"binary", 173, 8000, 0, 0, false},     {"char", 175, 8000, 0, 0, true},
}};

// Temporary objects live in the connection, not in the database file, and IF NOT EXISTS lets the
// script run again. The views read the rowfeed_ tables afresh on each query, so later tables show
// up without a rebuild. A column with prec 0 takes precision and scale from its type: an INT
// stored so shows 10 and 0, while a DECIMAL stored with 9 and 2 shows those.
// CHARACTER_MAXIMUM_LENGTH is 2147483647 for image and text, the stored length for the four binary
// and character types, and NULL otherwise.
constexpr const char* views_sql = R"sql(
CREATE TEMP TABLE IF NOT EXISTS sys_types (
  name VARCHAR(128) COLLATE RF_CI NOT NULL, system_type_id TINYINT NOT NULL, user_type_id INT NOT NULL,
  schema_id INT NOT NULL, principal_id INT NULL, max_length SMALLINT NOT NULL, precision TINYINT NOT NULL,
  scale TINYINT NOT NULL, collation_name VARCHAR(128) COLLATE RF_CI NULL, is_nullable BIT NOT NULL,
  is_user_defined BIT NOT NULL, is_assembly_type BIT NOT NULL, default_object_id INT NOT NULL,
  rule_object_id INT NOT NULL, is_table_type BIT NOT NULL);
CREATE TEMP VIEW IF NOT EXISTS sys_objects AS
  SELECT name, id AS object_id, CAST(NULL AS INT) AS principal_id, 1 AS schema_id, parent_obj AS parent_object_id,
         type,
         CAST(CASE type WHEN 'U' THEN 'USER_TABLE' WHEN 'P' THEN 'SQL_STORED_PROCEDURE' WHEN 'V' THEN 'VIEW'
                        WHEN 'PK' THEN 'PRIMARY_KEY_CONSTRAINT' WHEN 'UQ' THEN 'UNIQUE_CONSTRAINT' END AS VARCHAR(60)) AS type_desc,
         crdate AS create_date, crdate AS modify_date, 0 AS is_ms_shipped, 0 AS is_published, 0 AS is_schema_published
  FROM main.rowfeed_objects;
CREATE TEMP VIEW IF NOT EXISTS sys_tables AS
  SELECT name, object_id, principal_id, schema_id, parent_object_id, type, type_desc, create_date, modify_date,
         is_ms_shipped, is_published, is_schema_published, 0 AS lob_data_space_id, 0 AS is_replicated,
         0 AS has_replication_filter, 0 AS temporal_type
  FROM sys_objects WHERE type = 'U';
CREATE TEMP VIEW IF NOT EXISTS sys_columns AS
  SELECT c.id AS object_id, c.name, c.colid AS column_id, c.xtype AS system_type_id, c.xtype AS user_type_id,
         c.length AS max_length, coalesce(nullif(c.prec, 0), t.precision) AS precision,
         CASE WHEN c.prec = 0 THEN t.scale ELSE c.scale END AS scale, t.collation_name, c.isnullable AS is_nullable,
         0 AS is_ansi_padded, 0 AS is_rowguidcol, c.isidentity AS is_identity, 0 AS is_computed
  FROM main.rowfeed_columns c JOIN sys_types t ON t.system_type_id = c.xtype;
CREATE TEMP VIEW IF NOT EXISTS information_schema_tables AS
  SELECT CAST(rf_db_name() AS VARCHAR(128)) AS TABLE_CATALOG, CAST('dbo' AS VARCHAR(128)) AS TABLE_SCHEMA,
         name AS TABLE_NAME, CAST(CASE type WHEN 'V' THEN 'VIEW' ELSE 'BASE TABLE' END AS VARCHAR(10)) AS TABLE_TYPE
  FROM main.rowfeed_objects WHERE type IN ('U', 'V');
CREATE TEMP VIEW IF NOT EXISTS information_schema_columns AS
  SELECT CAST(rf_db_name() AS VARCHAR(128)) AS TABLE_CATALOG, CAST('dbo' AS VARCHAR(128)) AS TABLE_SCHEMA,
         o.name AS TABLE_NAME, c.name AS COLUMN_NAME, c.colid AS ORDINAL_POSITION,
         CAST(NULL AS VARCHAR(4000)) AS COLUMN_DEFAULT,
         CAST(CASE WHEN c.isnullable THEN 'YES' ELSE 'NO' END AS VARCHAR(3)) AS IS_NULLABLE, t.name AS DATA_TYPE,
         CAST(CASE WHEN c.xtype IN (34, 35) THEN 2147483647 WHEN c.xtype IN (165, 167, 173, 175) THEN c.length END AS INT)
           AS CHARACTER_MAXIMUM_LENGTH,
         CAST(CASE WHEN c.xtype IN (48, 52, 56, 59, 60, 62, 106, 108, 122, 127) THEN coalesce(nullif(c.prec, 0), t.precision) END
           AS TINYINT) AS NUMERIC_PRECISION,
         CAST(CASE WHEN c.xtype IN (48, 52, 56, 60, 106, 108, 122, 127) THEN CASE WHEN c.prec = 0 THEN t.scale ELSE c.scale END END
           AS INT) AS NUMERIC_SCALE,
         t.collation_name AS COLLATION_NAME
  FROM main.rowfeed_objects o JOIN main.rowfeed_columns c ON c.id = o.id JOIN sys_types t ON t.system_type_id = c.xtype
  WHERE o.type = 'U';
CREATE TEMP VIEW IF NOT EXISTS information_schema_routines AS
  SELECT CAST(rf_db_name() AS VARCHAR(128)) AS SPECIFIC_CATALOG, CAST('dbo' AS VARCHAR(128)) AS SPECIFIC_SCHEMA,
         name AS SPECIFIC_NAME, CAST(rf_db_name() AS VARCHAR(128)) AS ROUTINE_CATALOG,
         CAST('dbo' AS VARCHAR(128)) AS ROUTINE_SCHEMA, name AS ROUTINE_NAME,
         CAST('PROCEDURE' AS VARCHAR(20)) AS ROUTINE_TYPE,
         (SELECT text FROM main.rowfeed_comments m WHERE m.id = o.id AND m.colid = 1) AS ROUTINE_DEFINITION,
         crdate AS CREATED, crdate AS LAST_ALTERED
  FROM main.rowfeed_objects o WHERE type = 'P';
)sql";

// Looks at word tokens alone and ignores case. A match that is not really a view costs no more
// than making the views early.
bool names_any(const std::vector<Token>& t, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
        for (std::string_view view : catalogue_views)
            if (t[i].kind == TokenKind::Word && iequals(t[i].text, view)) return true;
    return false;
}

// The object part of a name as a client writes it: [db.][schema.]name, brackets or not.
std::string object_part(std::string name) {
    // The cut at the last dot comes first, so that the brackets tested next are those of the
    // object itself: 'shop.dbo.[Orders]' becomes '[Orders]' and then 'Orders'.
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    return name;
}

// Lets a type given as 'U ' compare equal to 'U'; leading spaces stay.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// SQLite copies the text before the call returns, as it often belongs to a temporary string.
void result_text(sqlite3_context* c, const std::string& text) { sqlite3_result_text(c, text.c_str(), -1, SQLITE_TRANSIENT); }

}  // namespace

// NULL and the empty string both come back empty, so the functions below test the value's type
// first where NULL has a meaning of its own. The text ends at its first zero byte.
std::string text_of(sqlite3_value* v) {
    const auto* p = sqlite3_value_text(v);
    return p ? reinterpret_cast<const char*>(p) : "";
}

// Must run before SQLite prepares the statement held in first up to last, since preparing fails on
// a view that does not exist yet. A statement that names none of the views skips their creation.
void Session::Impl::prepare_server_views(const std::vector<Token>& t, std::size_t first, std::size_t last) {
    refresh_database_list(t, first, last);
    if (names_any(t, first, last)) ensure_catalogue_views();
}

void Session::Impl::ensure_catalogue_views() {
    if (!exec(views_sql)) return;
    sqlite3_stmt* raw = nullptr;
    // The script can run many times but the rows must go in once: a count above 0 means an earlier
    // call filled the table.
    sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM temp.sys_types", -1, &raw, nullptr);
    Statement count(raw);
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW || sqlite3_column_int(count.get(), 0) > 0) return;
    raw = nullptr;
    // ?2 fills both type ids, and 4 is the schema that SCHEMA_NAME calls sys. The 1 is
    // is_nullable; the five zeros are the flags and object ids after it.
    sqlite3_prepare_v2(db.get(), "INSERT INTO temp.sys_types VALUES (?1, ?2, ?2, 4, NULL, ?3, ?4, ?5, ?6, 1, 0, 0, 0, 0, 0)", -1, &raw, nullptr);
    Statement insert(raw);
    if (!insert) return;
    for (const TypeRow& row : type_rows) {
        sqlite3_bind_text(insert.get(), 1, row.name, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert.get(), 2, row.id);
        sqlite3_bind_int(insert.get(), 3, row.max_length);
        sqlite3_bind_int(insert.get(), 4, row.precision);
        sqlite3_bind_int(insert.get(), 5, row.scale);
        // The NULL must be bound explicitly: bindings survive sqlite3_reset, so uniqueidentifier
        // would otherwise keep the collation of text, the row before it.
        if (row.collated) sqlite3_bind_text(insert.get(), 6, "SQL_Latin1_General_CP1_CI_AS", -1, SQLITE_STATIC);
        else sqlite3_bind_null(insert.get(), 6);
        sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
    }
}

// The lambdas capture nothing, which lets them convert to the plain function pointers SQLite
// takes. They reach the session through the user data, this, so the Impl must stay at its address
// while the connection can call them.
void Session::Impl::register_metadata_functions(sqlite3* connection) {
    using Function = void (*)(sqlite3_context*, int, sqlite3_value**);
    // Reduces the name to its object part, looks it up, and compares the type found with the
    // optional second argument. An unknown name, a different type or a failed query gives NULL,
    // not an error, so a script can test for existence with it.
    const Function object_id = [](sqlite3_context* c, int argc, sqlite3_value** argv) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
        Session::Impl* self = static_cast<Session::Impl*>(sqlite3_user_data(c));
        const std::string name = object_part(text_of(argv[0]));
        const std::string wanted = argc > 1 ? trimmed(to_lower(text_of(argv[1]))) : std::string();
        // Temporary tables are looked up in the session's catalogue, not in rowfeed_objects, and
        // count as type U: 'tempdb..#t' looks for #t, and asking for type 'P' gives NULL.
        if (!name.empty() && name[0] == '#') {
            const TableInfo* table = self->catalogue->find(name);
            if (table && (wanted.empty() || wanted == "u")) return sqlite3_result_int64(c, table->id);
            return sqlite3_result_null(c);
        }
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(self->db.get(), "SELECT id, type FROM main.rowfeed_objects WHERE name = ?1", -1, &raw, nullptr);
        Statement s(raw);
        if (!s) return sqlite3_result_null(c);
        sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s.get()) != SQLITE_ROW) return sqlite3_result_null(c);
        const std::string type = to_lower(text_of(sqlite3_column_value(s.get(), 1)));
        if (!wanted.empty() && wanted != type) return sqlite3_result_null(c);
        sqlite3_result_int64(c, sqlite3_column_int64(s.get(), 0));
    };
    const Function object_name = [](sqlite3_context* c, int, sqlite3_value** argv) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(static_cast<Session::Impl*>(sqlite3_user_data(c))->db.get(), "SELECT name FROM main.rowfeed_objects WHERE id = ?1", -1, &raw, nullptr);
        Statement s(raw);
        if (!s) return sqlite3_result_null(c);
        sqlite3_bind_int64(s.get(), 1, sqlite3_value_int64(argv[0]));
        if (sqlite3_step(s.get()) != SQLITE_ROW) return sqlite3_result_null(c);
        result_text(c, text_of(sqlite3_column_value(s.get(), 0)));
    };
    // Settles the length in three steps, a later one overriding where it applies: the column's
    // stored length, the fixed size of its type, then the size a decimal's precision calls for. A
    // missing table or column gives NULL.
    const Function col_length = [](sqlite3_context* c, int, sqlite3_value** argv) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(c);
        const TableInfo* table = static_cast<Session::Impl*>(sqlite3_user_data(c))->catalogue->find(object_part(text_of(argv[0])));
        const int column = table ? table->find_column(text_of(argv[1])) : -1;
        if (column < 0) return sqlite3_result_null(c);
        const ColumnInfo& info = table->columns[static_cast<std::size_t>(column)];
        std::uint32_t length = info.length;
        // An INT takes 4 from its row; a VARCHAR(50) has 8000 there and keeps its 50.
        for (const TypeRow& row : type_rows)
            if (row.id == xtype_of(info.type) && row.max_length != 8000) length = static_cast<std::uint32_t>(row.max_length);
        // Must follow the loop, which sets 17 for a decimal of whatever precision. A precision of
        // 18 gives 9 bytes, 28 gives 13 and 38 gives 17.
        if (is_exact_decimal(info.type) && info.precision > 0)
            length = info.precision <= 9 ? 5 : info.precision <= 19 ? 9 : info.precision <= 28 ? 13 : 17;
        sqlite3_result_int64(c, length);
    };
    // The numbers agree with the views: objects have schema_id 1 and types 4. Without an argument
    // the answer is dbo.
    const Function schema_name = [](sqlite3_context* c, int argc, sqlite3_value** argv) {
        // SQLite reads a NULL as the integer 0, so the test for NULL can follow.
        const std::int64_t id = argc == 0 ? 1 : sqlite3_value_int64(argv[0]);
        if (argc > 0 && sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
        switch (id) {
        case 1: return result_text(c, "dbo");
        case 2: return result_text(c, "guest");
        case 3: return result_text(c, "INFORMATION_SCHEMA");
        case 4: return result_text(c, "sys");
        default: return sqlite3_result_null(c);
        }
    };
    const Function suser_sname = [](sqlite3_context* c, int, sqlite3_value**) { result_text(c, static_cast<Session::Impl*>(sqlite3_user_data(c))->login); };
    const Function user_name = [](sqlite3_context* c, int, sqlite3_value**) { result_text(c, "dbo"); };
    const Function host_name = [](sqlite3_context* c, int, sqlite3_value**) { result_text(c, static_cast<Session::Impl*>(sqlite3_user_data(c))->client_host); };
    const Function app_name = [](sqlite3_context* c, int, sqlite3_value**) { result_text(c, static_cast<Session::Impl*>(sqlite3_user_data(c))->client_app); };
    // SQLite tells functions apart by name and number of arguments, so a function with an optional
    // argument has two rows.
    const struct {
        const char* name;
        int arguments;
        Function function;
    } functions[] = {
        {"rf_object_id", 1, object_id},    {"rf_object_id", 2, object_id},     {"rf_object_name", 1, object_name},
        {"rf_col_length", 2, col_length},  {"rf_schema_name", 0, schema_name}, {"rf_schema_name", 1, schema_name},
        {"rf_suser_sname", 0, suser_sname}, {"rf_user_name", 0, user_name},    {"rf_host_name", 0, host_name},
        {"rf_app_name", 0, app_name},
    };
    // Not marked SQLITE_DETERMINISTIC, because answers such as an object's id change as objects
    // come and go.
    for (const auto& f : functions)
        sqlite3_create_function_v2(connection, f.name, f.arguments, SQLITE_UTF8, this, f.function, nullptr, nullptr, nullptr);
}

}  // namespace rowfeed::server

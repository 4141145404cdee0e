// USE, CREATE DATABASE, DROP DATABASE, the session's view of the database list
// (sys.databases, sysdatabases) and DB_NAME and DB_ID.
#include "server/engine/SessionImpl.h"

#include <algorithm>
#include <array>

namespace rowfeed::server {

namespace {

// Names that foreign_database_name lets through under any database prefix, and that trigger a
// refresh of the list.
constexpr std::array<std::string_view, 2> server_wide_objects = {"sys_databases", "sysdatabases"};

bool server_wide(const Token& token) {
    for (std::string_view name : server_wide_objects)
        if (token.is_name() && iequals(token.text, name)) return true;
    return false;
}

// Table and view are created once per connection, and temp keeps them out of the database file.
// The DELETE at the end empties the table on each run, so the rows inserted afterwards never pile
// up; the view follows by itself because it reads from the table.
constexpr const char* database_list_sql = R"sql(
CREATE TEMP TABLE IF NOT EXISTS sys_databases (
  name VARCHAR(128) COLLATE RF_CI NOT NULL, database_id INT NOT NULL, create_date DATETIME NOT NULL,
  compatibility_level TINYINT NOT NULL, collation_name VARCHAR(128) COLLATE RF_CI NOT NULL,
  user_access TINYINT NOT NULL, user_access_desc VARCHAR(60) COLLATE RF_CI NOT NULL, is_read_only BIT NOT NULL,
  state TINYINT NOT NULL, state_desc VARCHAR(60) COLLATE RF_CI NOT NULL,
  recovery_model TINYINT NOT NULL, recovery_model_desc VARCHAR(60) COLLATE RF_CI NOT NULL);
CREATE TEMP VIEW IF NOT EXISTS sysdatabases AS
  SELECT name, database_id AS dbid, CAST(NULL AS VARBINARY(85)) AS sid, 0 AS mode, 0 AS status, 0 AS status2,
         create_date AS crdate, create_date AS reserved, 0 AS category, compatibility_level AS cmptlevel,
         CAST('' AS VARCHAR(260)) AS filename, 904 AS version
  FROM sys_databases;
DELETE FROM temp.sys_databases;
)sql";

}  // namespace

// Takes one of three ways: the current database is only announced again, an open transaction goes
// through switch_in_transaction, and everything else through use(). If use() returns false, the
// statement is ended here without done().
void Session::Impl::use_statement(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    if (last - first != 2 || !t[first + 1].is_name()) return fail(sink, syntax_error(t[first].text), ctx);
    const std::string& name = t[first + 1].text;
    if (!directory.exists(name)) return fail(sink, database_missing(name), ctx);
    // The check ignores case, and the message shows the name the session already holds rather than
    // the one typed.
    if (iequals(name, database)) {
        sink.database_changed(database, database);
        report(sink, make_error(5701, 0, 2, "Changed database context to '" + database + "'."), ctx);
        return done(sink, ctx);
    }
    // The open transaction lives on the current connection, so that connection has to be kept
    // rather than simply replaced.
    if (values->trancount > 0) return switch_in_transaction(name, sink, ctx);
    if (use(name, sink, false)) return done(sink, ctx);
    sink.end_statement(StatementEnd{false, 0, true, ctx.in_procedure});
}

// Each database has its own SQLite connection, so one transaction over several databases is a set
// of open transactions. With A current, USE B parks A and begins on B; a later USE A takes A back
// from left_in_transaction and parks B, without a second BEGIN.
void Session::Impl::switch_in_transaction(const std::string& name, ResultSink& sink, const Context& ctx) {
    const auto left = std::find_if(left_in_transaction.begin(), left_in_transaction.end(),
                                   [&](const OpenDatabase& d) { return iequals(d.name, name); });
    OpenDatabase next;
    if (left != left_in_transaction.end()) {
        next = std::move(*left);
        // Removing the entry keeps a database from being both current and parked.
        left_in_transaction.erase(left);
    } else {
        next.name = name;
        if (auto error = open(name, next.db, next.lease)) return fail(sink, *error, ctx);
        // IMMEDIATE asks for the write lock now, so a conflict shows up at USE and not at the
        // first write. Until this has succeeded no member of the session has changed, and a
        // failure leaves it in its old database.
        if (sqlite3_exec(next.db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(sink, map_sqlite_error(next.db.get(), Translation{}, *catalogue, name, error_context(ctx)), ctx);
        next.catalogue = std::make_unique<Catalogue>(next.db.get());
    }
    // The old connection is moved away before db is overwritten; otherwise it would be closed and
    // SQLite would roll back its transaction.
    left_in_transaction.push_back(OpenDatabase{database, std::move(db), std::move(lease), std::move(catalogue)});
    db = std::move(next.db);
    lease = std::move(next.lease);
    catalogue = std::move(next.catalogue);
    // The old name is saved for the notification before database changes.
    const std::string from = database;
    database = name;
    registration.set_database(name);
    sink.database_changed(from, name);
    report(sink, make_error(5701, 0, 2, "Changed database context to '" + name + "'."), ctx);
    done(sink, ctx);
}

// Runs the same SQL on every parked connection and carries on after a failure, returning the first
// error. The list is emptied either way, which lets go of the connections. The current connection
// is not touched here.
std::optional<Message> Session::Impl::end_left_transactions(const char* sql, const Context& ctx) {
    std::optional<Message> error;
    for (OpenDatabase& d : left_in_transaction)
        if (sqlite3_exec(d.db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK && !error)
            error = map_sqlite_error(d.db.get(), Translation{}, *d.catalogue, d.name, error_context(ctx));
    left_in_transaction.clear();
    return error;
}

void Session::Impl::create_database(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    if (last - first < 3 || !t[first + 2].is_name()) return fail(sink, syntax_error(t[last - 1].text), ctx);
    if (last - first > 3) return fail(sink, syntax_error(t[first + 3].text), ctx);
    if (values->trancount > 0)
        return fail(sink, make_error(226, 16, 6, "CREATE DATABASE statement not allowed within multi-statement transaction."), ctx);
    const std::string& name = t[first + 2].text;
    // Called back by directory.create with the new file's path. The connection in made is local
    // and goes away on return, so the session stays in its current database.
    auto prepare = [&](const std::filesystem::path& path) {
        Database made;
        return open_file(path, name, made);
    };
    if (auto error = directory.create(name, prepare)) return fail(sink, *error, ctx);
    done(sink, ctx);
}

void Session::Impl::drop_database(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    std::vector<std::string> names;
    // Steps over name and comma in pairs: in DROP DATABASE a, b the names stand at first + 2 and
    // first + 4.
    for (std::size_t i = first + 2; i < last; i += 2) {
        if (!t[i].is_name() || (i + 1 < last && !t[i + 1].is_symbol(","))) return fail(sink, syntax_error(t[i].text), ctx);
        names.push_back(t[i].text);
    }
    if (names.empty()) return fail(sink, syntax_error(t[last - 1].text), ctx);
    if (values->trancount > 0)
        return fail(sink, make_error(574, 16, 0, "DROP DATABASE statement cannot be used inside a user transaction."), ctx);
    // Dropping starts only after the whole list has been read. It stops at the first error, and
    // databases dropped before it stay dropped.
    for (const auto& name : names) {
        if (auto error = directory.drop(name)) return fail(sink, *error, ctx);
    }
    done(sink, ctx);
}

// Looks for three-part names, db.schema.object or db..object, that point outside the current
// database. Two-part names pass, and so does a name starting with dbo, where the third part is a
// column.
std::optional<Message> Session::Impl::foreign_database_name(const std::vector<Token>& t, std::size_t first, std::size_t last) const {
    for (std::size_t i = first; i + 3 < last; ++i) {
        // A name that follows a dot is the middle of a longer one, so matching starts only at its
        // first part.
        if (!t[i].is_name() || !t[i + 1].is_symbol(".") || (i > first && t[i - 1].is_symbol("."))) continue;
        // Zero can stand for no match, because a real object is at least three tokens after the
        // start.
        std::size_t object = 0;
        if (t[i + 2].is_symbol(".") && t[i + 3].is_name()) object = i + 3;
        else if (t[i + 2].is_name() && i + 4 < last && t[i + 3].is_symbol(".") && t[i + 4].is_name()) object = i + 4;
        if (object == 0 || iequals(t[i].text, "dbo") || iequals(t[i].text, database) || server_wide(t[object])) continue;
        std::string written;
        for (std::size_t k = i; k <= object; ++k) written += t[k].text;
        // An unknown database gives the invalid object error with the full name as written; a
        // known one gets the advice to USE it first.
        if (!directory.exists(t[i].text)) return invalid_object(written);
        return make_error(40515, 15, 1, "Reference to database and/or server name in '" + written +
                                            "' is not supported by the local server; USE the database first.");
    }
    return std::nullopt;
}

// Rebuilds the list only for a statement that names one of the two objects, so others pay just for
// the token scan.
void Session::Impl::refresh_database_list(const std::vector<Token>& t, std::size_t first, std::size_t last) {
    bool named = false;
    for (std::size_t i = first; i < last && !named; ++i) named = server_wide(t[i]);
    if (!named || !exec(database_list_sql)) return;
    Statement insert;
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db.get(),
                           "INSERT INTO temp.sys_databases VALUES (?1, ?2, ?3, 150, 'SQL_Latin1_General_CP1_CI_AS', 0, "
                           "'MULTI_USER', 0, 0, 'ONLINE', 3, 'SIMPLE')",
                           -1, &raw, nullptr);
        insert.reset(raw);
    }
    if (!insert) return;
    for (const auto& entry : directory.list()) {
        // SQLITE_TRANSIENT makes SQLite copy the text. The date below needs this, since its substr
        // result is gone once the call ends.
        sqlite3_bind_text(insert.get(), 1, entry.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.get(), 2, entry.id);
        // 23 characters are the length of yyyy-mm-dd hh:mm:ss.mmm, which cuts the time to
        // milliseconds.
        sqlite3_bind_text(insert.get(), 3, entry.create_date.substr(0, 23).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert.get());
        // Without the reset, SQLite would refuse the next row's bindings.
        sqlite3_reset(insert.get());
    }
}

// SQLite functions belong to one connection, so this has to run for each connection opened. The
// session is passed as user data and read at call time, so after USE the functions answer for the
// new database. It must therefore outlive the connection.
void Session::Impl::register_database_functions(sqlite3* connection) {
    auto db_name = [](sqlite3_context* c, int argc, sqlite3_value** argv) {
        auto* self = static_cast<Session::Impl*>(sqlite3_user_data(c));
        if (argc == 0) return sqlite3_result_text(c, self->database.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
        const auto name = self->directory.name_of(sqlite3_value_int(argv[0]));
        if (!name) return sqlite3_result_null(c);
        sqlite3_result_text(c, name->c_str(), -1, SQLITE_TRANSIENT);
    };
    auto db_id = [](sqlite3_context* c, int argc, sqlite3_value** argv) {
        auto* self = static_cast<Session::Impl*>(sqlite3_user_data(c));
        if (argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(c);
        // Without an argument the current database is looked up; an unknown name gives NULL rather
        // than an error.
        const auto id = self->directory.id_of(argc == 0 ? self->database : text_of(argv[0]));
        if (!id) return sqlite3_result_null(c);
        sqlite3_result_int(c, *id);
    };
    for (int argc : {0, 1}) {
        sqlite3_create_function_v2(connection, "rf_db_name", argc, SQLITE_UTF8, this, db_name, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(connection, "rf_db_id", argc, SQLITE_UTF8, this, db_id, nullptr, nullptr, nullptr);
    }
}

}  // namespace rowfeed::server

// The system procedures a client calls by name: sp_helptext, sp_help, sp_tables, sp_columns
// and sp_who, with SQL Server's result columns.
#include "server/engine/SessionImpl.h"

#include <algorithm>
#include <array>

namespace rowfeed::server {

namespace {

// is_system_procedure accepts a call by this list, and run_system_procedure then picks the work by
// the same names. A name added here without a branch there falls through to the sp_helptext path
// at the end. The size of the array has to follow the list, since a size too large leaves empty
// names at its end.
constexpr std::array<std::string_view, 5> system_procedures = {"sp_helptext", "sp_help", "sp_tables", "sp_columns", "sp_who"};

// ODBC's type numbers, as sp_columns reports them; the newer date and time types are
// reported as nvarchar, as they are to ODBC 2 callers.
constexpr const char* odbc_type_sql =
    "CASE c.xtype WHEN 56 THEN 4 WHEN 52 THEN 5 WHEN 48 THEN -6 WHEN 127 THEN -5 WHEN 104 THEN -7 WHEN 62 THEN 6 "
    "WHEN 59 THEN 7 WHEN 60 THEN 3 WHEN 122 THEN 3 WHEN 108 THEN 2 WHEN 106 THEN 3 WHEN 175 THEN 1 WHEN 167 THEN 12 "
    "WHEN 35 THEN -1 WHEN 173 THEN -2 WHEN 165 THEN -3 WHEN 34 THEN -4 WHEN 61 THEN 11 WHEN 58 THEN 11 "
    "WHEN 36 THEN -11 ELSE -9 END";

// sp_tables: the tables and views whose names match, as LIKE matches them.
const std::string tables_sql =
    "SELECT CAST(rf_db_name() AS VARCHAR(128)) AS TABLE_QUALIFIER, CAST('dbo' AS VARCHAR(128)) AS TABLE_OWNER, "
    "o.name AS TABLE_NAME, CAST(CASE o.type WHEN 'V' THEN 'VIEW' ELSE 'TABLE' END AS VARCHAR(32)) AS TABLE_TYPE, "
    "CAST(NULL AS VARCHAR(254)) AS REMARKS FROM main.rowfeed_objects o "
    "WHERE o.type IN ('U', 'V') AND o.name LIKE coalesce(@p1, '%') ORDER BY 4, 3";

// sp_columns: the columns of the tables whose names match.
const std::string columns_sql =
    std::string("SELECT CAST(rf_db_name() AS VARCHAR(128)) AS TABLE_QUALIFIER, CAST('dbo' AS VARCHAR(128)) AS TABLE_OWNER, "
                "o.name AS TABLE_NAME, c.name AS COLUMN_NAME, CAST(") + odbc_type_sql + " AS SMALLINT) AS DATA_TYPE, "
    "CAST(t.name || CASE WHEN c.isidentity THEN ' identity' ELSE '' END AS VARCHAR(128)) AS TYPE_NAME, "
    "CAST(CASE WHEN c.xtype IN (165, 167, 173, 175) THEN c.length WHEN c.xtype IN (34, 35) THEN 2147483647 "
    "ELSE coalesce(nullif(c.prec, 0), t.precision) END AS INT) AS PRECISION, "
    "CAST(CASE WHEN c.xtype IN (34, 35) THEN 2147483647 WHEN c.xtype IN (106, 108) THEN c.prec + 2 ELSE c.length END AS INT) AS LENGTH, "
    "CAST(CASE WHEN c.xtype IN (48, 52, 56, 60, 106, 108, 122, 127) THEN CASE WHEN c.prec = 0 THEN t.scale ELSE c.scale END END AS SMALLINT) AS SCALE, "
    "CAST(CASE WHEN c.xtype IN (48, 52, 56, 59, 60, 62, 106, 108, 122, 127) THEN 10 END AS SMALLINT) AS RADIX, "
    "CAST(c.isnullable AS SMALLINT) AS NULLABLE, CAST(NULL AS VARCHAR(254)) AS REMARKS, "
    "CAST(NULL AS VARCHAR(4000)) AS COLUMN_DEF, CAST(CASE WHEN c.xtype IN (58, 61) THEN 9 ELSE " + odbc_type_sql + " END AS SMALLINT) AS SQL_DATA_TYPE, "
    "CAST(CASE WHEN c.xtype IN (58, 61) THEN 3 END AS SMALLINT) AS SQL_DATETIME_SUB, "
    "CAST(CASE WHEN c.xtype IN (165, 167, 173, 175) THEN c.length WHEN c.xtype IN (34, 35) THEN 2147483647 END AS INT) AS CHAR_OCTET_LENGTH, "
    "CAST(c.colid AS INT) AS ORDINAL_POSITION, CAST(CASE WHEN c.isnullable THEN 'YES' ELSE 'NO' END AS VARCHAR(254)) AS IS_NULLABLE, "
    "CAST(c.xtype AS TINYINT) AS SS_DATA_TYPE "
    "FROM main.rowfeed_objects o JOIN main.rowfeed_columns c ON c.id = o.id JOIN sys_types t ON t.system_type_id = c.xtype "
    "WHERE o.type = 'U' AND o.name LIKE @p1 AND c.name LIKE coalesce(@p2, '%') ORDER BY o.name, c.colid";

// sp_help without a name: every object of the database.
constexpr const char* objects_sql =
    "SELECT name AS Name, CAST('dbo' AS VARCHAR(128)) AS Owner, "
    "CAST(CASE type WHEN 'U' THEN 'user table' WHEN 'V' THEN 'view' WHEN 'P' THEN 'stored procedure' "
    "WHEN 'PK' THEN 'primary key cns' WHEN 'UQ' THEN 'unique key cns' END AS VARCHAR(31)) AS Object_type "
    "FROM main.rowfeed_objects ORDER BY 3, 1";

// sp_help of a table or view: the object, then its columns.
constexpr const char* object_sql =
    "SELECT name AS Name, CAST('dbo' AS VARCHAR(128)) AS Owner, "
    "CAST(CASE type WHEN 'U' THEN 'user table' WHEN 'V' THEN 'view' WHEN 'P' THEN 'stored procedure' END AS VARCHAR(31)) AS Type, "
    "crdate AS Created_datetime FROM main.rowfeed_objects WHERE name = @p1 AND type IN ('U', 'V', 'P')";

constexpr const char* object_columns_sql =
    "SELECT c.name AS Column_name, t.name AS Type, CAST('no' AS VARCHAR(35)) AS Computed, CAST(c.length AS INT) AS Length, "
    "CAST(CASE WHEN c.xtype IN (48, 52, 56, 59, 60, 62, 106, 108, 122, 127) THEN coalesce(nullif(c.prec, 0), t.precision) END AS CHAR(5)) AS Prec, "
    "CAST(CASE WHEN c.xtype IN (48, 52, 56, 60, 106, 108, 122, 127) THEN CASE WHEN c.prec = 0 THEN t.scale ELSE c.scale END END AS CHAR(5)) AS Scale, "
    "CAST(CASE WHEN c.isnullable THEN 'yes' ELSE 'no' END AS VARCHAR(35)) AS Nullable, "
    "CAST(CASE WHEN c.xtype IN (165, 167, 173, 175, 34, 35) THEN 'no' ELSE '(n/a)' END AS VARCHAR(35)) AS TrimTrailingBlanks, "
    "CAST(CASE WHEN c.xtype IN (165, 167, 173, 175, 34, 35) THEN 'no' ELSE '(n/a)' END AS VARCHAR(35)) AS FixedLenNullInSource, "
    "t.collation_name AS Collation "
    "FROM main.rowfeed_objects o JOIN main.rowfeed_columns c ON c.id = o.id JOIN sys_types t ON t.system_type_id = c.xtype "
    "WHERE o.name = @p1 ORDER BY c.colid";

// Describes a VarChar result column. catalogue_query also uses it as the declared type of its
// bindings, and who starts from it for its Char columns.
ColumnInfo text_column(std::string name, std::uint32_t length) {
    ColumnInfo c;
    c.name = std::move(name);
    c.type = SqlType::VarChar;
    c.length = length;
    return c;
}

// Wraps text as a Bytes value, the kind that goes with the character columns here. Integer columns
// need Kind::Integer instead, as who builds them.
Value text_value(std::string_view text) {
    Value v;
    v.kind = Value::Kind::Bytes;
    v.bytes = text;
    return v;
}

// The text as sp_helptext shows it: a row per line, each with its line end, none longer
// than the column.
std::vector<std::string_view> text_lines(std::string_view text, std::size_t width) {
    // The pieces are views into text, so the caller has to keep the text alive while it uses them.
    // width must be above zero, or the loop would remove nothing and never end. Empty text gives
    // no rows.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // The line end belongs to its line, and a last line without one runs to the end of the
        // text. With width 255, a line of 300 characters and its '\n' becomes a piece of 255 and
        // one of 46, the second carrying the '\n'.
        end = end == std::string_view::npos ? text.size() : end + 1;
        end = std::min(end, width);
        out.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return out;
}

}  // namespace

// The whole name has to match, without regard to case: 'SP_Who' is found, 'dbo.sp_who' is not.
bool Session::Impl::is_system_procedure(std::string_view name) {
    for (std::string_view p : system_procedures)
        if (iequals(name, p)) return true;
    return false;
}

// Turns the tokens from first up to last into positional arguments for the overload below.
// sp_columns 'orders', NULL, NULL, 'id' gives four entries, the middle two without a value, so
// that the fourth keeps its place.
void Session::Impl::run_system_procedure(const std::string& name, const std::vector<Token>& t, std::size_t first, std::size_t last,
                                         ResultSink& sink, const Context& ctx) {
    std::vector<std::optional<std::string>> args;
    for (std::size_t i = first; i < last;) {
        std::size_t s = i;
        // item_end passes over commas inside parentheses, so an argument that is itself a call
        // stays in one piece.
        const std::size_t e = item_end(t, i, last);
        // In '@name = value' only the tokens after the '=' are the expression to evaluate. A
        // variable with no '=' behind it is itself the value, and the test on e keeps the
        // look-ahead inside this argument.
        if (t[s].kind == TokenKind::Variable && s + 1 < e && t[s + 1].is_symbol("=")) s += 2;
        auto v = evaluate(t, s, e, sink, ctx);
        // An argument that yields no value ends the call before the procedure has sent anything.
        // That differs from SQL NULL, which is a value and becomes an entry without text.
        if (!v) return;
        if (v->kind == Value::Kind::Null) args.emplace_back();
        else if (v->kind == Value::Kind::Integer) args.emplace_back(std::to_string(v->integer));
        else args.emplace_back(v->bytes);
        // e is either the comma, which is stepped over, or last, which ends the loop.
        i = e < last ? e + 1 : e;
    }
    run_system_procedure(name, args, sink, ctx);
}

void Session::Impl::run_system_procedure(const std::string& name, const std::vector<std::optional<std::string>>& args,
                                         ResultSink& sink, const Context& ctx) {
    // A copy, so that the procedure's name is set for the work done here while the caller's
    // context stays as it was.
    Context c = ctx;
    c.procedure = to_lower(name);
    const std::string procedure = to_lower(name);
    // These two come before the check for a missing argument because both may be called without
    // one: who then lists all sessions, and tables_sql turns a null @p1 into '%'.
    if (procedure == "sp_who") return who(args, sink, c);
    if (procedure == "sp_tables") return catalogue_query(tables_sql, args, sink, c);
    // A null name counts as no name, so it lists all objects. An empty string does not, and is
    // refused just below.
    if (procedure == "sp_help" && (args.empty() || !args[0])) return catalogue_query(objects_sql, {}, sink, c);
    // What is left needs a name, and the code from here on reads *args[0] without testing it
    // again.
    if (args.empty() || !args[0] || args[0]->empty()) {
        // The message names the parameter as the procedure declares it: sp_columns calls it
        // @table_name, while sp_help and sp_helptext call it @objname.
        const char* parameter = procedure == "sp_columns" ? "@table_name" : "@objname";
        return fail(sink, make_error(201, 16, 4, "Procedure or function '" + name + "' expects parameter '" + parameter + "', which was not supplied."), c);
    }
    // The column pattern is the fourth argument of sp_columns, after the table's name, owner and
    // qualifier, hence args[3]. It becomes @p2 in columns_sql, where a missing one matches all
    // columns.
    if (procedure == "sp_columns") return catalogue_query(columns_sql, {args[0], args.size() > 3 ? args[3] : std::nullopt}, sink, c);
    std::string object = *args[0];
    // Keeps what follows the last dot, so 'dbo.orders' and 'sales.dbo.orders' both look up
    // 'orders'. The error messages still quote *args[0], the name as it was given.
    if (const auto dot = object.rfind('.'); dot != std::string::npos) object = object.substr(dot + 1);
    if (procedure == "sp_help") {
        // Tested before the first result starts, so that an unknown name gives one error and not
        // two empty results.
        if (!catalogue->find(object) && !catalogue->module_text(object, "P") && !catalogue->module_text(object, "V"))
            return fail(sink, make_error(15009, 16, 1, "The object '" + *args[0] + "' does not exist in database '" + database +
                                                           "' or is invalid for this operation."), c);
        // The false holds back the return status, because a second result follows. The status goes
        // out once, after the columns.
        catalogue_query(object_sql, {object}, sink, c, false);
        return catalogue_query(object_columns_sql, {object}, sink, c);
    }
    // A procedure is looked up first, and a view only when no procedure has that name.
    std::optional<std::string> text = catalogue->module_text(object, "P");
    if (!text) text = catalogue->module_text(object, "V");
    if (!text)
        return fail(sink, make_error(15009, 16, 1, "The object '" + *args[0] + "' does not exist in database '" + database +
                                                       "' or is invalid for this operation."), c);
    // One constant serves as both the declared column length and the cut in text_lines, so no row
    // can be longer than its column.
    constexpr std::size_t width = 255;
    sink.begin_result({text_column("Text", width)});
    std::uint64_t count = 0;
    // The lines point into *text, which lives until the method returns.
    for (std::string_view line : text_lines(*text, width)) {
        sink.row({text_value(line)});
        ++count;
    }
    // The order to the sink is the column list, the rows, the row count and last the return
    // status; who keeps the same order.
    done(sink, ctx, true, count);
    sink.return_status(0);
}

// Runs one of the fixed queries above with the arguments as @p1, @p2 and so on. The argument text
// travels as bound values and is never pasted into the SQL, so quotes in a name need no care. last
// tells whether the procedure's return status follows this result.
void Session::Impl::catalogue_query(const std::string& sql, const std::vector<std::optional<std::string>>& args, ResultSink& sink,
                                    const Context& ctx, bool last) {
    // Has to come before the prepare, since SQLite resolves table and view names at that point.
    ensure_catalogue_views();
    std::vector<Binding> bindings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        Binding b;
        b.name = "@p" + std::to_string(i + 1);
        b.type = text_column(b.name, 4000);
        // An argument that is not given still gets its name and type, but no value. The
        // coalesce(@p1, '%') in the queries is there for that case.
        if (args[i]) b.value = text_value(*args[i]);
        bindings.push_back(std::move(b));
    }
    // Fills up to two bindings, the highest number the queries use, so that @p1 and @p2 both have
    // an entry even when args is empty. A query that used @p3 would need this bound raised.
    for (std::size_t i = args.size(); i < 2; ++i) {
        Binding b;
        b.name = "@p" + std::to_string(i + 1);
        b.type = text_column(b.name, 4000);
        bindings.push_back(std::move(b));
    }
    Context c = ctx;
    // c holds only a pointer, so bindings must stay in place, unchanged, until run_query returns.
    c.bindings = &bindings;
    Translation translation;
    translation.sql = sql;
    sqlite3_stmt* raw = nullptr;
    // SQLite leaves raw null when the prepare fails, so returning before a Statement exists loses
    // nothing. The -1 makes it read the SQL up to its terminating zero.
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(c)), c);
    Statement stmt(raw);
    run_query(translation, stmt.get(), sqlite3_column_count(stmt.get()), sink, c);
    if (last) sink.return_status(0);
}

// Builds the sp_who result from the list of registered sessions, without any SQL. The small
// functions below make columns and values that fit each other: padded text for Char, integers for
// the number columns.
void Session::Impl::who(const std::vector<std::optional<std::string>>& args, ResultSink& sink, const Context& ctx) {
    auto padded = [](std::string text, std::size_t n) {
        // Char values are filled with blanks to the column's length. The max keeps resize from
        // cutting a text that is already longer.
        text.resize(std::max(text.size(), n), ' ');
        return text_value(text);
    };
    auto fixed = [](std::string name, std::uint32_t n) {
        ColumnInfo column = text_column(std::move(name), n);
        column.type = SqlType::Char;
        return column;
    };
    auto number = [](std::string name, SqlType type) {
        ColumnInfo column;
        column.name = std::move(name);
        column.type = type;
        column.nullable = false;
        return column;
    };
    auto integer = [](std::int64_t n) {
        Value v;
        v.kind = Value::Kind::Integer;
        v.integer = n;
        return v;
    };
    // A null argument filters nothing, just like a missing one.
    const std::optional<std::string> filter = args.empty() ? std::nullopt : args[0];
    sink.begin_result({number("spid", SqlType::SmallInt), number("ecid", SqlType::SmallInt), fixed("status", 30),
                       fixed("loginame", 128), fixed("hostname", 128), fixed("blk", 5), fixed("dbname", 128),
                       fixed("cmd", 16), number("request_id", SqlType::Int)});
    std::uint64_t count = 0;
    for (const SessionEntry& e : SessionRegistration::all()) {
        // The filter may be a login, compared without regard to case, or a session number as text:
        // sp_who 52 arrives here as '52', since the integer was turned into text with the other
        // arguments.
        if (filter && !iequals(*filter, e.login) && *filter != std::to_string(e.spid) && !iequals(*filter, "active")) continue;
        // The status and cmd columns rest on this test alone: the session that makes the call is
        // shown as running, the others as waiting.
        const bool self = e.spid == registration.spid();
        // The values have to stand in the order of the columns given to begin_result, as nothing
        // else ties them together.
        sink.row({integer(e.spid), integer(0), padded(self ? "runnable" : "sleeping", 30), padded(e.login, 128),
                  padded(e.host, 128), padded("0", 5), padded(e.database, 128),
                  padded(self ? "SELECT" : "AWAITING COMMAND", 16), integer(0)});
        ++count;
    }
    done(sink, ctx, true, count);
    sink.return_status(0);
}

}  // namespace rowfeed::server

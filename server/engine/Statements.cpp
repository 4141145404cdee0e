// Statements that run on SQLite: translated, bound, stepped and streamed to the sink; and
// CREATE TABLE and DROP TABLE, which keep the catalogue in step.
#include "server/engine/SessionImpl.h"

#include "server/engine/MessageFormat.h"

#include <algorithm>
#include <cmath>

namespace rowfeed::server {

// The words after PRINT are computed by evaluate, which has already reported any failure when it
// returns nothing, so this just leaves. A null prints as an empty message. The message carries
// number 0 and severity 0, so it goes out through report and the statement still ends normally
// with done.
void Session::Impl::print(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    std::optional<Value> v = evaluate(t, first + 1, last, sink, ctx);
    if (!v) return;
    Message m = make_error(0, 0, 1, v->kind == Value::Kind::Bytes ? v->bytes : v->kind == Value::Kind::Integer ? std::to_string(v->integer) : std::string());
    report(sink, m, ctx);
    done(sink, ctx);
}

// Works by token position: e ends up on the comma after the message text, so severity is at e + 1,
// state at e + 3 and the first format argument at e + 5. For RAISERROR('x %d', 16, 1, 5), with
// RAISERROR as token 0, e is 3, severity is token 4, state token 6 and the argument token 8.
void Session::Impl::raise_error(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    std::size_t i = first + 1;
    const bool parenthesized = i < last && t[i].is_symbol("(");
    if (parenthesized) ++i;
    std::size_t e = i;
    int depth = 0;
    // Only a comma or closing parenthesis at depth 0 ends the text, so commas inside a nested
    // function call stay part of the expression.
    while (e < last && !(depth == 0 && (t[e].is_symbol(",") || (parenthesized && t[e].is_symbol(")"))))) {
        if (t[e].is_symbol("(")) ++depth;
        else if (t[e].is_symbol(")")) --depth;
        ++e;
    }
    // These stand when the statement gives the text alone.
    std::int64_t severity = 16, state = 1;
    if (e + 2 < last && t[e].is_symbol(",") && t[e + 1].kind == TokenKind::Number) parse_whole_number(t[e + 1].text, severity);
    if (e + 4 < last && t[e + 2].is_symbol(",") && t[e + 3].kind == TokenKind::Number) parse_whole_number(t[e + 3].text, state);
    // Nothing stood between the start and the first comma or closing parenthesis, as in
    // RAISERROR(), so there is no expression to evaluate.
    if (e == i) return fail(sink, syntax_error("RAISERROR"), ctx);
    const auto text = evaluate(t, i, e, sink, ctx);
    if (!text) return;
    // The arguments run to the closing parenthesis of a parenthesized RAISERROR, else to the end.
    std::size_t args_last = last;
    // Counting starts again at the opening parenthesis, so d returns to 0 exactly at its partner.
    // Words after that parenthesis, such as a WITH option, are thereby kept out of the format
    // arguments.
    if (parenthesized) {
        int d = 0;
        for (std::size_t k = first + 1; k < last; ++k) {
            if (t[k].is_symbol("(")) ++d;
            else if (t[k].is_symbol(")") && --d == 0) { args_last = k; break; }
        }
    }
    std::vector<Value> args;
    // The comma after the state must be present for there to be any arguments. Each one is
    // evaluated as an expression of its own, and the first failure abandons the whole statement,
    // since evaluate has already reported it.
    for (std::size_t a = e + 5; e + 4 < args_last && t[e + 4].is_symbol(",") && a < args_last;) {
        const std::size_t a_end = item_end(t, a, args_last);
        const auto arg = evaluate(t, a, a_end, sink, ctx);
        if (!arg) return;
        args.push_back(*arg);
        a = a_end + 1;
    }
    // A severity of 25 is raised as 18, and a state of 300 as 255.
    severity = std::clamp<std::int64_t>(severity, 0, 18);
    Message m = make_error(50000, static_cast<int>(severity), static_cast<int>(std::clamp<std::int64_t>(state, 0, 255)),
                           format_message(text->kind == Value::Kind::Bytes ? text->bytes : std::string(), args));
    // Severity 10 and below is informational: the message is reported and the statement succeeds.
    // From 11 upwards it fails the statement.
    if (severity > 10) return fail(sink, m, ctx);
    report(sink, m, ctx);
    done(sink, ctx);
}

// Lets SQLite compute a T-SQL expression by putting SELECT in front of its tokens and sending that
// through the normal translation, binding and stepping. Only the first column of the first row is
// used; no row at all gives a default Value. An empty optional means the error is already in the
// sink, so callers must return without reporting it again.
std::optional<Value> Session::Impl::evaluate(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    std::vector<Token> select;
    Token s;
    s.kind = TokenKind::Word;
    s.text = "SELECT";
    select.push_back(s);
    select.insert(select.end(), t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last));
    Translation translation = translate_statement(select, 0, select.size(), *catalogue, options);
    if (translation.error) {
        fail(sink, *translation.error, ctx);
        return std::nullopt;
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), translation.sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
        return std::nullopt;
    }
    Statement stmt(raw);
    if (!bind(stmt.get(), ctx, sink)) return std::nullopt;
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
        return std::nullopt;
    }
    return rc == SQLITE_ROW ? value_of_sqlite(sqlite3_column_value(stmt.get(), 0)) : Value{};
}

// Gathers what map_sqlite_error may need to word a message. The closures hold this session and the
// caller's bindings by pointer, so the result must not outlive either; the callers here build it
// within the call that uses it.
ErrorContext Session::Impl::error_context(const Context& ctx) {
    ErrorContext e;
    e.lock_failure = [this] { return lock_failure(); };
    if (ctx.tokens && !ctx.tokens->empty()) e.last_token = ctx.tokens->back().text;
    // Finds a variable's value as text by exact name. An unknown name, or a context without
    // bindings, gives an empty string, while a null value gives the word NULL.
    e.bindings_lookup = [bindings = ctx.bindings](const std::string& name) -> std::string {
        if (!bindings) return {};
        for (const auto& b : *bindings) {
            if (b.name != name) continue;
            switch (b.value.kind) {
            case Value::Kind::Integer: return std::to_string(b.value.integer);
            case Value::Kind::Float: return std::to_string(b.value.real);
            case Value::Kind::Bytes: return b.value.bytes;
            case Value::Kind::DateTime: return format_datetime(b.value.datetime);
            default: return "NULL";
            }
        }
        return {};
    };
    return e;
}

// Fills every parameter of a prepared statement from the context's variables, and must run before
// the first step. On false the error has already been sent, so the caller only returns.
bool Session::Impl::bind(sqlite3_stmt* stmt, const Context& ctx, ResultSink& sink) {
    const int count = sqlite3_bind_parameter_count(stmt);
    // SQLite numbers parameters from 1, not 0.
    for (int i = 1; i <= count; ++i) {
        // The name comes back with its prefix character, so binding names must carry it too and
        // match exactly. A nameless parameter gives null here and is reported as "?".
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        const Binding* found = nullptr;
        if (name && ctx.bindings)
            for (const auto& b : *ctx.bindings)
                if (b.name == name) found = &b;
        if (!found) {
            fail(sink, make_error(137, 15, 2, "Must declare the scalar variable \"" + std::string(name ? name : "?") + "\"."), ctx);
            return false;
        }
        bind_value(stmt, i, *found);
    }
    return true;
}

// Chooses the SQLite storage class from the value's kind, and for some kinds from the declared
// type as well. The class matters because SQLite never treats a blob and a text as equal, even
// when their bytes are the same.
void Session::Impl::bind_value(sqlite3_stmt* stmt, int i, const Binding& b) {
    const Value& v = b.value;
    switch (v.kind) {
    case Value::Kind::Null:
        sqlite3_bind_null(stmt, i);
        break;
    case Value::Kind::Integer:
        // Values arrive as amounts: an RPC's money was turned from 1/10000 units on intake.
        if (b.type.type == SqlType::Bit) {
            // A bit holds only 0 or 1, so a value of 5 is bound as 1.
            sqlite3_bind_int(stmt, i, v.integer != 0);
        } else {
            sqlite3_bind_int64(stmt, i, v.integer);
        }
        break;
    case Value::Kind::Float:
        sqlite3_bind_double(stmt, i, v.real);
        break;
    case Value::Kind::Bytes:
        if (is_binary(b.type.type))
            sqlite3_bind_blob64(stmt, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text64(stmt, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case Value::Kind::DateTime: {
        // This is the form date-time columns are stored in, so comparing the bound text with a
        // column orders by time. The string dies at the end of this case, hence SQLITE_TRANSIENT,
        // which makes SQLite take its own copy.
        const std::string text = format_datetime(v.datetime);
        sqlite3_bind_text(stmt, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Decimal: {
        const double d = decimal_to_double(v.decimal, b.type.scale);
        // Below 9e15 a double still holds each whole number exactly, so the cast loses nothing. A
        // scale 0 value of 42 is bound as the integer 42, a scale 2 value of 12.50 as the double
        // 12.5.
        if (b.type.scale == 0 && std::fabs(d) < 9e15) sqlite3_bind_int64(stmt, i, static_cast<std::int64_t>(d));
        else sqlite3_bind_double(stmt, i, d);
        break;
    }
    }
}

// Gives the translator the types of the bound variables along with the tokens, then runs the
// result. The options are a copy, so the session's own never point at the local map.
void Session::Impl::run_translated(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx, bool dml) {
    TranslateOptions opts = options;
    std::map<std::string, ColumnInfo> variables;
    if (ctx.bindings) {
        for (const auto& b : *ctx.bindings) variables[b.name] = b.type;
        opts.variables = &variables;
    }
    Translation translation = translate_statement(t, first, last, *catalogue, opts);
    if (translation.error) return fail(sink, *translation.error, ctx);
    Context c = ctx;
    run_sql(translation, sink, c, dml);
}

// Prepares the translated SQL and splits on whether it yields columns: those that do go to
// run_query, the rest are stepped to the end here and finish with a row count or none.
void Session::Impl::run_sql(Translation& translation, ResultSink& sink, const Context& ctx, bool dml) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.get(), translation.sql.c_str(), static_cast<int>(translation.sql.size()), &raw, &tail) != SQLITE_OK)
        return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
    Statement stmt(raw);
    // SQLite prepares empty text or a lone comment successfully but returns no statement; there is
    // nothing to run.
    if (!stmt) return done(sink, ctx);
    const int visible = sqlite3_column_count(stmt.get());
    if (visible > 0) {
        // This may replace the statement held in stmt, so the pointer is fetched from it again
        // afterwards. The visible count was taken earlier and leaves out any columns added.
        if (!prepare_text_rowids(translation, stmt, visible)) {
            return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
        }
        return run_query(translation, stmt.get(), visible, sink, ctx);
    }
    if (!bind(stmt.get(), ctx, sink)) return;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        // The message is built first because it draws on the connection's last error, which later
        // calls on the connection can overwrite. SQLite may itself roll back the transaction on
        // some errors, so the session's view of it is then brought up to date.
        Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
        sync_transaction_state();
        return fail(sink, m, ctx);
    }
    const bool is_dml = dml && (translation.kind == StatementKind::Insert || translation.kind == StatementKind::Update ||
                                translation.kind == StatementKind::Delete);
    note_identity(translation);
    // Statements of these kinds may have changed the schema, so what the catalogue remembers can
    // no longer be relied on.
    if (!dml || translation.kind == StatementKind::Other) catalogue->forget();
    // SQLite keeps the change count of the last INSERT, UPDATE or DELETE, so after any other
    // statement it would be a stale number; 0 is passed instead.
    done(sink, ctx, is_dml, is_dml ? static_cast<std::uint64_t>(sqlite3_changes64(db.get())) : 0);
}

// Adds the rowid of each table that supplies text columns to the end of the select list, so
// run_query can tie those columns to their row. With one such column, SELECT body FROM notes n
// becomes SELECT body, n.rowid FROM notes n, with the alias quoted: one visible column, two in the
// statement. Where this can't be done the original statement stays in place.
bool Session::Impl::prepare_text_rowids(Translation& translation, Statement& stmt, int visible) {
    RowReader probe;
    probe.describe(stmt.get(), visible, translation, *catalogue, false);
    const auto tables = probe.text_tables();
    if (tables.empty() || !translation.simple_select || translation.select_list_end == std::string::npos) return true;
    std::string extra;
    for (const auto& table : tables) {
        std::string alias;
        int refs = 0;
        for (const auto& ref : translation.tables)
            if (iequals(ref.table->name, table)) { alias = ref.alias; ++refs; }
        // A table named twice, as in a self-join, leaves no way to tell which alias the column
        // came from, so no rowids are added for any table.
        if (refs != 1) return true;
        extra += ", " + quote_identifier(alias) + ".rowid";
    }
    std::string sql = translation.sql;
    sql.insert(translation.select_list_end, extra);
    sqlite3_stmt* raw = nullptr;
    // Not everything has a rowid; a WITHOUT ROWID table lacks one, for instance. A failed prepare
    // is therefore no error, and the first statement is still usable.
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) return true;
    stmt.reset(raw);
    // Kept in step with the statement now held, since later errors are mapped from this text.
    translation.sql = std::move(sql);
    return true;
}

// Sends the column description, then the rows, one at a time. The first step comes before the
// description, so that a real row is there to describe from, and so that an error in it can fail
// the statement before any result has begun.
void Session::Impl::run_query(const Translation& translation, sqlite3_stmt* stmt, int visible, ResultSink& sink, const Context& ctx) {
    if (!bind(stmt, ctx, sink)) return;
    // Only the shape of the result is wanted: the columns are described without stepping, and no
    // rows follow.
    if (options.fmtonly) {
        RowReader reader;
        reader.describe(stmt, visible, translation, *catalogue, false);
        sink.begin_result(reader.columns());
        return done(sink, ctx);
    }
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
        sync_transaction_state();
        return fail(sink, m, ctx);
    }
    RowReader reader;
    reader.describe(stmt, visible, translation, *catalogue, rc == SQLITE_ROW);
    reader.set_text_limit(textsize);
    const auto tables = reader.text_tables();
    // The added rowids sit behind the visible columns in the order of text_tables, the first at
    // index visible. The column count check ends the loop at once when none were added.
    for (std::size_t i = 0; i < tables.size() && visible + static_cast<int>(i) < sqlite3_column_count(stmt); ++i)
        for (std::size_t c = 0; c < reader.columns().size(); ++c)
            if (iequals(reader.columns()[c].table, tables[i])) reader.set_rowid_column(c, visible + static_cast<int>(i));
    sink.begin_result(reader.columns());
    std::uint64_t count = 0;
    while (rc == SQLITE_ROW) {
        // Checked before each row. No end of statement is sent here; the cancelled flag is what
        // tells the caller.
        if (sink.cancel_requested()) {
            cancelled = true;
            return;
        }
        // A column index of 0 or more names the value that does not fit its type; a negative
        // result means the row was read. Rows already sent stay sent, and the result ends in
        // error.
        if (const int column = reader.read(stmt, row); column >= 0) {
            // Swapping with an empty vector gives the memory back, which clear would not do.
            std::vector<Value>().swap(row);
            const char* type = type_name(reader.columns()[static_cast<std::size_t>(column)].type);
            report(sink, make_error(8115, 16, 2, std::string("Arithmetic overflow error converting expression to data type ") + type + "."), ctx);
            return sink.end_statement(StatementEnd{false, 0, true, ctx.in_procedure});
        }
        // The sink sees just the columns the client asked for, never the added rowids.
        row.resize(static_cast<std::size_t>(visible));
        sink.row(row);
        ++count;
        rc = sqlite3_step(stmt);
    }
    // The values of the last row, a large text or image value among them, are not kept.
    std::vector<Value>().swap(row);
    if (rc != SQLITE_DONE) {
        Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
        sync_transaction_state();
        report(sink, m, ctx);
        return sink.end_statement(StatementEnd{false, 0, true, ctx.in_procedure});
    }
    note_identity(translation);       // an INSERT ... OUTPUT
    done(sink, ctx, true, count);
}

// Must run before another insert on the connection, as SQLite remembers only the latest rowid. An
// insert into a table without an identity column leaves scope_identity alone: after one that
// generated 7, it still reads 7.
void Session::Impl::note_identity(const Translation& translation) {
    if (translation.kind != StatementKind::Insert || !translation.target) return;
    values->has_identity = translation.target->identity_column >= 0;
    values->identity = sqlite3_last_insert_rowid(db.get());
    if (values->has_identity) values->scope_identity = values->identity;
}

// Runs SQL without parameters and discards any rows. On failure the reason stays on the connection
// until a later call replaces it, so callers build their message before rolling back.
bool Session::Impl::exec(const std::string& sql) { return sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// Runs the table's statements and records it in the catalogue inside one savepoint, so that both
// happen or neither does. A savepoint also works within a transaction the client has open, where
// BEGIN would fail.
void Session::Impl::create_table(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    TableDefinition def = translate_create_table(t, first, last, *catalogue, options);
    if (def.error) return fail(sink, *def.error, ctx);
    exec("SAVEPOINT rowfeed_create");
    Translation translation;
    for (const auto& sql : def.statements) {
        if (!exec(sql)) {
            // The mapping expects a Translation, so an otherwise empty one carries the SQL that
            // failed.
            translation.sql = sql;
            Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
            // ROLLBACK TO undoes the work but leaves the savepoint open; the RELEASE after it is
            // what closes it.
            exec("ROLLBACK TO rowfeed_create");
            exec("RELEASE rowfeed_create");
            catalogue->forget();
            return fail(sink, m, ctx);
        }
    }
    std::string error;
    // Temporary tables are registered with add_temporary alone and never go through
    // catalogue->add.
    if (def.temporary) {
        exec("RELEASE rowfeed_create");
        catalogue->add_temporary(std::move(def.table));
        return done(sink, ctx);
    }
    if (!catalogue->add(def.table, def.constraints, error)) {
        exec("ROLLBACK TO rowfeed_create");
        exec("RELEASE rowfeed_create");
        catalogue->forget();
        return fail(sink, make_error(2714, 16, 6, "There is already an object named '" + def.table.name + "' in the database."), ctx);
    }
    exec("RELEASE rowfeed_create");
    catalogue->forget();
    done(sink, ctx);
}

// Collects the names first, so a syntax error anywhere in the list drops nothing. Each table then
// has a savepoint and an outcome of its own: in DROP TABLE a, missing, b the middle name is
// reported, and a and b are still dropped.
void Session::Impl::drop_table(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    std::vector<std::string> names;
    for (std::size_t i = first + 2; i < last; ++i) {
        // A name followed by a dot is a qualifier and is passed over, so dbo.a, b yields a and b.
        if (t[i].is_name() && !(i + 1 < last && t[i + 1].is_symbol("."))) names.push_back(t[i].text);
        else if (!t[i].is_symbol(",") && !t[i].is_symbol(".") && !t[i].is_name()) return fail(sink, syntax_error(t[i].text), ctx);
    }
    if (names.empty()) return fail(sink, syntax_error(t[last - 1].text), ctx);
    for (const auto& name : names) {
        if (!catalogue->find(name)) {
            fail(sink, make_error(3701, 11, 5, "Cannot drop the table '" + name + "', because it does not exist or you do not have permission."), ctx);
            continue;
        }
        exec("SAVEPOINT rowfeed_drop");
        std::string error;
        const bool temporary = name[0] == '#';
        // The temp prefix keeps the drop from reaching a permanent table. For a permanent one the
        // catalogue entry is removed only after SQLite has dropped it, and a failure of either
        // undoes both.
        const bool dropped = temporary ? exec("DROP TABLE temp." + quote_identifier(name))
                                       : exec("DROP TABLE " + quote_identifier(name)) && catalogue->remove(name, error);
        if (temporary) catalogue->remove_temporary(name);
        if (!dropped) {
            Translation translation;
            Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
            exec("ROLLBACK TO rowfeed_drop");
            exec("RELEASE rowfeed_drop");
            catalogue->forget();
            fail(sink, m, ctx);
            continue;
        }
        exec("RELEASE rowfeed_drop");
        catalogue->forget();
        done(sink, ctx);
    }
}

void Session::Impl::add_columns(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    TableDefinition def = translate_add_columns(t, first, last, *catalogue, options);
    if (def.error) return fail(sink, *def.error, ctx);
    const TableInfo* table = catalogue->find(def.table.name);
    if (!table) return fail(sink, invalid_object(def.table.name), ctx);
    // A copy, because the catalogue is told to forget before the last use below, and the pointer
    // need not survive that.
    const TableInfo existing = *table;
    exec("SAVEPOINT rowfeed_alter");
    std::string error;
    bool ok = true;
    // Nothing runs after the first failure, which also keeps that failure as the connection's last
    // error for the mapping.
    for (const auto& sql : def.statements) ok = ok && exec(sql);
    Message m;
    if (!ok) {
        Translation translation;
        m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
    }
    const bool temporary = existing.name[0] == '#';
    if (ok && !temporary && !catalogue->add_columns(existing, def.table.columns, error)) {
        ok = false;
        // Here the catalogue refused rather than SQLite, so the message uses the text it returned.
        m = make_error(50000, 16, 1, error);
    }
    if (!ok) {
        exec("ROLLBACK TO rowfeed_alter");
        exec("RELEASE rowfeed_alter");
        catalogue->forget();
        return fail(sink, m, ctx);
    }
    exec("RELEASE rowfeed_alter");
    catalogue->forget();
    if (temporary) {
        // A temporary table's entry is rebuilt from the old columns with the new ones at the end,
        // and only once the change has been released.
        TableInfo grown = existing;
        for (const auto& c : def.table.columns) grown.columns.push_back(c);
        catalogue->add_temporary(std::move(grown));
    }
    done(sink, ctx);
}

// Finds the INTO of this SELECT itself, or returns last when it has none. Anything in parentheses
// belongs to a subquery and is skipped, and a FROM at depth 0 ends the search, as INTO must come
// before it. For SELECT a INTO #t FROM x, counted from 0, the answer is 2.
std::size_t Session::Impl::select_into_position(const std::vector<Token>& t, std::size_t first, std::size_t last) const {
    int depth = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        if (t[i].is_symbol("(")) ++depth;
        else if (t[i].is_symbol(")")) --depth;
        else if (depth == 0 && t[i].is_word("from")) return last;
        else if (depth == 0 && t[i].is_word("into")) return i;
    }
    return last;
}

// SELECT ... INTO table: a new table with the columns the select describes, filled by it.
void Session::Impl::select_into_table(const std::vector<Token>& t, std::size_t first, std::size_t into, std::size_t last,
                                      ResultSink& sink, const Context& ctx) {
    if (into + 1 >= last || !t[into + 1].is_name()) return fail(sink, syntax_error("INTO"), ctx);
    const std::string name = t[into + 1].text;
    if (catalogue->find(name))
        return fail(sink, make_error(2714, 16, 6, "There is already an object named '" + name + "' in the database."), ctx);
    // The select is rebuilt without INTO and the name: SELECT a INTO #t FROM x becomes SELECT a
    // FROM x.
    std::vector<Token> select(t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(into));
    select.insert(select.end(), t.begin() + static_cast<std::ptrdiff_t>(into + 2), t.begin() + static_cast<std::ptrdiff_t>(last));
    std::map<std::string, ColumnInfo> variables;
    TranslateOptions opts = options;
    for (const auto& b : *ctx.bindings) variables[b.name] = b.type;
    opts.variables = &variables;
    Translation translation = translate_statement(select, 0, select.size(), *catalogue, opts);
    if (translation.error) return fail(sink, *translation.error, ctx);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), translation.sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
    Statement stmt(raw);
    if (!bind(stmt.get(), ctx, sink)) return;
    // One step is enough to describe the columns from a real row. The statement is then finalized
    // before the schema changes, and the whole select runs afresh in the INSERT below.
    const int first_step = sqlite3_step(stmt.get());
    RowReader reader;
    reader.describe(stmt.get(), sqlite3_column_count(stmt.get()), translation, *catalogue, first_step == SQLITE_ROW);
    stmt.reset();
    TableInfo table;
    table.name = name;
    std::string sql = std::string(name[0] == '#' ? "CREATE TEMP TABLE " : "CREATE TABLE ") + quote_identifier(name) + " (";
    for (ColumnInfo column : reader.columns()) {
        // Checked before the savepoint is opened, so there is nothing to undo.
        if (column.name.empty())
            return fail(sink, make_error(1038, 15, 5, "An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name."), ctx);
        column.identity = false;
        column.table = name;
        // Each column gets its declared type, the RF_CI collation if it holds characters, and NOT
        // NULL where the select can't give null, for example VARCHAR(20) COLLATE RF_CI NOT NULL.
        sql += (table.columns.empty() ? "" : ", ") + quote_identifier(column.name) + " " + declared_type(column) +
               (is_character(column.type) ? " COLLATE RF_CI" : "") + (column.nullable ? "" : " NOT NULL");
        table.columns.push_back(std::move(column));
    }
    sql += ")";
    exec("SAVEPOINT rowfeed_select_into");
    std::string error;
    const bool created = exec(sql) && (name[0] == '#' || catalogue->add(table, {}, error));
    bool filled = false;
    if (created) {
        // The translated select keeps its parameter names, so the same bindings fill this
        // statement too.
        const std::string insert = "INSERT INTO " + quote_identifier(name) + " " + translation.sql;
        sqlite3_stmt* fill = nullptr;
        if (sqlite3_prepare_v2(db.get(), insert.c_str(), -1, &fill, nullptr) == SQLITE_OK) {
            Statement filling(fill);
            filled = bind(filling.get(), ctx, sink) && sqlite3_step(filling.get()) == SQLITE_DONE;
        }
    }
    // Failure to create, to catalogue or to fill all end here, and the rollback removes the table
    // along with any rows it had received.
    if (!filled) {
        Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
        exec("ROLLBACK TO rowfeed_select_into");
        exec("RELEASE rowfeed_select_into");
        catalogue->forget();
        return fail(sink, m, ctx);
    }
    // Read straight after the fill, before other statements on the connection can change the
    // count.
    const auto count = static_cast<std::uint64_t>(sqlite3_changes64(db.get()));
    exec("RELEASE rowfeed_select_into");
    catalogue->forget();
    if (name[0] == '#') catalogue->add_temporary(std::move(table));
    done(sink, ctx, true, count);
}

}  // namespace rowfeed::server

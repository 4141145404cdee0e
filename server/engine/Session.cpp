// A session of the local server: its databases, batches, transactions, SET options and
// WAITFOR, and the public face of the engine.
#include "server/engine/SessionImpl.h"

#include "server/engine/BatchSyntax.h"
#include "server/engine/ServerNames.h"


#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

namespace rowfeed::server {

namespace {

// Drops whatever it is sent and never asks to cancel, for work the client should not hear about.
class NullSink final : public ResultSink {
public:
    void begin_result(const std::vector<ColumnInfo>&) override {}
    void row(const std::vector<Value>&) override {}
    void end_statement(const StatementEnd&) override {}
    void message(const Message&) override {}
    void database_changed(const std::string&, const std::string&) override {}
    void return_status(std::int32_t) override {}
    bool cancel_requested() override { return false; }
};

}  // namespace

// Text and blobs both become plain bytes; a NULL leaves the value as constructed.
Value value_of_sqlite(sqlite3_value* v) {
    Value out;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: out.kind = Value::Kind::Integer; out.integer = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: out.kind = Value::Kind::Float; out.real = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        out.kind = Value::Kind::Bytes;
        out.bytes.assign(static_cast<const char*>(sqlite3_value_blob(v)) ? static_cast<const char*>(sqlite3_value_blob(v)) : "",
                         static_cast<std::size_t>(sqlite3_value_bytes(v)));
        break;
    default: break;
    }
    return out;
}


// Folds the sixteen bytes from the most significant down, then divides by 10^scale. Bytes 0x39,
// 0x30 at scale 2 make 48 * 256 + 57 = 12345, so 123.45. The result is rounded to what a double
// holds.
double decimal_to_double(const DecimalValue& d, int scale) {
    long double m = 0;
    for (std::size_t i = 16; i-- > 0;) m = m * 256 + d.magnitude[i];
    const long double value = m / std::pow(10.0L, scale);
    return static_cast<double>(d.negative ? -value : value);
}


// Picks the form that keeps the amount's digits. More than 15 significant digits, the most a
// double is sure to hold, stay text; otherwise 12.00 becomes the integer 12 and 12.50 the float
// 12.5.
Value amount_value(const DecimalValue& d, int scale) {
    const std::string text = decimal_to_text(d, scale);
    Value out;
    if (significant_digits(text) > 15) {
        out.kind = Value::Kind::Bytes;
        out.bytes = text;
        return out;
    }
    const double value = decimal_to_double(d, scale);
    if (value == std::trunc(value)) {
        out.kind = Value::Kind::Integer;
        out.integer = static_cast<std::int64_t>(value);
    } else {
        out.kind = Value::Kind::Float;
        out.real = value;
    }
    return out;
}


// The lease is taken before the file is opened, and failing to get one is reported as a missing
// database. The caller should keep `out` and `taken` only when no error comes back.
std::optional<Message> Session::Impl::open(const std::string& name, Database& out, DatabaseLease& taken) {
    const std::filesystem::path path = directory.file_of(name);
    // The && keeps creation to master: opening another name that does not exist makes no file.
    const bool created = iequals(name, "master") && create_private_file(path);
    if (!directory.exists(name)) return database_missing(name);
    taken = DatabaseLease::take(path);
    if (!taken) return database_missing(name);
    std::optional<Message> error = open_file(path, name, out);
    // A master made by this call is removed again if it cannot be set up; one that was there
    // before is kept.
    if (error && created) remove_database_files(path);
    return error;
}

// Sets the connection up in a local and moves it to `out` as the last step, so an error leaves
// `out` as it was.
std::optional<Message> Session::Impl::open_file(const std::filesystem::path& path, const std::string& name, Database& out) {
    sqlite3* raw = nullptr;
    // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use it at the
    // same time.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Takes the handle before rc is looked at: SQLite usually gives one even when opening fails,
    // and it still needs an owner.
    Database db(raw);
    if (rc != SQLITE_OK)
        return make_error(4060, 11, 1, "Cannot open database \"" + name + "\" requested by the login. The login failed.");
    install_lock_wait(db.get());
    // A client's SQL must not reach files beside its database: no ATTACH, no extensions,
    // and no writes to the schema table itself.
    sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // WAL mode is kept in the file, but synchronous and foreign_keys belong to the connection, so
    // they are set at each open.
    sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    register_functions(db.get(), values.get());
    register_database_functions(db.get());
    register_metadata_functions(db.get());
    restrict_to_translation(db.get());
    std::string error;
    if (!Catalogue::install(db.get(), error)) {
        // A full disk is told apart first, so that the client gets that error and not the general
        // 4060.
        if (out_of_space(db.get())) return disk_full(Translation{}, name);
        return make_error(4060, 11, 1, "Cannot open database \"" + name + "\": " + error);
    }
    out = std::move(db);
    return std::nullopt;
}

// Opens into locals first, so a failure leaves the session on its present database, lease and
// catalogue. On success the sink gets database_changed before message 5701.
bool Session::Impl::use(const std::string& name, ResultSink& sink, bool at_login) {
    Database next;
    DatabaseLease next_lease;
    if (auto error = open(name, next, next_lease)) {
        // A database that is missing at login is reported as a failed login, 4060; a later USE
        // keeps 911.
        if (at_login && error->number == 911)
            error = make_error(4060, 11, 1, "Cannot open database \"" + name + "\" requested by the login. The login failed.");
        sink.message(*error);
        return false;
    }
    // The old connection is replaced while its lease is still held. The catalogue was built on the
    // old handle, so it has to be rebuilt before its next use.
    db = std::move(next);
    lease = std::move(next_lease);
    catalogue = std::make_unique<Catalogue>(db.get());
    const std::string from = database;
    database = name;
    registration.set_database(name);
    sink.database_changed(from, name);
    sink.message(make_error(5701, 0, 2, "Changed database context to '" + name + "'."));
    return true;
}

// Opens the session's database on demand, or master if none was chosen. The quiet sink hides the
// change of context and the error from use(); the client sees a single 4060 if it fails.
bool Session::Impl::ensure_open(ResultSink& sink) {
    if (db) return true;
    NullSink quiet;
    if (use(database.empty() ? "master" : database, quiet, false)) return true;
    sink.message(make_error(4060, 11, 1, "Cannot open database \"" + database + "\"."));
    return false;
}

void Session::Impl::report(ResultSink& sink, Message m, const Context& ctx) {
    m.line = ctx.line + ctx.line_offset;
    m.procedure = ctx.procedure;
    // Severity 10 and below is information: it is sent on but leaves the error number and the
    // error count alone.
    if (m.severity > 10) {
        values->error = m.number;
        ++errors_reported;
    }
    sink.message(m);
}

// The list is cleared once sent, so a warning does not come back with the next statement.
void Session::Impl::send_arithmetic_warnings(ResultSink& sink, const Context& ctx) {
    for (Message& warning : values->arithmetic_warnings) report(sink, std::move(warning), ctx);
    values->arithmetic_warnings.clear();
}

// Ends a failed statement: waiting warnings first, then the error, then an end marked as an error
// without a count. Callers return straight after it, since a further done() would end the
// statement twice.
void Session::Impl::fail(ResultSink& sink, Message m, const Context& ctx) {
    send_arithmetic_warnings(sink, ctx);
    report(sink, std::move(m), ctx);
    sink.end_statement(StatementEnd{false, 0, true, ctx.in_procedure});
}

// Ends a statement that succeeded. The error number is reset before the warnings go out, so a
// warning above severity 10 leaves its own number behind. NOCOUNT hides the count from the client
// only; rowcount is still set, and a statement without a count leaves it unchanged.
void Session::Impl::done(ResultSink& sink, const Context& ctx, bool has_count, std::uint64_t count) {
    values->error = 0;
    if (has_count) values->rowcount = static_cast<std::int64_t>(count);
    send_arithmetic_warnings(sink, ctx);
    sink.end_statement(StatementEnd{has_count && !options.nocount, count, false, ctx.in_procedure});
}

// Nesting and syntax are checked over the whole batch before anything runs, so an error in the
// last statement also keeps the first from running. ctx is a copy, so the changes made to it here
// do not reach the caller.
void Session::Impl::run_batch(std::string_view sql, ResultSink& sink, Context ctx) {
    std::vector<Token> tokens;
    TokenizeError error;
    if (!tokenize(sql, tokens, error)) {
        ctx.line = error.line;
        // A leading quote in `near` marks a string that was never closed; it is taken off because
        // the message supplies its own.
        if (!error.near.empty() && error.near[0] == '\'')
            fail(sink, make_error(105, 15, 1, "Unclosed quotation mark after the character string '" + error.near.substr(1) + "'."), ctx);
        else
            fail(sink, syntax_error(error.near), ctx);
        return;
    }
    if (!ensure_open(sink)) return;
    resolve_server_names(tokens);
    catalogue->refresh_if_changed();
    // ctx now points into this call's tokens and text, so no copy of it may outlive the call.
    ctx.tokens = &tokens;
    ctx.source = sql;
    const std::vector<StatementRange> statements = split_statements(tokens);
    if (nested_too_deeply(tokens, statements)) return fail(sink, nested_too_deeply_error(), ctx);
    if (auto error = batch_syntax_error(tokens, statements)) {
        ctx.line = error->line;
        return fail(sink, *error, ctx);
    }
    std::vector<Binding> batch_variables;
    // A caller that passes bindings shares its variables with the batch; otherwise they last for
    // this batch only.
    if (!ctx.bindings) ctx.bindings = &batch_variables;
    // These two belong to the session, not to the batch. They are cleared before the run and again
    // after it, so that an exit requested here does not stop whatever runs next.
    returning = false;
    loop_exit = LoopExit::None;
    run_units(tokens, statements, 0, statements.size(), sink, ctx);
    returning = false;
    loop_exit = LoopExit::None;
}

// Under SET FMTONLY ON only SET and DECLARE run, and a SELECT that neither assigns nor makes
// a table is described without being run; anything else is passed over.
bool Session::Impl::passed_over_for_format(const std::vector<Token>& t, std::size_t first, std::size_t last) const {
    if (!options.fmtonly) return false;
    const Token& w = t[first];
    if (w.is_word("set") || w.is_word("declare")) return false;
    if (!w.is_word("select")) return true;
    const bool assigns = first + 2 < last && t[first + 1].kind == TokenKind::Variable && t[first + 2].is_symbol("=");
    return assigns || select_into_position(t, first, last) < last;
}

// Sends the statement in tokens [first, last) to its handler by its leading words. The first match
// wins, so the order counts: special forms of SELECT, CREATE and DROP have to stand before the
// general translation at the end. The range must not be empty, as t[first] is read at once.
void Session::Impl::run_statement(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    const Token& w = t[first];
    auto word = [&](std::size_t i, std::string_view s) { return first + i < last && t[first + i].is_word(s); };
    if (passed_over_for_format(t, first, last)) return done(sink, ctx);
    if (w.is_word("begin") && (word(1, "tran") || word(1, "transaction") || word(1, "distributed"))) return begin_transaction(sink, ctx);
    if (w.is_word("commit")) return commit(sink, ctx);
    if (w.is_word("rollback")) return rollback(sink, ctx);
    if (w.is_word("save")) return done(sink, ctx);
    // SET @x = ... has to be caught before the next line, which would take the variable for an
    // option.
    if (w.is_word("set") && first + 1 < last && t[first + 1].kind == TokenKind::Variable) return assign(t, first, last, sink, ctx);
    if (w.is_word("set")) return set_option(t, first, last, sink, ctx);
    if (w.is_word("use")) return use_statement(t, first, last, sink, ctx);
    // Names in other databases are refused here, ahead of the handlers below; creating or altering
    // a procedure is exempt.
    if (!((w.is_word("create") || w.is_word("alter")) && (word(1, "procedure") || word(1, "proc"))))
        if (auto error = foreign_database_name(t, first, last)) return fail(sink, *error, ctx);
    prepare_server_views(t, first, last);
    if (w.is_word("waitfor")) return wait_for(t, first, last, sink, ctx);
    if (w.is_word("readtext")) return read_text(t, first, last, sink, ctx);
    if (w.is_word("exec") || w.is_word("execute")) return execute_procedure(t, first, last, sink, ctx);
    if (w.is_word("create") && (word(1, "procedure") || word(1, "proc"))) return create_procedure(t, first, last, sink, ctx);
    if (w.is_word("alter") && (word(1, "procedure") || word(1, "proc"))) return create_procedure(t, first, last, sink, ctx);
    if (w.is_word("create") && word(1, "database")) return create_database(t, first, last, sink, ctx);
    if (w.is_word("drop") && word(1, "database")) return drop_database(t, first, last, sink, ctx);
    if (w.is_word("create") && word(1, "table")) return create_table(t, first, last, sink, ctx);
    if (w.is_word("drop") && (word(1, "procedure") || word(1, "proc"))) return drop_procedure(t, first, last, sink, ctx);
    if (w.is_word("drop") && word(1, "table")) return drop_table(t, first, last, sink, ctx);
    // ADD is the fourth token in ALTER TABLE t ADD and the sixth in ALTER TABLE dbo.t ADD.
    if (w.is_word("alter") && word(1, "table") && last - first > 3 &&
        (t[first + 3].is_word("add") || (t[first + 3].is_symbol(".") && last - first > 5 && t[first + 5].is_word("add"))))
        return add_columns(t, first, last, sink, ctx);
    if (w.is_word("truncate") && word(1, "table")) {
        if (last - first < 3) return fail(sink, syntax_error(w.text), ctx);
        // SQLite has no TRUNCATE, so TRUNCATE TABLE t runs as DELETE FROM t. The edit is made on a
        // copy because t is the batch's shared token list.
        std::vector<Token> rewritten(t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last));
        rewritten[0].text = "DELETE";
        rewritten[1].text = "FROM";
        return run_translated(rewritten, 0, rewritten.size(), sink, ctx, false);
    }
    if (w.is_word("print")) return print(t, first, last, sink, ctx);
    if (w.is_word("raiserror")) return raise_error(t, first, last, sink, ctx);
    if (w.is_word("declare")) return declare(t, first, last, sink, ctx);
    if (w.is_word("select")) {
        // A position of `last` means there is no INTO.
        const std::size_t into = select_into_position(t, first, last);
        if (into < last) return select_into_table(t, first, into, last, sink, ctx);
    }
    if (w.is_word("select") && first + 2 < last && t[first + 1].kind == TokenKind::Variable && t[first + 2].is_symbol("="))
        return select_into_variables(t, first, last, sink, ctx);
    if (const std::size_t at = sqlite_only_syntax(t, first, last); at < last) return fail(sink, syntax_error(t[at].text), ctx);
    if (w.is_word("create") && word(1, "view")) return create_view(t, first, last, sink, ctx);
    if (w.is_word("drop") && word(1, "view")) return drop_view(t, first, last, sink, ctx);
    if (w.is_word("create") || w.is_word("drop")) {
        std::vector<Token> rewritten;
        for (std::size_t i = first; i < last; ++i) {
            // SQLite's CREATE INDEX does not know these words.
            if (t[i].is_word("clustered") || t[i].is_word("nonclustered")) continue;
            rewritten.push_back(t[i]);
        }
        // DROP INDEX t.ix names the table, which SQLite's form does not: erasing tokens 2 and 3
        // leaves DROP INDEX ix.
        if (w.is_word("drop") && rewritten.size() >= 5 && rewritten[1].is_word("index") && rewritten[3].is_symbol("."))
            rewritten.erase(rewritten.begin() + 2, rewritten.begin() + 4);
        return run_translated(rewritten, 0, rewritten.size(), sink, ctx, false);
    }
    run_translated(t, first, last, sink, ctx, true);
}

// SQLite does not nest transactions, so only the outermost BEGIN reaches it and inner ones just
// raise the count. IMMEDIATE takes the write lock now, so a conflict shows here and not at the
// first write. On failure the count stays 0.
void Session::Impl::begin_transaction(ResultSink& sink, const Context& ctx) {
    if (values->trancount == 0) {
        if (sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(sink, transaction_error(ctx), ctx);
    }
    ++values->trancount;
    done(sink, ctx);
}

// An inner COMMIT only lowers the count, say from 2 to 1; the one that finds it at 1 commits in
// SQLite. If SQLite is back in autocommit, the transaction is already gone, so the count is set to
// 0 and 3902 reported.
void Session::Impl::commit(ResultSink& sink, const Context& ctx) {
    if (values->trancount == 0 || sqlite3_get_autocommit(db.get())) {
        values->trancount = 0;
        return fail(sink, make_error(3902, 16, 1, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."), ctx);
    }
    if (values->trancount == 1 && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The transaction may have ended with the failure (SQLite rolls back on some) or
        // still be open for the client to roll back; the count says which.
        Message m = transaction_error(ctx);
        sync_transaction_state();
        return fail(sink, m, ctx);
    }
    if (values->trancount == 1)
        if (auto error = end_left_transactions("COMMIT", ctx)) {
            // SQLite's own COMMIT has gone through by now, so the count falls to 0 although the
            // statement is reported as failed.
            values->trancount = 0;
            return fail(sink, *error, ctx);
        }
    --values->trancount;
    done(sink, ctx);
}

// Ends all levels at once: with a count of 3, one ROLLBACK brings it to 0.
void Session::Impl::rollback(ResultSink& sink, const Context& ctx) {
    if (values->trancount == 0 || sqlite3_get_autocommit(db.get())) {
        values->trancount = 0;
        return fail(sink, make_error(3903, 16, 1, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."), ctx);
    }
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    end_left_transactions("ROLLBACK", ctx);
    values->trancount = 0;
    // The rollback may have undone changes to the schema, so what the catalogue remembers may no
    // longer hold.
    catalogue->forget();
    done(sink, ctx);
}

// Builds the message from the connection's latest error, so it has to be called before other work
// on the connection replaces that error.
Message Session::Impl::transaction_error(const Context& ctx) {
    return map_sqlite_error(db.get(), Translation{}, *catalogue, database, error_context(ctx));
}

// SQLite ends a transaction by itself on some errors. Autocommit being on while the count is above
// 0 shows this, and the count then drops to 0; a transaction still open keeps its count.
void Session::Impl::sync_transaction_state() {
    if (values->trancount > 0 && sqlite3_get_autocommit(db.get())) {
        values->trancount = 0;
        end_left_transactions("ROLLBACK", Context{});
    }
}

void Session::Impl::set_option(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    if (last - first < 2) return fail(sink, syntax_error("SET"), ctx);
    const Token& value = t[last - 1];
    const bool on = value.is_word("on");
    const std::string option = to_lower(t[first + 1].text);
    // The last token is the value and those between it and SET are taken as names, so SET
    // ANSI_NULLS, QUOTED_IDENTIFIER ON switches both.
    for (std::size_t i = first + 1; i < last - 1; ++i) {
        const std::string name = to_lower(t[i].text);
        options.set(name, on);
    }
    if (option == "lock_timeout") return set_lock_timeout(t, first, last, sink, ctx);
    if (option == "textsize") {
        std::int64_t n = 0;
        if (value.kind != TokenKind::Number || !parse_whole_number(value.text, n)) return fail(sink, syntax_error(value.text), ctx);
        // Zero or less lifts the limit, held as -1 here and as 2147483647 in values.
        textsize = n <= 0 ? -1 : n;
        values->textsize = n <= 0 ? 2147483647 : n;
    } else if (option == "identity_insert" && last - first == 4) {
        // Holds one table at a time: ON replaces an earlier name, and OFF clears it whichever
        // table is named.
        options.identity_insert = on ? t[first + 2].text : std::string();
    }
    done(sink, ctx);
}

void Session::Impl::wait_for(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    if (last - first != 3 || !t[first + 1].is_word("delay") || t[first + 2].kind != TokenKind::String)
        return fail(sink, syntax_error(last - first > 1 ? t[first + 1].text : t[first].text), ctx);
    const auto delay = parse_datetime(t[first + 2].text);
    // Only a time of day is accepted, so a result on any day but day zero is refused.
    if (!delay || delay->days != 0)
        return fail(sink, make_error(148, 15, 1, "Incorrect time syntax in time string '" + t[first + 2].text + "' used with WAITFOR."), ctx);
    using clock = std::chrono::steady_clock;
    // A tick is 1/300 of a second: two seconds are 600 ticks, and 600 * 10 / 3 gives 2000 ms. The
    // steady clock keeps the wait right if the system time is changed.
    const auto until = clock::now() + std::chrono::milliseconds(static_cast<std::int64_t>(delay->ticks) * 10 / 3);
    while (clock::now() < until) {
        // Asked between sleeps of at most 10 ms, so a cancel is noticed soon. It returns without
        // done(), leaving `cancelled` to tell the callers.
        if (sink.cancel_requested()) {
            cancelled = true;
            return;
        }
        std::this_thread::sleep_for(std::min<clock::duration>(std::chrono::milliseconds(10), until - clock::now()));
    }
    done(sink, ctx);
}

// No database is opened here; use_database or the first batch does that. The directory copies
// data_dir before it is moved from, and values may point at the options because both belong to the
// same Impl.
Session::Session(std::filesystem::path data_dir, std::string login) : impl_(std::make_unique<Impl>()) {
    impl_->directory = DatabaseDirectory(data_dir);
    impl_->data_dir = std::move(data_dir);
    impl_->login = std::move(login);
    impl_->values->spid = impl_->registration.spid();
    impl_->registration.set_login(impl_->login);
    impl_->values->options = &impl_->options;
}

Session::~Session() = default;

// Runs use() as a login, so a missing database comes back as 4060. A failed call leaves
// login_database unset for the next one.
bool Session::use_database(const std::string& name, ResultSink& sink) {
    const bool used = impl_->use(name, sink, true);
    if (used && impl_->login_database.empty())
        impl_->login_database = name;  // the first is the login's
    return used;
}

const std::string& Session::database() const { return impl_->database; }

void Session::set_client(std::string host, std::string application) {
    // The registration gets the strings first, as the moves below empty them.
    impl_->registration.set_client(host, application);
    impl_->client_host = std::move(host);
    impl_->client_app = std::move(application);
}

int Session::transaction_count() const { return impl_->values->trancount; }

void Session::use_odbc_defaults() {
    impl_->odbc_login = true;
    impl_->options.use_odbc_defaults();
}

void Session::execute_batch(std::string_view sql, ResultSink& sink) {
    // Clears a cancel left by an earlier batch.
    impl_->cancelled = false;
    // The sink belongs to the caller, so the pointer is set for the length of this call and
    // cleared after it.
    impl_->lock_wait.sink = &sink;
    impl_->values->scope_identity.reset();         // each batch a client sends is a scope of its own
    impl_->run_batch(sql, sink, Impl::Context{});
    impl_->lock_wait.sink = nullptr;
}

// Lends the sink to the lock wait for the length of the call, as execute_batch does.
void Session::execute_rpc(RpcRequest request, ResultSink& sink) {
    impl_->lock_wait.sink = &sink;
    impl_->execute_rpc(std::move(request), sink);
    impl_->lock_wait.sink = nullptr;
}

}  // namespace rowfeed::server

#include "server/engine/Session.h"

#include "server/engine/Batch.h"
#include "server/engine/Catalogue.h"
#include "server/engine/Errors.h"
#include "server/engine/Functions.h"
#include "server/engine/RowReader.h"
#include "server/engine/SqlErrors.h"
#include "server/engine/SqlTypes.h"
#include "server/engine/Tokenizer.h"
#include "server/engine/Translator.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

namespace rowfeed::server {

namespace {

constexpr int busy_timeout_ms = 5000;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A database name is a plain name: it becomes a file name in the data directory and must
// never reach outside it.
bool is_plain_name(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_')) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '$')) return false;
    return true;
}

struct Procedure {
    std::string name;
    std::vector<std::pair<std::string, ColumnInfo>> params;     // lower-case name with '@'
    std::vector<std::optional<std::string>> defaults;           // default value as SQL, if any
    std::string body;
};

// A value bound to an @name of a statement.
struct Binding {
    std::string name;                   // lower-case, with '@'
    ColumnInfo type;
    Value value;
};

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

double decimal_to_double(const DecimalValue& d, int scale) {
    long double m = 0;
    for (std::size_t i = 16; i-- > 0;) m = m * 256 + d.magnitude[i];
    const long double value = m / std::pow(10.0L, scale);
    return static_cast<double>(d.negative ? -value : value);
}

// An exact amount as the value to bind: a whole number, a double when that holds every
// digit, else its decimal text (which a money or numeric column keeps as it is).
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

struct Session::Impl {
    std::filesystem::path data_dir;
    std::string login;
    std::string database;
    Database db;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<SessionValues> values = std::make_unique<SessionValues>();
    TranslateOptions options;
    bool nocount = false;
    std::int64_t textsize = -1;
    std::map<std::string, Procedure> procedures;     // by lower-case name
    std::vector<Value> row;                           // reused for every row
    bool cancelled = false;
    bool returning = false;                           // RETURN ends the batch or procedure
    enum class LoopExit { None, Break, Continue };
    LoopExit loop_exit = LoopExit::None;              // BREAK or CONTINUE seen in a WHILE body
    std::int32_t return_status = 0;                   // RETURN n of the running procedure

    // The statement being run, for messages.
    struct Context {
        const std::vector<Token>* tokens = nullptr;
        std::string_view source;
        std::vector<Binding>* bindings = nullptr;      // the batch's or procedure's variables
        bool in_procedure = false;
        std::string procedure;
        int line = 1;
    };

    // --- databases -------------------------------------------------------------------------

    std::optional<Message> open(const std::string& name, Database& out) {
        const std::filesystem::path path = data_dir / (to_lower(name) + ".db");
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        Database db(raw);
        if (rc != SQLITE_OK)
            return make_error(4060, 11, 1, "Cannot open database \"" + name + "\" requested by the login. The login failed.");
        sqlite3_busy_timeout(db.get(), busy_timeout_ms);
        // A client's SQL must not reach files beside its database: no ATTACH, no extensions,
        // and no writes to the schema table itself.
        sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
        register_functions(db.get(), values.get());
        std::string error;
        if (!Catalogue::install(db.get(), error))
            return make_error(4060, 11, 1, "Cannot open database \"" + name + "\": " + error);
        out = std::move(db);
        return std::nullopt;
    }

    bool use(const std::string& name, ResultSink& sink) {
        if (!is_plain_name(name)) {
            sink.message(make_error(911, 16, 1, "Database '" + name + "' does not exist. Make sure that the name is entered correctly."));
            return false;
        }
        Database next;
        if (auto error = open(name, next)) {
            sink.message(*error);
            return false;
        }
        if (values->trancount > 0) values->trancount = 0;      // closing the old connection rolls back
        db = std::move(next);
        catalogue = std::make_unique<Catalogue>(db.get());
        const std::string from = database;
        database = name;
        sink.database_changed(from, name);
        sink.message(make_error(5701, 0, 2, "Changed database context to '" + name + "'."));
        return true;
    }

    bool ensure_open(ResultSink& sink) {
        if (db) return true;
        NullSink quiet;
        if (use(database.empty() ? "master" : database, quiet)) return true;
        sink.message(make_error(4060, 11, 1, "Cannot open database \"" + database + "\"."));
        return false;
    }

    // --- reporting -------------------------------------------------------------------------

    void report(ResultSink& sink, Message m, const Context& ctx) {
        m.line = ctx.line;
        m.procedure = ctx.procedure;
        if (m.severity > 10) values->error = m.number;
        sink.message(m);
    }

    void fail(ResultSink& sink, Message m, const Context& ctx) {
        report(sink, std::move(m), ctx);
        sink.end_statement(StatementEnd{false, 0, true, ctx.in_procedure});
    }

    void done(ResultSink& sink, const Context& ctx, bool has_count = false, std::uint64_t count = 0) {
        values->error = 0;
        if (has_count) values->rowcount = static_cast<std::int64_t>(count);
        sink.end_statement(StatementEnd{has_count && !nocount, count, false, ctx.in_procedure});
    }

    // --- batches ---------------------------------------------------------------------------

    void run_batch(std::string_view sql, ResultSink& sink, Context ctx) {
        std::vector<Token> tokens;
        TokenizeError error;
        if (!tokenize(sql, tokens, error)) {
            ctx.line = error.line;
            if (!error.near.empty() && error.near[0] == '\'')
                fail(sink, make_error(105, 15, 1, "Unclosed quotation mark after the character string '" + error.near.substr(1) + "'."), ctx);
            else
                fail(sink, syntax_error(error.near), ctx);
            return;
        }
        if (!ensure_open(sink)) return;
        catalogue->refresh_if_changed();
        ctx.tokens = &tokens;
        ctx.source = sql;
        const std::vector<StatementRange> statements = split_statements(tokens);
        std::vector<Binding> batch_variables;
        if (!ctx.bindings) ctx.bindings = &batch_variables;
        returning = false;
        loop_exit = LoopExit::None;
        run_units(tokens, statements, 0, statements.size(), sink, ctx);
        returning = false;
        loop_exit = LoopExit::None;
    }

    // --- control flow: IF ... ELSE, BEGIN ... END, RETURN ------------------------------------

    bool starts(const std::vector<Token>& t, const StatementRange& r, std::string_view word) const {
        return t[r.first].is_word(word);
    }

    bool is_block(const std::vector<Token>& t, const StatementRange& r) const {
        return r.second - r.first == 1 && t[r.first].is_word("begin");
    }

    // One past the last statement of the unit starting at k: a statement, a block, or an IF
    // with its statement and ELSE part.
    std::size_t unit_end(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k) const {
        if (k >= s.size()) return k;
        if (is_block(t, s[k])) {
            int depth = 0;
            for (std::size_t j = k; j < s.size(); ++j) {
                if (is_block(t, s[j])) ++depth;
                else if (s[j].second - s[j].first == 1 && t[s[j].first].is_word("end") && --depth == 0) return j + 1;
            }
            return s.size();
        }
        if (starts(t, s[k], "while")) return unit_end(t, s, k + 1);
        if (starts(t, s[k], "if")) {
            std::size_t end = unit_end(t, s, k + 1);
            if (end < s.size() && starts(t, s[end], "else")) end = unit_end(t, s, end + 1);
            return end;
        }
        return k + 1;
    }

    void run_units(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t from, std::size_t to,
                   ResultSink& sink, const Context& ctx) {
        for (std::size_t k = from; k < to && !returning && loop_exit == LoopExit::None;) {
            if (sink.cancel_requested()) cancelled = true;
            if (cancelled) return;
            k = run_unit(t, s, k, sink, ctx);
        }
    }

    std::size_t run_unit(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k,
                         ResultSink& sink, const Context& ctx) {
        const auto [first, last] = s[k];
        Context statement = ctx;
        statement.line = t[first].line;
        if (is_block(t, s[k])) {
            const std::size_t end = unit_end(t, s, k);
            run_units(t, s, k + 1, end - 1, sink, ctx);
            return end;
        }
        if (starts(t, s[k], "if")) {
            const std::size_t body_end = unit_end(t, s, k + 1);
            const bool has_else = body_end < s.size() && starts(t, s[body_end], "else");
            const std::size_t end = has_else ? unit_end(t, s, body_end + 1) : body_end;
            const std::optional<bool> condition = evaluate_condition(t, first + 1, last, sink, statement);
            if (!condition) return end;
            if (*condition) run_units(t, s, k + 1, body_end, sink, ctx);
            else if (has_else) run_units(t, s, body_end + 1, end, sink, ctx);
            return end;
        }
        if (starts(t, s[k], "while")) {
            const std::size_t end = unit_end(t, s, k + 1);
            for (;;) {
                const std::optional<bool> condition = evaluate_condition(t, first + 1, last, sink, statement);
                if (!condition || !*condition || cancelled || returning) break;
                run_units(t, s, k + 1, end, sink, ctx);
                if (loop_exit == LoopExit::Break) break;
                loop_exit = LoopExit::None;
                if (sink.cancel_requested()) cancelled = true;
            }
            loop_exit = LoopExit::None;
            return end;
        }
        if (starts(t, s[k], "break") || starts(t, s[k], "continue")) {
            loop_exit = starts(t, s[k], "break") ? LoopExit::Break : LoopExit::Continue;
            return k + 1;
        }
        if (starts(t, s[k], "else") || starts(t, s[k], "end")) {
            fail(sink, syntax_error(t[first].text), statement);
            return k + 1;
        }
        if (starts(t, s[k], "return")) {
            if (last > first + 1) {
                const auto v = evaluate(t, first + 1, last, sink, statement);
                if (v && v->kind == Value::Kind::Integer) return_status = static_cast<std::int32_t>(v->integer);
            }
            returning = true;
            return k + 1;
        }
        try {
            run_statement(t, first, last, sink, statement);
        } catch (const std::exception& e) {
            // A fault in one statement must not end the session, let alone the server.
            fail(sink, make_error(50000, 16, 1, std::string("Internal error: ") + e.what()), statement);
        }
        return k + 1;
    }

    // The condition of an IF, run as SELECT CASE WHEN condition THEN 1 ELSE 0 END.
    std::optional<bool> evaluate_condition(const std::vector<Token>& t, std::size_t first, std::size_t last,
                                           ResultSink& sink, const Context& ctx) {
        if (first >= last) {
            fail(sink, syntax_error("IF"), ctx);
            return std::nullopt;
        }
        auto word = [](const char* text, TokenKind kind = TokenKind::Word) {
            Token w;
            w.kind = kind;
            w.text = text;
            return w;
        };
        std::vector<Token> expression = {word("CASE"), word("WHEN")};
        expression.insert(expression.end(), t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last));
        for (const char* w : {"THEN", "1", "ELSE", "0", "END"})
            expression.push_back(word(w, std::isdigit(static_cast<unsigned char>(w[0])) ? TokenKind::Number : TokenKind::Word));
        const auto v = evaluate(expression, 0, expression.size(), sink, ctx);
        if (!v) return std::nullopt;
        return v->kind == Value::Kind::Integer && v->integer != 0;
    }

    void run_statement(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        const Token& w = t[first];
        auto word = [&](std::size_t i, std::string_view s) { return first + i < last && t[first + i].is_word(s); };
        if (w.is_word("begin") && (word(1, "tran") || word(1, "transaction") || word(1, "distributed"))) return begin_transaction(sink, ctx);
        if (w.is_word("commit")) return commit(sink, ctx);
        if (w.is_word("rollback")) return rollback(sink, ctx);
        if (w.is_word("save")) return done(sink, ctx);
        if (w.is_word("set") && first + 1 < last && t[first + 1].kind == TokenKind::Variable) return assign(t, first, last, sink, ctx);
        if (w.is_word("set")) return set_option(t, first, last, sink, ctx);
        if (w.is_word("use")) {
            if (last - first != 2 || !t[first + 1].is_name()) return fail(sink, syntax_error(w.text), ctx);
            if (use(t[first + 1].text, sink)) return done(sink, ctx);
            return sink.end_statement(StatementEnd{false, 0, true, ctx.in_procedure});
        }
        if (w.is_word("waitfor")) return wait_for(t, first, last, sink, ctx);
        if (w.is_word("readtext")) return read_text(t, first, last, sink, ctx);
        if (w.is_word("exec") || w.is_word("execute")) return execute_procedure(t, first, last, sink, ctx);
        if (w.is_word("create") && (word(1, "procedure") || word(1, "proc"))) return create_procedure(t, first, last, sink, ctx);
        if (w.is_word("create") && word(1, "table")) return create_table(t, first, last, sink, ctx);
        if (w.is_word("drop") && (word(1, "procedure") || word(1, "proc"))) return drop_procedure(t, first, last, sink, ctx);
        if (w.is_word("drop") && word(1, "table")) return drop_table(t, first, last, sink, ctx);
        if (w.is_word("truncate") && word(1, "table")) {
            if (last - first < 3) return fail(sink, syntax_error(w.text), ctx);
            std::vector<Token> rewritten(t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last));
            rewritten[0].text = "DELETE";
            rewritten[1].text = "FROM";
            return run_translated(rewritten, 0, rewritten.size(), sink, ctx, false);
        }
        if (w.is_word("print")) return print(t, first, last, sink, ctx);
        if (w.is_word("declare")) return declare(t, first, last, sink, ctx);
        if (w.is_word("select") && first + 2 < last && t[first + 1].kind == TokenKind::Variable && t[first + 2].is_symbol("="))
            return select_into_variables(t, first, last, sink, ctx);
        // SQLite's own statements that are no T-SQL; VACUUM INTO and PRAGMA could write
        // files or change the connection.
        if (w.is_word("vacuum") || w.is_word("pragma") || w.is_word("attach") || w.is_word("detach"))
            return fail(sink, syntax_error(w.text), ctx);
        if (w.is_word("create") || w.is_word("drop")) {
            std::vector<Token> rewritten;
            for (std::size_t i = first; i < last; ++i) {
                if (t[i].is_word("clustered") || t[i].is_word("nonclustered")) continue;
                rewritten.push_back(t[i]);
            }
            if (w.is_word("drop") && rewritten.size() >= 5 && rewritten[1].is_word("index") && rewritten[3].is_symbol("."))
                rewritten.erase(rewritten.begin() + 2, rewritten.begin() + 4);
            return run_translated(rewritten, 0, rewritten.size(), sink, ctx, false);
        }
        run_translated(t, first, last, sink, ctx, true);
    }

    // --- transactions ----------------------------------------------------------------------

    void begin_transaction(ResultSink& sink, const Context& ctx) {
        if (values->trancount == 0) {
            if (sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                return fail(sink, make_error(1222, 16, 45, "Lock request time out period exceeded."), ctx);
        }
        ++values->trancount;
        done(sink, ctx);
    }

    void commit(ResultSink& sink, const Context& ctx) {
        if (values->trancount == 0 || sqlite3_get_autocommit(db.get())) {
            values->trancount = 0;
            return fail(sink, make_error(3902, 16, 1, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."), ctx);
        }
        if (values->trancount == 1 && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(sink, make_error(1222, 16, 45, "Lock request time out period exceeded."), ctx);
        --values->trancount;
        done(sink, ctx);
    }

    void rollback(ResultSink& sink, const Context& ctx) {
        if (values->trancount == 0 || sqlite3_get_autocommit(db.get())) {
            values->trancount = 0;
            return fail(sink, make_error(3903, 16, 1, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."), ctx);
        }
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        values->trancount = 0;
        catalogue->forget();
        done(sink, ctx);
    }

    // A failed statement may have ended the whole SQLite transaction (a full disk, a lost
    // lock); the count then follows.
    void sync_transaction_state() {
        if (values->trancount > 0 && sqlite3_get_autocommit(db.get())) values->trancount = 0;
    }

    // --- SET -------------------------------------------------------------------------------

    void set_option(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        if (last - first < 2) return fail(sink, syntax_error("SET"), ctx);
        const Token& value = t[last - 1];
        const bool on = value.is_word("on");
        const std::string option = to_lower(t[first + 1].text);
        for (std::size_t i = first + 1; i < last - 1; ++i) {
            const std::string name = to_lower(t[i].text);
            if (name == "nocount") nocount = on;
            else if (name == "ansi_nulls") options.ansi_nulls = on;
            else if (name == "quoted_identifier") options.quoted_identifier = on;
            else if (name == "ansi_null_dflt_on") options.ansi_null_default = on;
            else if (name == "ansi_null_dflt_off") options.ansi_null_default = !on;
            else if (name == "ansi_defaults" && on) options.ansi_nulls = options.quoted_identifier = options.ansi_null_default = true;
        }
        if (option == "textsize") {
            std::int64_t n = 0;
            if (value.kind != TokenKind::Number || !parse_whole_number(value.text, n)) return fail(sink, syntax_error(value.text), ctx);
            textsize = n <= 0 ? -1 : n;
            values->textsize = n <= 0 ? 2147483647 : n;
        } else if (option == "identity_insert" && last - first == 4) {
            options.identity_insert = on ? t[first + 2].text : std::string();
        }
        done(sink, ctx);
    }

    // --- variables -------------------------------------------------------------------------

    Binding* variable(const Context& ctx, const std::string& name) {
        for (auto& b : *ctx.bindings)
            if (b.name == name) return &b;
        return nullptr;
    }

    static Token token(TokenKind kind, std::string text) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        return t;
    }

    // The value of tokens [first, last) converted to the variable's type, as assignment does.
    std::optional<Value> value_for(const Binding& target, const std::vector<Token>& t, std::size_t first, std::size_t last,
                                   ResultSink& sink, const Context& ctx) {
        std::vector<Token> cast = {token(TokenKind::Word, "CAST"), token(TokenKind::Symbol, "(")};
        cast.insert(cast.end(), t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last));
        cast.push_back(token(TokenKind::Word, "AS"));
        cast.push_back(token(TokenKind::Word, declared_type(target.type)));
        cast.push_back(token(TokenKind::Symbol, ")"));
        auto v = evaluate(cast, 0, cast.size(), sink, ctx);
        if (v && is_datetime(target.type.type) && v->kind == Value::Kind::Bytes) {
            DateTimeValue dt;
            if (read_stored_datetime(v->bytes, dt)) {
                v->kind = Value::Kind::DateTime;
                v->datetime = dt;
            }
        }
        return v;
    }

    // DECLARE @a type [= value], @b type ...
    void declare(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        std::size_t i = first + 1;
        while (i < last) {
            if (t[i].kind != TokenKind::Variable || t[i].text.rfind("@@", 0) == 0) return fail(sink, syntax_error(t[i].text), ctx);
            Binding b;
            b.name = to_lower(t[i++].text);
            if (i < last && t[i].is_word("as")) ++i;
            std::string type;
            if (i < last && t[i].kind == TokenKind::Word) type = t[i++].text;
            if (i < last && t[i].is_symbol("(")) {
                while (i < last && !t[i].is_symbol(")")) type += t[i++].text;
                if (i < last) type += t[i++].text;
            }
            if (!parse_type(type, b.type))
                return fail(sink, make_error(2715, 16, 3, "Column, parameter, or variable #1: Cannot find data type " + type + "."), ctx);
            std::size_t e = i;
            int depth = 0;
            while (e < last && !(depth == 0 && t[e].is_symbol(","))) {
                if (t[e].is_symbol("(")) ++depth;
                else if (t[e].is_symbol(")")) --depth;
                ++e;
            }
            if (i < e && t[i].is_symbol("=")) {
                auto v = value_for(b, t, i + 1, e, sink, ctx);
                if (!v) return;
                b.value = *v;
            } else if (i < e) {
                return fail(sink, syntax_error(t[i].text), ctx);
            }
            if (variable(ctx, b.name))
                return fail(sink, make_error(134, 15, 1, "The variable name '" + b.name + "' has already been declared. Variable names must be unique within a query batch or stored procedure."), ctx);
            ctx.bindings->push_back(std::move(b));
            i = e < last ? e + 1 : e;
        }
        done(sink, ctx);
    }

    // SET @a = value
    void assign(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        Binding* target = variable(ctx, to_lower(t[first + 1].text));
        if (!target) return fail(sink, make_error(137, 15, 1, "Must declare the scalar variable \"" + t[first + 1].text + "\"."), ctx);
        if (first + 3 > last || !t[first + 2].is_symbol("=")) return fail(sink, syntax_error(t[first + 1].text), ctx);
        auto v = value_for(*target, t, first + 3, last, sink, ctx);
        if (!v) return;
        target->value = *v;
        done(sink, ctx);
    }

    // SELECT @a = expression, @b = expression [FROM ...]: the variables take the last row's values.
    void select_into_variables(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        std::vector<Token> select = {t[first]};
        std::vector<Binding*> targets;
        std::size_t i = first + 1;
        int depth = 0;
        while (i < last) {
            if (depth == 0 && t[i].kind == TokenKind::Variable && i + 1 < last && t[i + 1].is_symbol("=")) {
                Binding* target = variable(ctx, to_lower(t[i].text));
                if (!target) return fail(sink, make_error(137, 15, 1, "Must declare the scalar variable \"" + t[i].text + "\"."), ctx);
                targets.push_back(target);
                i += 2;
                continue;
            }
            if (t[i].is_symbol("(")) ++depth;
            else if (t[i].is_symbol(")")) --depth;
            select.push_back(t[i++]);
        }
        Translation translation = translate_statement(select, 0, select.size(), *catalogue, options);
        if (translation.error) return fail(sink, *translation.error, ctx);
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), translation.sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
        Statement stmt(raw);
        if (sqlite3_column_count(stmt.get()) != static_cast<int>(targets.size()))
            return fail(sink, make_error(141, 15, 1, "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations."), ctx);
        if (!bind(stmt.get(), ctx, sink)) return;
        std::uint64_t rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            ++rows;
            for (std::size_t k = 0; k < targets.size(); ++k) {
                Value v = value_of_sqlite(sqlite3_column_value(stmt.get(), static_cast<int>(k)));
                if (is_datetime(targets[k]->type.type) && v.kind == Value::Kind::Bytes) {
                    DateTimeValue dt;
                    if (read_stored_datetime(v.bytes, dt)) {
                        v.kind = Value::Kind::DateTime;
                        v.datetime = dt;
                    }
                }
                targets[k]->value = std::move(v);
            }
        }
        if (rc != SQLITE_DONE) return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
        done(sink, ctx, true, rows);
    }

    // --- WAITFOR ---------------------------------------------------------------------------

    void wait_for(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        if (last - first != 3 || !t[first + 1].is_word("delay") || t[first + 2].kind != TokenKind::String)
            return fail(sink, syntax_error(last - first > 1 ? t[first + 1].text : t[first].text), ctx);
        const auto delay = parse_datetime(t[first + 2].text);
        if (!delay || delay->days != 0)
            return fail(sink, make_error(148, 15, 1, "Incorrect time syntax in time string '" + t[first + 2].text + "' used with WAITFOR."), ctx);
        using clock = std::chrono::steady_clock;
        const auto until = clock::now() + std::chrono::milliseconds(static_cast<std::int64_t>(delay->ticks) * 10 / 3);
        while (clock::now() < until) {
            if (sink.cancel_requested()) {
                cancelled = true;
                return;
            }
            std::this_thread::sleep_for(std::min<clock::duration>(std::chrono::milliseconds(10), until - clock::now()));
        }
        done(sink, ctx);
    }

    // --- PRINT -----------------------------------------------------------------------------

    void print(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        std::optional<Value> v = evaluate(t, first + 1, last, sink, ctx);
        if (!v) return;
        Message m = make_error(0, 0, 1, v->kind == Value::Kind::Bytes ? v->bytes : v->kind == Value::Kind::Integer ? std::to_string(v->integer) : std::string());
        report(sink, m, ctx);
        done(sink, ctx);
    }

    // Runs SELECT <expression> and returns its value; reports the error and returns nothing
    // when it fails.
    std::optional<Value> evaluate(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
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

    ErrorContext error_context(const Context& ctx) const {
        ErrorContext e;
        if (ctx.tokens && !ctx.tokens->empty()) e.last_token = ctx.tokens->back().text;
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

    // --- statements run on SQLite ----------------------------------------------------------

    bool bind(sqlite3_stmt* stmt, const Context& ctx, ResultSink& sink) {
        const int count = sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= count; ++i) {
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

    static void bind_value(sqlite3_stmt* stmt, int i, const Binding& b) {
        const Value& v = b.value;
        switch (v.kind) {
        case Value::Kind::Null:
            sqlite3_bind_null(stmt, i);
            break;
        case Value::Kind::Integer:
            // Values arrive as amounts: an RPC's money was turned from 1/10000 units on intake.
            if (b.type.type == SqlType::Bit) {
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
            const std::string text = format_datetime(v.datetime);
            sqlite3_bind_text(stmt, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::Decimal: {
            const double d = decimal_to_double(v.decimal, b.type.scale);
            if (b.type.scale == 0 && std::fabs(d) < 9e15) sqlite3_bind_int64(stmt, i, static_cast<std::int64_t>(d));
            else sqlite3_bind_double(stmt, i, d);
            break;
        }
        }
    }

    void run_translated(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx, bool dml) {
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

    void run_sql(Translation& translation, ResultSink& sink, const Context& ctx, bool dml) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db.get(), translation.sql.c_str(), static_cast<int>(translation.sql.size()), &raw, &tail) != SQLITE_OK)
            return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
        Statement stmt(raw);
        if (!stmt) return done(sink, ctx);
        const int visible = sqlite3_column_count(stmt.get());
        if (visible > 0) {
            if (!prepare_text_rowids(translation, stmt, visible)) {
                return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
            }
            return run_query(translation, stmt.get(), visible, sink, ctx);
        }
        if (!bind(stmt.get(), ctx, sink)) return;
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) {
            Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
            sync_transaction_state();
            return fail(sink, m, ctx);
        }
        const bool is_dml = dml && (translation.kind == StatementKind::Insert || translation.kind == StatementKind::Update ||
                                    translation.kind == StatementKind::Delete);
        if (translation.kind == StatementKind::Insert && translation.target) {
            values->has_identity = translation.target->identity_column >= 0;
            values->identity = sqlite3_last_insert_rowid(db.get());
        }
        if (!dml || translation.kind == StatementKind::Other) catalogue->forget();
        done(sink, ctx, is_dml, is_dml ? static_cast<std::uint64_t>(sqlite3_changes64(db.get())) : 0);
    }

    // Text and image values carry a pointer naming their row, so the rowids of their tables
    // ride along as hidden columns after the visible ones.
    bool prepare_text_rowids(Translation& translation, Statement& stmt, int visible) {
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
            if (refs != 1) return true;
            extra += ", " + quote_identifier(alias) + ".rowid";
        }
        std::string sql = translation.sql;
        sql.insert(translation.select_list_end, extra);
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) return true;
        stmt.reset(raw);
        translation.sql = std::move(sql);
        return true;
    }

    void run_query(const Translation& translation, sqlite3_stmt* stmt, int visible, ResultSink& sink, const Context& ctx) {
        if (!bind(stmt, ctx, sink)) return;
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
        for (std::size_t i = 0; i < tables.size() && visible + static_cast<int>(i) < sqlite3_column_count(stmt); ++i)
            for (std::size_t c = 0; c < reader.columns().size(); ++c)
                if (iequals(reader.columns()[c].table, tables[i])) reader.set_rowid_column(c, visible + static_cast<int>(i));
        sink.begin_result(reader.columns());
        std::uint64_t count = 0;
        while (rc == SQLITE_ROW) {
            if (sink.cancel_requested()) {
                cancelled = true;
                return;
            }
            reader.read(stmt, row);
            row.resize(static_cast<std::size_t>(visible));
            sink.row(row);
            ++count;
            rc = sqlite3_step(stmt);
        }
        if (rc != SQLITE_DONE) {
            Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
            sync_transaction_state();
            report(sink, m, ctx);
            return sink.end_statement(StatementEnd{false, 0, true, ctx.in_procedure});
        }
        done(sink, ctx, true, count);
    }

    // --- CREATE TABLE, DROP TABLE ----------------------------------------------------------

    bool exec(const std::string& sql) { return sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

    void create_table(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        TableDefinition def = translate_create_table(t, first, last, *catalogue, options);
        if (def.error) return fail(sink, *def.error, ctx);
        exec("SAVEPOINT rowfeed_create");
        Translation translation;
        for (const auto& sql : def.statements) {
            if (!exec(sql)) {
                translation.sql = sql;
                Message m = map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx));
                exec("ROLLBACK TO rowfeed_create");
                exec("RELEASE rowfeed_create");
                catalogue->forget();
                return fail(sink, m, ctx);
            }
        }
        std::string error;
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

    void drop_table(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        std::vector<std::string> names;
        for (std::size_t i = first + 2; i < last; ++i) {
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

    // --- procedures ------------------------------------------------------------------------

    void create_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        std::size_t i = first + 2;
        if (i >= last || !t[i].is_name()) return fail(sink, syntax_error(t[last - 1].text), ctx);
        Procedure proc;
        proc.name = t[i++].text;
        if (i < last && t[i].is_symbol(";")) i += 2;
        const bool parenthesized = i < last && t[i].is_symbol("(");
        if (parenthesized) ++i;
        while (i < last && t[i].kind == TokenKind::Variable) {
            std::string name = to_lower(t[i++].text);
            if (i < last && t[i].is_word("as")) ++i;
            if (i >= last || t[i].kind != TokenKind::Word) return fail(sink, syntax_error(i < last ? t[i].text : t[last - 1].text), ctx);
            std::string type = t[i++].text;
            if (i < last && t[i].is_symbol("(")) {
                while (i < last && !t[i].is_symbol(")")) type += t[i++].text;
                if (i < last) type += t[i++].text;
            }
            ColumnInfo info;
            if (!parse_type(type, info))
                return fail(sink, make_error(2715, 16, 3, "Column, parameter, or variable #" + std::to_string(proc.params.size() + 1) + ": Cannot find data type " + type + "."), ctx);
            std::optional<std::string> default_value;
            if (i < last && t[i].is_symbol("=")) {
                ++i;
                std::size_t e = i;
                while (e < last && !t[e].is_symbol(",") && !t[e].is_word("as") && !t[e].is_word("output") && !t[e].is_word("out") && !t[e].is_symbol(")")) ++e;
                if (e == i) return fail(sink, syntax_error(t[i - 1].text), ctx);
                default_value = std::string(ctx.source.substr(t[i].begin, t[e - 1].end - t[i].begin));
                i = e;
            }
            if (i < last && (t[i].is_word("output") || t[i].is_word("out"))) ++i;
            proc.params.emplace_back(std::move(name), info);
            proc.defaults.push_back(std::move(default_value));
            if (i < last && t[i].is_symbol(",")) ++i;
        }
        if (parenthesized && i < last && t[i].is_symbol(")")) ++i;
        if (i < last && t[i].is_word("with")) i += 2;
        if (i >= last || !t[i].is_word("as") || i + 1 >= last) return fail(sink, syntax_error(i < last ? t[i].text : t[last - 1].text), ctx);
        proc.body = std::string(ctx.source.substr(t[i + 1].begin, t[last - 1].end - t[i + 1].begin));
        const std::string key = to_lower(proc.name);
        if (procedures.count(key))
            return fail(sink, make_error(2714, 16, 3, "There is already an object named '" + proc.name + "' in the database."), ctx);
        procedures.emplace(key, std::move(proc));
        done(sink, ctx);
    }

    void drop_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        for (std::size_t i = first + 2; i < last; ++i) {
            if (!t[i].is_name()) continue;
            if (i + 1 < last && t[i + 1].is_symbol(".")) continue;
            if (procedures.erase(to_lower(t[i].text)) == 0) {
                fail(sink, make_error(3701, 11, 5, "Cannot drop the procedure '" + t[i].text + "', because it does not exist or you do not have permission."), ctx);
                return;
            }
        }
        done(sink, ctx);
    }

    // Runs a procedure's body with its parameters bound, as an RPC or an EXEC does.
    void run_procedure(const Procedure& proc, std::vector<Binding> bindings, ResultSink& sink, const Context& outer) {
        for (std::size_t p = 0; p < proc.params.size(); ++p) {
            bool given = false;
            for (auto& b : bindings) {
                if (b.name == proc.params[p].first) {
                    b.type = proc.params[p].second;
                    given = true;
                }
            }
            if (given) continue;
            if (!proc.defaults[p]) {
                fail(sink, make_error(201, 16, 4, "Procedure or function '" + proc.name + "' expects parameter '" + proc.params[p].first + "', which was not supplied."), outer);
                return;
            }
            Binding b;
            b.name = proc.params[p].first;
            b.type = proc.params[p].second;
            std::vector<Token> tokens;
            TokenizeError error;
            if (tokenize(*proc.defaults[p], tokens, error)) {
                auto v = evaluate(tokens, 0, tokens.size(), sink, outer);
                if (!v) return;
                b.value = *v;
            }
            bindings.push_back(std::move(b));
        }
        for (auto& b : bindings) {
            if (is_datetime(b.type.type) && b.value.kind == Value::Kind::Bytes) {
                const auto dt = parse_datetime(b.value.bytes);
                if (!dt) return fail(sink, make_error(8114, 16, 5, "Error converting data type varchar to datetime."), outer);
                b.value.kind = Value::Kind::DateTime;
                b.value.datetime = *dt;
            }
        }
        Context ctx = outer;
        ctx.bindings = &bindings;
        ctx.in_procedure = true;
        ctx.procedure = proc.name;
        return_status = 0;
        run_batch(proc.body, sink, ctx);
        if (!cancelled) sink.return_status(return_status);
        return_status = 0;
    }

    void execute_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        std::size_t i = first + 1;
        if (i < last && t[i].kind == TokenKind::Variable && i + 1 < last && t[i + 1].is_symbol("=")) i += 2;
        if (i >= last || !t[i].is_name()) return fail(sink, syntax_error(t[last - 1].text), ctx);
        std::string name = t[i++].text;
        while (i + 1 < last && t[i].is_symbol(".") && t[i + 1].is_name()) { name = t[i + 1].text; i += 2; }
        const auto found = procedures.find(to_lower(name));
        if (found == procedures.end())
            return fail(sink, make_error(2812, 16, 62, "Could not find stored procedure '" + name + "'."), ctx);
        const Procedure& proc = found->second;
        std::vector<Binding> bindings;
        std::size_t position = 0;
        while (i < last) {
            std::size_t e = i;
            int depth = 0;
            while (e < last && !(depth == 0 && t[e].is_symbol(","))) {
                if (t[e].is_symbol("(")) ++depth;
                else if (t[e].is_symbol(")")) --depth;
                ++e;
            }
            Binding b;
            std::size_t s = i;
            if (t[s].kind == TokenKind::Variable && s + 1 < e && t[s + 1].is_symbol("=")) {
                b.name = to_lower(t[s].text);
                s += 2;
            } else if (position < proc.params.size()) {
                b.name = proc.params[position].first;
            }
            ++position;
            if (e > s && (t[e - 1].is_word("output") || t[e - 1].is_word("out"))) --e;
            auto v = evaluate(t, s, e, sink, ctx);
            if (!v) return;
            b.value = *v;
            bindings.push_back(std::move(b));
            i = e < last ? e + 1 : e;
        }
        run_procedure(proc, std::move(bindings), sink, ctx);
    }

    void execute_rpc(const RpcRequest& request, ResultSink& sink) {
        cancelled = false;
        Context ctx;
        if (!ensure_open(sink)) return;
        catalogue->refresh_if_changed();
        const auto found = procedures.find(to_lower(request.procedure));
        if (found == procedures.end())
            return fail(sink, make_error(2812, 16, 62, "Could not find stored procedure '" + request.procedure + "'."), ctx);
        const Procedure& proc = found->second;
        std::vector<Binding> bindings;
        for (std::size_t p = 0; p < request.params.size(); ++p) {
            const RpcParam& param = request.params[p];
            Binding b;
            b.name = param.name.empty() ? (p < proc.params.size() ? proc.params[p].first : std::string()) : to_lower(param.name);
            if (!b.name.empty() && b.name[0] != '@') b.name = "@" + b.name;
            b.type.type = param.type;
            b.type.length = param.max_length;
            b.type.precision = param.precision;
            b.type.scale = param.scale;
            b.value = param.value;
            if (param.value.kind == Value::Kind::Integer && (param.type == SqlType::Money || param.type == SqlType::SmallMoney)) {
                // Money arrives in units of 1/10000; bind it as the amount, exactly.
                DecimalValue units;
                units.negative = param.value.integer < 0;
                const std::uint64_t magnitude = units.negative ? 0 - static_cast<std::uint64_t>(param.value.integer)
                                                               : static_cast<std::uint64_t>(param.value.integer);
                for (std::size_t k = 0; k < 8; ++k) units.magnitude[k] = static_cast<std::uint8_t>(magnitude >> (8 * k));
                b.value = amount_value(units, 4);
            }
            if (param.value.kind == Value::Kind::Decimal) b.value = amount_value(param.value.decimal, param.scale);
            bindings.push_back(std::move(b));
        }
        run_procedure(proc, std::move(bindings), sink, ctx);
    }

    // --- READTEXT --------------------------------------------------------------------------

    void read_text(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
        // READTEXT [db.][owner.]table.column 0x<pointer> offset size [HOLDLOCK]
        std::size_t i = first + 1;
        std::vector<std::string> parts;
        while (i < last && t[i].is_name()) {
            parts.push_back(t[i++].text);
            if (i < last && t[i].is_symbol(".")) ++i;
            else break;
        }
        if (i + 2 >= last || parts.size() < 2 || t[i].kind != TokenKind::Hex || t[i + 1].kind != TokenKind::Number ||
            t[i + 2].kind != TokenKind::Number)
            return fail(sink, syntax_error(i < last ? t[i].text : t[last - 1].text), ctx);
        const std::string& table_name = parts[parts.size() - 2];
        const std::string& column_name = parts.back();
        const TableInfo* table = catalogue->find(table_name);
        if (!table) return fail(sink, invalid_object(table_name), ctx);
        const int column = table->find_column(column_name);
        if (column < 0) return fail(sink, invalid_column(column_name), ctx);
        const ColumnInfo& info = table->columns[static_cast<std::size_t>(column)];
        const std::string& hex = t[i].text;
        std::array<std::uint8_t, 16> pointer{};
        bool valid = hex.size() == 32;
        for (std::size_t k = 0; valid && k < 16; ++k) {
            unsigned byte = 0;
            std::from_chars(hex.data() + k * 2, hex.data() + k * 2 + 2, byte, 16);
            pointer[k] = static_cast<std::uint8_t>(byte);
        }
        std::int64_t table_id = 0, rowid = 0;
        int colid = 0;
        valid = valid && read_text_pointer(pointer, table_id, rowid, colid) && table_id == table->id && colid == column + 1;
        if (!valid && hex.size() == 32 && table_id == table->id && colid != column + 1)
            return fail(sink, make_error(7125, 16, 1, "The text, ntext, or image pointer value conflicts with the column name specified."), ctx);
        const std::string pointer_text = "0x" + hex;
        if (!valid) return fail(sink, make_error(7123, 16, 1, "Invalid text, ntext, or image pointer value " + pointer_text + "."), ctx);
        const std::string sql = "SELECT " + quote_identifier(info.name) + " FROM " + quote_identifier(table->name) + " WHERE rowid = ?1";
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            Translation translation;
            return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
        }
        Statement stmt(raw);
        sqlite3_bind_int64(stmt.get(), 1, rowid);
        if (sqlite3_step(stmt.get()) != SQLITE_ROW)
            return fail(sink, make_error(7123, 16, 1, "Invalid text, ntext, or image pointer value " + pointer_text + "."), ctx);
        if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
            return fail(sink, make_error(7133, 16, 1, "NULL textptr (text, ntext, or image pointer) passed to READTEXT function."), ctx);
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt.get(), 0));
        const auto length = static_cast<std::int64_t>(sqlite3_column_bytes(stmt.get(), 0));
        std::int64_t offset = 0, size = 0;
        if (!parse_whole_number(t[i + 1].text, offset) || !parse_whole_number(t[i + 2].text, size) || offset < 0)
            return fail(sink, syntax_error(t[i + 1].text), ctx);
        if (offset > length || (size > 0 && offset + size > length))
            return fail(sink, make_error(7124, 16, 1, "The offset and length specified in the READTEXT statement is greater than the actual data length of " + std::to_string(length) + "."), ctx);
        if (size <= 0) size = length - offset;
        if (textsize >= 0 && size > textsize) size = textsize;
        ColumnInfo out = info;
        out.table = table->name;
        sink.begin_result({out});
        row.assign(1, Value{});
        row[0].kind = Value::Kind::Bytes;
        row[0].bytes.assign(data ? data + offset : "", static_cast<std::size_t>(size));
        row[0].text_pointer = make_text_pointer(table->id, rowid, column + 1);
        sink.row(row);
        done(sink, ctx);
    }
};

Session::Session(std::filesystem::path data_dir, std::string login) : impl_(std::make_unique<Impl>()) {
    impl_->data_dir = std::move(data_dir);
    impl_->login = std::move(login);
}

Session::~Session() = default;

bool Session::use_database(const std::string& name, ResultSink& sink) { return impl_->use(name, sink); }

const std::string& Session::database() const { return impl_->database; }

void Session::execute_batch(std::string_view sql, ResultSink& sink) {
    impl_->cancelled = false;
    impl_->run_batch(sql, sink, Impl::Context{});
}

void Session::execute_rpc(const RpcRequest& request, ResultSink& sink) { impl_->execute_rpc(request, sink); }

}  // namespace rowfeed::server

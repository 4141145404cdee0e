// DECLARE, SET and SELECT of @variables, held beside a procedure's parameters.
#include "server/engine/SessionImpl.h"

namespace rowfeed::server {

// The match is exact, so callers pass the name in lower case, as declare stores it. The pointer
// leads into the bindings themselves, and writing through it changes the variable.
Binding* Session::Impl::variable(const Context& ctx, const std::string& name) {
    for (auto& b : *ctx.bindings)
        if (b.name == name) return &b;
    return nullptr;
}

Token Session::Impl::token(TokenKind kind, std::string text) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    return t;
}

std::optional<Value> Session::Impl::value_for(const Binding& target, const std::vector<Token>& t, std::size_t first, std::size_t last,
                               ResultSink& sink, const Context& ctx) {
    // Wraps the expression as CAST(expression AS type), so that a value is converted to the
    // variable's type by the same path as a CAST in a query: for an int variable, '5' is evaluated
    // as CAST('5' AS int).
    std::vector<Token> cast = {token(TokenKind::Word, "CAST"), token(TokenKind::Symbol, "(")};
    cast.insert(cast.end(), t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last));
    cast.push_back(token(TokenKind::Word, "AS"));
    cast.push_back(token(TokenKind::Word, declared_type(target.type)));
    cast.push_back(token(TokenKind::Symbol, ")"));
    auto v = evaluate(cast, 0, cast.size(), sink, ctx);
    // A date-time can come back from evaluation as stored text. It is turned into a DateTime value
    // where it can be read, and otherwise stays as it is.
    if (v && is_datetime(target.type.type) && v->kind == Value::Kind::Bytes) {
        DateTimeValue dt;
        if (read_stored_datetime(v->bytes, dt)) {
            v->kind = Value::Kind::DateTime;
            v->datetime = dt;
        }
    }
    return v;
}

void Session::Impl::declare(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    std::size_t i = first + 1;
    while (i < last) {
        // Names starting with @@ are refused, as they belong to the system's own functions.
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
        const std::size_t e = item_end(t, i, last);
        if (i < e && t[i].is_symbol("=")) {
            // The variable is not yet in the bindings, so its initial value can use those declared
            // earlier in the same statement but not itself.
            auto v = value_for(b, t, i + 1, e, sink, ctx);
            if (!v) return;
            b.value = *v;
        } else if (i < e) {
            return fail(sink, syntax_error(t[i].text), ctx);
        }
        // Procedure parameters are in the same list, so a variable cannot reuse a parameter's name
        // either. Variables already added by this statement stay declared when a later one fails.
        if (variable(ctx, b.name))
            return fail(sink, make_error(134, 15, 1, "The variable name '" + b.name + "' has already been declared. Variable names must be unique within a query batch or stored procedure."), ctx);
        ctx.bindings->push_back(std::move(b));
        // Steps over the comma to the next variable, or stops at the end.
        i = e < last ? e + 1 : e;
    }
    done(sink, ctx);
}

void Session::Impl::assign(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    Binding* target = variable(ctx, to_lower(t[first + 1].text));
    if (!target) return fail(sink, make_error(137, 15, 1, "Must declare the scalar variable \"" + t[first + 1].text + "\"."), ctx);
    // At least SET, the name and the equals sign must be there before the expression is read.
    if (first + 3 > last || !t[first + 2].is_symbol("=")) return fail(sink, syntax_error(t[first + 1].text), ctx);
    auto v = value_for(*target, t, first + 3, last, sink, ctx);
    // When evaluation gives no value the variable keeps its old one.
    if (!v) return;
    target->value = *v;
    done(sink, ctx);
}

void Session::Impl::select_into_variables(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    // Builds a plain query without the assignments and remembers their variables in order: SELECT
    // @a = x, @b = y FROM t becomes SELECT x, y FROM t with the targets @a and @b.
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
        // Inside parentheses @a = x is a comparison, for example in a subquery, and must stay in
        // the query.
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
    // Column k is stored in target k, so the counts must agree. SELECT @a = x, y gives two columns
    // for one target and is refused, as is a star that expands to more columns.
    if (sqlite3_column_count(stmt.get()) != static_cast<int>(targets.size()))
        return fail(sink, make_error(141, 15, 1, "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations."), ctx);
    if (!bind(stmt.get(), ctx, sink)) return;
    std::uint64_t rows = 0;
    int rc;
    // Every row overwrites the targets, so the last row's values remain; with no rows the
    // variables are left as they were.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        ++rows;
        for (std::size_t k = 0; k < targets.size(); ++k) {
            Value v = value_of_sqlite(sqlite3_column_value(stmt.get(), static_cast<int>(k)));
            // The same conversion as in value_for, since SQLite hands back a stored date-time as
            // text.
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
    // The loop also ends when a step fails. Values from rows already read stay in the variables
    // then, but the statement reports the error and no row count.
    if (rc != SQLITE_DONE) return fail(sink, map_sqlite_error(db.get(), translation, *catalogue, database, error_context(ctx)), ctx);
    done(sink, ctx, true, rows);
}

}  // namespace rowfeed::server

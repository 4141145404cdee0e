// CREATE PROCEDURE, DROP PROCEDURE, and calls by EXEC and by RPC with typed parameters.
#include "server/engine/SessionImpl.h"

#include <utility>

namespace rowfeed::server {

// Walks the tokens of one CREATE or ALTER statement left to right with a single index, and on the
// first thing it cannot accept reports an error and returns nothing. The result owns copies of all
// its text, so the tokens and the source may go away afterwards; find_procedure relies on that.
std::optional<Procedure> Session::Impl::parse_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last,
                                                        ResultSink& sink, const Context& ctx) {
    auto refuse = [&](Message m) -> std::optional<Procedure> {
        fail(sink, std::move(m), ctx);
        return std::nullopt;
    };
    // Steps over CREATE or ALTER and the word after it. Neither is looked at here, so stored text
    // that begins with ALTER parses the same way.
    std::size_t i = first + 2;
    if (i >= last || !t[i].is_name()) return refuse(syntax_error(t[last - 1].text));
    Procedure proc;
    proc.name = t[i++].text;
    // Only the last part of a dotted name is kept, so dbo.orders becomes orders.
    while (i + 1 < last && t[i].is_symbol(".") && t[i + 1].is_name()) {     // dbo.name
        proc.name = t[i + 1].text;
        i += 2;
    }
    // A semicolon and the number after it, as in name;1, are stepped over and not kept.
    if (i < last && t[i].is_symbol(";")) i += 2;
    const bool parenthesized = i < last && t[i].is_symbol("(");
    if (parenthesized) ++i;
    while (i < last && t[i].kind == TokenKind::Variable) {
        std::string name = to_lower(t[i++].text);
        if (i < last && t[i].is_word("as")) ++i;
        if (i >= last || t[i].kind != TokenKind::Word) return refuse(syntax_error(i < last ? t[i].text : t[last - 1].text));
        std::string type = t[i++].text;
        // The type is put together again from its tokens, so decimal(10, 2) reaches parse_type as
        // decimal(10,2).
        if (i < last && t[i].is_symbol("(")) {
            while (i < last && !t[i].is_symbol(")")) type += t[i++].text;
            if (i < last) type += t[i++].text;
        }
        ColumnInfo info;
        if (!parse_type(type, info))
            return refuse(make_error(2715, 16, 3, "Column, parameter, or variable #" + std::to_string(proc.params.size() + 1) + ": Cannot find data type " + type + "."));
        std::optional<std::string> default_value;
        if (i < last && t[i].is_symbol("=")) {
            ++i;
            // The default ends at the first comma, closing parenthesis, AS, OUTPUT or OUT.
            std::size_t e = i;
            while (e < last && !t[e].is_symbol(",") && !t[e].is_word("as") && !t[e].is_word("output") && !t[e].is_word("out") && !t[e].is_symbol(")")) ++e;
            if (e == i) return refuse(syntax_error(t[i - 1].text));
            // The default is kept as source text and not as a value; run_procedure evaluates it in
            // each call that leaves the parameter out.
            default_value = std::string(ctx.source.substr(t[i].begin, t[e - 1].end - t[i].begin));
            i = e;
        }
        // The mark is accepted but not recorded. Which values go back is decided by the marks on
        // the call.
        if (i < last && (t[i].is_word("output") || t[i].is_word("out"))) ++i;
        proc.params.emplace_back(std::move(name), info);
        // An entry is pushed even when there is no default, so that defaults[p] belongs to
        // params[p].
        proc.defaults.push_back(std::move(default_value));
        if (i < last && t[i].is_symbol(",")) ++i;
    }
    if (parenthesized && i < last && t[i].is_symbol(")")) ++i;
    if (i < last && t[i].is_word("with")) i += 2;
    // At least one token must follow AS, as the body is cut from the source starting at that
    // token.
    if (i >= last || !t[i].is_word("as") || i + 1 >= last) return refuse(syntax_error(i < last ? t[i].text : t[last - 1].text));
    proc.body = std::string(ctx.source.substr(t[i + 1].begin, t[last - 1].end - t[i + 1].begin));
    proc.first_line = t[i + 1].line + ctx.line_offset;
    return proc;
}

// Handles ALTER as well as CREATE; the first token tells them apart. CREATE needs the name to be
// free and ALTER needs it to exist. The statement is parsed before anything is stored, so one that
// does not parse leaves an existing procedure as it was.
void Session::Impl::create_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    std::optional<Procedure> proc = parse_procedure(t, first, last, sink, ctx);
    if (!proc) return;
    const bool altering = t[first].is_word("alter");
    const std::string name = proc->name;
    if (name[0] == '#') {
        // Temporary procedures are the session's own.
        const std::string key = to_lower(name);
        // Temporary procedures are kept parsed under their lower-cased name, so find_procedure and
        // drop_procedure must lower-case the name too.
        const bool exists = procedures.count(key) != 0;
        if (!altering && exists) return fail(sink, make_error(2714, 16, 3, "There is already an object named '" + name + "' in the database."), ctx);
        if (altering && !exists) return fail(sink, invalid_object(name), ctx);
        procedures[key] = std::move(*proc);
        return done(sink, ctx);
    }
    // For other procedures the catalogue gets the whole statement and not the parsed form.
    // find_procedure parses it again at each call.
    const std::string_view text = ctx.source.substr(t[first].begin, t[last - 1].end - t[first].begin);
    switch (altering ? catalogue->replace_module(name, "P", text) : catalogue->add_module(name, "P", text)) {
    case Catalogue::ModuleResult::Done: return done(sink, ctx);
    case Catalogue::ModuleResult::NameTaken:
        return fail(sink, make_error(2714, 16, 3, "There is already an object named '" + name + "' in the database."), ctx);
    case Catalogue::ModuleResult::Missing: return fail(sink, invalid_object(name), ctx);
    case Catalogue::ModuleResult::Failed: break;
    }
    // SQLite keeps only the latest error of a connection, so the message is made before anything
    // else is done with it.
    Message m = map_sqlite_error(db.get(), Translation{}, *catalogue, database, error_context(ctx));
    sync_transaction_state();
    fail(sink, m, ctx);
}

// Returns a copy, from the session's own map for a name with '#' and otherwise by parsing the
// catalogue's text. Nothing is returned for an unknown name, and the callers turn that into error
// 2812.
std::optional<Procedure> Session::Impl::find_procedure(const std::string& name, ResultSink& sink, const Context& ctx) {
    if (!name.empty() && name[0] == '#') {
        const auto found = procedures.find(to_lower(name));
        if (found == procedures.end()) return std::nullopt;
        return found->second;
    }
    const std::optional<std::string> text = catalogue->module_text(name, "P");
    if (!text) return std::nullopt;
    std::vector<Token> tokens;
    TokenizeError error;
    if (!tokenize(*text, tokens, error) || tokens.size() < 3) return std::nullopt;
    // The stored text takes the place of the caller's batch as source, and lines count from its
    // own start. With the caller's offset left in, errors in the body would be reported on lines
    // that depend on where the call stood.
    Context stored = ctx;
    stored.tokens = &tokens;
    stored.source = *text;
    stored.line_offset = 0;
    return parse_procedure(tokens, 0, tokens.size(), sink, stored);
}

// Takes the names one after another and stops at the first that cannot be dropped, without trying
// those after it. The statement is reported done only when the loop gets to the end.
void Session::Impl::drop_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    for (std::size_t i = first + 2; i < last; ++i) {
        if (!t[i].is_name()) continue;
        // A name followed by a dot is only a qualifier, so for dbo.a, b the names dropped are a
        // and b.
        if (i + 1 < last && t[i + 1].is_symbol(".")) continue;
        const bool dropped = t[i].text[0] == '#' ? procedures.erase(to_lower(t[i].text)) != 0
                                                 : catalogue->remove_module(t[i].text, "P") == Catalogue::ModuleResult::Done;
        if (!dropped) {
            fail(sink, make_error(3701, 11, 5, "Cannot drop the procedure '" + t[i].text + "', because it does not exist or you do not have permission."), ctx);
            return;
        }
    }
    done(sink, ctx);
}

namespace {

// Counts a procedure as running for as long as its body runs, however the body ends.
class NestedCall {
public:
    explicit NestedCall(int& level) : level_(level) { ++level_; }
    ~NestedCall() { --level_; }
    // A copy would lower the level a second time when it was destroyed.
    NestedCall(const NestedCall&) = delete;
    NestedCall& operator=(const NestedCall&) = delete;

private:
    int& level_;
};

// SCOPE_IDENTITY() in a procedure is its own inserts' last identity, NULL before the
// first, and the caller's again when it returns; @@IDENTITY sees across scopes.
class IdentityScope {
public:
    // Saves the caller's identity and clears the current one in a single step; the destructor puts
    // it back.
    explicit IdentityScope(std::optional<std::int64_t>& scope) : scope_(scope), caller_(std::exchange(scope, std::nullopt)) {}
    ~IdentityScope() { scope_ = caller_; }
    IdentityScope(const IdentityScope&) = delete;
    IdentityScope& operator=(const IdentityScope&) = delete;

private:
    std::optional<std::int64_t>& scope_;
    std::optional<std::int64_t> caller_;
};

}  // namespace

// The procedure is a copy: its body may drop or replace it while it runs.
std::optional<std::int32_t> Session::Impl::run_procedure(const Procedure proc, std::vector<Binding>& bindings, ResultSink& sink,
                                                         const Context& outer) {
    // The level counts the procedures already running and is raised only further down, so the call
    // is refused when the limit is already reached.
    if (procedure_level >= max_procedure_level) {
        fail(sink, make_error(217, 16, 1, "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."), outer);
        return std::nullopt;
    }
    for (std::size_t p = 0; p < proc.params.size(); ++p) {
        bool given = false;
        for (auto& b : bindings) {
            if (b.name == proc.params[p].first) {
                // The declared type replaces whatever type the caller sent. Names are compared as
                // they are, which works because the parser and both callers lower-case them.
                b.type = proc.params[p].second;
                given = true;
            }
        }
        if (given) continue;
        if (!proc.defaults[p]) {
            fail(sink, make_error(201, 16, 4, "Procedure or function '" + proc.name + "' expects parameter '" + proc.params[p].first + "', which was not supplied."), outer);
            return std::nullopt;
        }
        Binding b;
        b.name = proc.params[p].first;
        b.type = proc.params[p].second;
        std::vector<Token> tokens;
        TokenizeError error;
        if (tokenize(*proc.defaults[p], tokens, error)) {
            auto v = evaluate(tokens, 0, tokens.size(), sink, outer);
            if (!v) return std::nullopt;
            b.value = *v;
        }
        // Defaults join the caller's bindings, so the body and the reading of outputs find them
        // like any other parameter.
        bindings.push_back(std::move(b));
    }
    // Runs after the defaults are added so that they are converted too. Text for a datetime
    // parameter becomes a real datetime before the body starts; NULL has another kind and passes
    // through unchanged.
    for (auto& b : bindings) {
        if (is_datetime(b.type.type) && b.value.kind == Value::Kind::Bytes) {
            const auto dt = parse_datetime(b.value.bytes);
            if (!dt) {
                fail(sink, make_error(8114, 16, 5, "Error converting data type varchar to datetime."), outer);
                return std::nullopt;
            }
            b.value.kind = Value::Kind::DateTime;
            b.value.datetime = *dt;
        }
    }
    // The body gets the caller's context with its own bindings in place, so a variable name in it
    // means a parameter and not a variable of the caller.
    Context ctx = outer;
    ctx.bindings = &bindings;
    ctx.in_procedure = true;
    ctx.procedure = proc.name;
    ctx.line_offset = proc.first_line - 1;
    return_status = 0;
    {
        // The inner block ends both guards as soon as the body does, so the level and the caller's
        // SCOPE_IDENTITY() are back before the status is reported.
        const NestedCall call(procedure_level);
        const IdentityScope scope(values->scope_identity);
        run_batch(proc.body, sink, ctx);
    }
    // The status is taken out and the shared field cleared, so that an inner procedure's RETURN 5
    // does not become the status of an outer one that ends without a RETURN.
    const std::int32_t status = return_status;
    if (!cancelled) sink.return_status(status);
    return_status = 0;
    return status;
}

namespace {

// Keeps the one row of the query that reads the output parameters.
class OutputRow final : public ResultSink {
public:
    // Messages and cancel requests still pass through to the client; the row and its columns are
    // held back for return_outputs.
    explicit OutputRow(ResultSink& out) : out_(out) {}
    std::vector<ColumnInfo> columns;
    std::vector<Value> values;
    void begin_result(const std::vector<ColumnInfo>& c) override { columns = c; }
    void row(const std::vector<Value>& v) override { values = v; }
    void end_statement(const StatementEnd&) override {}
    void message(const Message& m) override { out_.message(m); }
    void database_changed(const std::string&, const std::string&) override {}
    void return_status(std::int32_t) override {}
    bool cancel_requested() override { return out_.cancel_requested(); }

private:
    ResultSink& out_;
};

}  // namespace

// The output parameters' values are read as a SELECT of them would read them, so each is
// sent in the form of its declared type.
void Session::Impl::return_outputs(const std::vector<Output>& outputs, std::vector<Binding>& finished, ResultSink& sink) {
    // The finished bindings must be the ones the body ran with, since they hold the values it
    // left.
    if (outputs.empty() || cancelled || finished.empty()) return;
    std::string sql = "select ";
    // Two outputs bound as @a and @b give the query select @a, @b.
    for (std::size_t i = 0; i < outputs.size(); ++i) sql += (i ? ", " : "") + outputs[i].binding;
    std::vector<Token> tokens;
    TokenizeError error;
    if (!tokenize(sql, tokens, error)) return;
    Context ctx;
    ctx.tokens = &tokens;
    ctx.source = sql;
    ctx.bindings = &finished;
    OutputRow row(sink);
    run_translated(tokens, 0, tokens.size(), row, ctx, false);
    // If the query gave no row, or not one column for each output, no values are sent, since they
    // could not be matched to their parameters.
    if (row.values.size() != outputs.size() || row.columns.size() != outputs.size()) return;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        sink.return_value(outputs[i].ordinal, outputs[i].name, row.columns[i], row.values[i]);
}

// Runs EXEC from a batch. Arguments are evaluated in the caller's context and bound to parameter
// names, run_procedure runs the body, and then the marked outputs and the status are written to
// the caller's variables.
void Session::Impl::execute_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    std::size_t i = first + 1;
    std::string status_target;                      // EXEC @rc = name ...
    if (i < last && t[i].kind == TokenKind::Variable && i + 1 < last && t[i + 1].is_symbol("=")) {
        status_target = to_lower(t[i].text);
        // Checked before the call, so an undeclared status variable stops the statement before the
        // procedure has had any effect.
        if (!variable(ctx, status_target)) return fail(sink, make_error(137, 15, 1, "Must declare the scalar variable \"" + t[i].text + "\"."), ctx);
        i += 2;
    }
    if (i >= last || !t[i].is_name()) return fail(sink, syntax_error(t[last - 1].text), ctx);
    std::string name = t[i++].text;
    while (i + 1 < last && t[i].is_symbol(".") && t[i + 1].is_name()) { name = t[i + 1].text; i += 2; }
    // System names are tried first, so a user's procedure of the same name is not reached.
    if (is_system_procedure(name)) return run_system_procedure(name, t, i, last, sink, ctx);
    const std::optional<Procedure> found = find_procedure(name, sink, ctx);
    if (!found) return fail(sink, make_error(2812, 16, 62, "Could not find stored procedure '" + name + "'."), ctx);
    const Procedure& proc = *found;
    std::vector<Binding> bindings;
    std::vector<std::pair<std::string, std::string>> outputs;       // the caller's variable, the parameter
    std::size_t position = 0;
    while (i < last) {
        const std::size_t item = item_end(t, i, last);
        std::size_t e = item;
        Binding b;
        std::size_t s = i;
        if (t[s].kind == TokenKind::Variable && s + 1 < e && t[s + 1].is_symbol("=")) {
            b.name = to_lower(t[s].text);
            s += 2;
        } else if (position < proc.params.size()) {
            b.name = proc.params[position].first;
        }
        // Named arguments count as well, so in EXEC p @a = 1, 2 the second value goes to the
        // second parameter.
        ++position;
        if (e > s && (t[e - 1].is_word("output") || t[e - 1].is_word("out"))) {
            // The mark is cut off so it is not evaluated as part of the value. Only a lone
            // variable can receive a result; for any other expression the mark has no effect.
            --e;
            if (e - s == 1 && t[s].kind == TokenKind::Variable) outputs.emplace_back(to_lower(t[s].text), b.name);
        }
        auto v = evaluate(t, s, e, sink, ctx);
        if (!v) return;
        b.value = *v;
        bindings.push_back(std::move(b));
        // Past the comma, not the value: an OUTPUT mark ends the value before the item ends.
        i = item < last ? item + 1 : item;
    }
    const std::optional<std::int32_t> status = run_procedure(proc, bindings, sink, ctx);
    // No status means the procedure was refused before its body ran, so the caller's variables
    // stay as they were.
    if (!status) return;
    // After EXEC p @x OUTPUT, where the first parameter is @a, the final value of @a is copied to
    // @x. Only the value is copied, and @x keeps its own type.
    for (const auto& [target, param] : outputs) {
        Binding* caller = variable(ctx, target);
        for (const auto& b : bindings)
            if (caller && b.name == param) caller->value = b.value;
    }
    // Written after the outputs, so a variable used for both ends up with the status.
    if (Binding* caller = status_target.empty() ? nullptr : variable(ctx, status_target)) {
        caller->value = Value{};
        caller->value.kind = Value::Kind::Integer;
        caller->value.integer = *status;
    }
}

// Takes the request by value so that large parameter values can be moved into the bindings.
void Session::Impl::execute_rpc(RpcRequest request, ResultSink& sink) {
    cancelled = false;
    Context ctx;
    if (!ensure_open(sink)) return;
    if (iequals(request.procedure, "sp_executesql") || iequals(request.procedure, "sys.sp_executesql"))
        return execute_sql_rpc(request, sink);
    if (iequals(request.procedure, "sp_reset_connection") || iequals(request.procedure, "sys.sp_reset_connection"))
        return reset_connection(sink);
    catalogue->refresh_if_changed();
    if (is_system_procedure(request.procedure)) {
        // System procedures get their arguments by position as text: NULL becomes an empty
        // optional and the integer 5 becomes "5".
        std::vector<std::optional<std::string>> args;
        for (const RpcParam& p : request.params) {
            if (p.value.kind == Value::Kind::Null) args.emplace_back();
            else if (p.value.kind == Value::Kind::Integer) args.emplace_back(std::to_string(p.value.integer));
            else args.emplace_back(p.value.bytes);
        }
        return run_system_procedure(request.procedure, args, sink, ctx);
    }
    const std::optional<Procedure> found = find_procedure(request.procedure, sink, ctx);
    if (!found) return fail(sink, make_error(2812, 16, 62, "Could not find stored procedure '" + request.procedure + "'."), ctx);
    const Procedure& proc = *found;
    std::vector<Binding> bindings;
    std::vector<Output> outputs;
    for (std::size_t p = 0; p < request.params.size(); ++p) {
        RpcParam& param = request.params[p];
        Binding b;
        // A parameter sent without a name takes the declared name at its position.
        b.name = param.name.empty() ? (p < proc.params.size() ? proc.params[p].first : std::string()) : to_lower(param.name);
        if (!b.name.empty() && b.name[0] != '@') b.name = "@" + b.name;
        // The ordinal is the place in the client's own request, counted from 1. For sp_executesql
        // the offset of 2 makes the first value after the declarations number 3. The client's
        // spelling of the name is kept beside the lower-cased binding.
        if (param.output && !b.name.empty())
            outputs.push_back(Output{static_cast<std::uint16_t>(p + 1 + request.ordinal_offset), param.name, b.name});
        b.type.type = param.type;
        b.type.length = param.max_length;
        b.type.precision = param.precision;
        b.type.scale = param.scale;
        if (param.value.kind == Value::Kind::Integer && (param.type == SqlType::Money || param.type == SqlType::SmallMoney)) {
            // Money arrives in units of 1/10000; bind it as the amount, exactly.
            DecimalValue units;
            units.negative = param.value.integer < 0;
            // Negated as unsigned, because the lowest 64-bit integer has no positive counterpart.
            // For -15000 the magnitude is 15000, which at scale 4 is the amount -1.5.
            const std::uint64_t magnitude = units.negative ? 0 - static_cast<std::uint64_t>(param.value.integer)
                                                           : static_cast<std::uint64_t>(param.value.integer);
            // Stored lowest byte first: 15000 is 0x3A98, so the first two bytes are 0x98 and 0x3A.
            for (std::size_t k = 0; k < 8; ++k) units.magnitude[k] = static_cast<std::uint8_t>(magnitude >> (8 * k));
            b.value = amount_value(units, 4);
        } else if (param.value.kind == Value::Kind::Decimal) {
            b.value = amount_value(param.value.decimal, param.scale);
        } else {
            b.value = std::move(param.value);  // a large value is not copied
        }
        bindings.push_back(std::move(b));
    }
    if (run_procedure(proc, bindings, sink, ctx)) return_outputs(outputs, bindings, sink);
}

namespace {

// Passes a procedure's creation messages on and keeps its statement end to itself.
class CreationSink final : public ResultSink {
public:
    explicit CreationSink(ResultSink& out) : out_(out) {}
    bool failed = false;
    void begin_result(const std::vector<ColumnInfo>&) override {}
    void row(const std::vector<Value>&) override {}
    // Once set, the flag stays set, whatever statement ends follow.
    void end_statement(const StatementEnd& end) override { failed = failed || end.error; }
    void message(const Message& m) override { out_.message(m); }
    void database_changed(const std::string&, const std::string&) override {}
    void return_status(std::int32_t) override {}
    bool cancel_requested() override { return out_.cancel_requested(); }

private:
    ResultSink& out_;
};

}  // namespace

// Turns the statement and its parameter declarations into a temporary procedure, creates it, and
// calls it through execute_rpc with the remaining parameters. Binding, defaults and outputs
// therefore work as in any other call.
void Session::Impl::execute_sql_rpc(const RpcRequest& request, ResultSink& sink) {
    Context ctx;
    if (request.params.empty() || request.params[0].value.kind != Value::Kind::Bytes)
        return fail(sink, make_error(201, 16, 4, "Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied."), ctx);
    const std::string declarations = request.params.size() > 1 && request.params[1].value.kind == Value::Kind::Bytes
                                         ? request.params[1].value.bytes : std::string();
    // A name no client can write, so the one-off procedure never meets one of theirs.
    const std::string name = "#sp_executesql call";
    const std::string source = "CREATE PROCEDURE [" + name + "] " + declarations + " AS " + request.params[0].value.bytes;
    std::vector<Token> tokens;
    TokenizeError error;
    if (!tokenize(source, tokens, error)) return fail(sink, syntax_error(error.near), ctx);
    ctx.tokens = &tokens;
    ctx.source = source;
    CreationSink creation(sink);
    // An entry left under this name would make the creation fail with error 2714.
    procedures.erase(to_lower(name));
    create_procedure(tokens, 0, tokens.size(), creation, ctx);
    // CreationSink held back the statement end, so the client is sent one here. On success none is
    // sent for the creation, which the client never asked for.
    if (creation.failed) return sink.end_statement(StatementEnd{false, 0, true, false});
    RpcRequest call;
    call.procedure = name;
    call.ordinal_offset = 2;                    // after @stmt and @params
    // With only a statement sent, the minimum is 1, the range is empty and the call has no
    // parameters.
    call.params.assign(request.params.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(request.params.size())),
                       request.params.end());
    execute_rpc(std::move(call), sink);
    procedures.erase(to_lower(name));
}

}  // namespace rowfeed::server

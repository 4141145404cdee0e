// IF ... ELSE, WHILE, BEGIN ... END and RETURN: which statements of a batch or procedure run.
#include "server/engine/SessionImpl.h"

#include "server/engine/Unsupported.h"

namespace rowfeed::server {

bool Session::Impl::starts(const std::vector<Token>& t, const StatementRange& r, std::string_view word) const {
    return t[r.first].is_word(word);
}

// A block's BEGIN is a statement of exactly one token, which keeps BEGIN TRAN and BEGIN TRY apart
// from it.
bool Session::Impl::is_block(const std::vector<Token>& t, const StatementRange& r) const {
    return r.second - r.first == 1 && t[r.first].is_word("begin");
}

// Gives the index just past the unit that starts at k without running anything, so a branch not
// taken can be skipped. For IF, SELECT, ELSE, SELECT at 0 to 3, the first body ends at 2, the ELSE
// is there, and the result is 4.
std::size_t Session::Impl::unit_end(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k) const {
    if (k >= s.size()) return k;
    if (is_try(t, s[k], "begin", "try")) return try_end(t, s, k);
    if (is_block(t, s[k])) {
        int depth = 0;
        for (std::size_t j = k; j < s.size(); ++j) {
            // Depth counts nested blocks, so an inner END does not close the outer one.
            if (is_block(t, s[j])) ++depth;
            else if (s[j].second - s[j].first == 1 && t[s[j].first].is_word("end") && --depth == 0) return j + 1;
        }
        return s.size();
    }
    if (starts(t, s[k], "while")) return unit_end(t, s, k + 1);
    if (starts(t, s[k], "if")) {
        std::size_t end = unit_end(t, s, k + 1);
        // An inner IF takes its ELSE in the recursive call, so an ELSE belongs to the nearest IF.
        if (end < s.size() && starts(t, s[end], "else")) end = unit_end(t, s, end + 1);
        return end;
    }
    return k + 1;
}

void Session::Impl::run_units(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t from, std::size_t to,
               ResultSink& sink, const Context& ctx) {
    for (std::size_t k = from; k < to && !returning && !error_caught && loop_exit == LoopExit::None;) {
        // Cancellation is polled between units, and the flag then stays set for the enclosing
        // levels to see.
        if (sink.cancel_requested()) cancelled = true;
        if (cancelled) return;
        k = run_unit(t, s, k, sink, ctx);
    }
}

// Runs the unit at k and returns where the next one starts, whether or not a body ran. The copied
// context carries this statement's own line for its errors.
std::size_t Session::Impl::run_unit(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k,
                     ResultSink& sink, const Context& ctx) {
    const auto [first, last] = s[k];
    Context statement = ctx;
    statement.line = t[first].line;
    if (is_block(t, s[k])) {
        const std::size_t end = unit_end(t, s, k);
        // The range leaves out the opening BEGIN and the closing END.
        run_units(t, s, k + 1, end - 1, sink, ctx);
        return end;
    }
    if (starts(t, s[k], "if")) {
        const std::size_t body_end = unit_end(t, s, k + 1);
        const bool has_else = body_end < s.size() && starts(t, s[body_end], "else");
        const std::size_t end = has_else ? unit_end(t, s, body_end + 1) : body_end;
        const std::optional<bool> condition = evaluate_condition(t, first + 1, last, sink, statement);
        // No value means that the condition itself failed, so neither branch runs.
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
            // CONTINUE has only ended this pass through the body; unless it is cleared, run_units
            // would refuse to start the next one.
            loop_exit = LoopExit::None;
            if (sink.cancel_requested()) cancelled = true;
        }
        // Cleared so that a BREAK meant for this loop does not also end an enclosing one.
        loop_exit = LoopExit::None;
        return end;
    }
    if (is_try(t, s[k], "begin", "try")) return run_try(t, s, k, sink, ctx);
    if (starts(t, s[k], "merge")) {
        fail(sink, not_supported("MERGE"), statement);
        return k + 1;
    }
    if (starts(t, s[k], "throw")) {
        throw_error(t, first, last, sink, statement);
        return k + 1;
    }
    if (starts(t, s[k], "break") || starts(t, s[k], "continue")) {
        loop_exit = starts(t, s[k], "break") ? LoopExit::Break : LoopExit::Continue;
        return k + 1;
    }
    // An ELSE or END that belongs to an IF or a block is stepped over by the code above, so one
    // that arrives here is a stray.
    if (starts(t, s[k], "else") || starts(t, s[k], "end")) {
        fail(sink, syntax_error(t[first].text), statement);
        return k + 1;
    }
    if (starts(t, s[k], "return")) {
        if (last > first + 1) {
            const auto v = evaluate(t, first + 1, last, sink, statement);
            // Only an integer sets the status, cut to 32 bits. Other values and a bare RETURN
            // leave it as it was, but the batch still ends.
            if (v && v->kind == Value::Kind::Integer) return_status = static_cast<std::int32_t>(v->integer);
        }
        returning = true;
        return k + 1;
    }
    // The flag is noted here and the statement still goes on to run_statement.
    if (last - first == 3 && t[first].is_word("set") && t[first + 1].is_word("xact_abort"))
        xact_abort = t[first + 2].is_word("on");
    // Comparing the counter before and after is how an error reported inside run_statement is
    // noticed below.
    const std::uint64_t errors_before = errors_reported;
    values->arithmetic_warnings.clear();        // a statement sends only its own
    try {
        run_statement(t, first, last, sink, statement);
    } catch (const std::exception& e) {
        // A fault in one statement must not end the session, let alone the server.
        fail(sink, make_error(50000, 16, 1, std::string("Internal error: ") + e.what()), statement);
    }
    // ARITHABORT with ANSI_WARNINGS off makes an arithmetic error end the batch as XACT_ABORT does.
    const bool aborts = xact_abort || values->arithmetic_abort;
    // Cleared after each statement so that one arithmetic fault does not abort a later statement.
    values->arithmetic_abort = false;
    if (aborts && errors_reported != errors_before && !error_caught) abort_batch();
    return k + 1;
}

// Under XACT_ABORT an error rolls the transaction back and ends the batch. (Inside a TRY
// block the CATCH block runs instead and decides about the transaction.)
void Session::Impl::abort_batch() {
    if (values->trancount > 0) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        values->trancount = 0;
        // The cache may describe tables that the rollback has just undone.
        catalogue->forget();
    }
    // Stops run_units and the WHILE loop at their next check.
    returning = true;
}

std::optional<bool> Session::Impl::evaluate_condition(const std::vector<Token>& t, std::size_t first, std::size_t last,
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
    // Wraps the condition as CASE WHEN ... THEN 1 ELSE 0 END, so that evaluate can treat it as a
    // plain value. A comparison with NULL falls to ELSE and counts as false, which stays distinct
    // from the nullopt of a failed evaluation.
    std::vector<Token> expression = {word("CASE"), word("WHEN")};
    expression.insert(expression.end(), t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(last));
    for (const char* w : {"THEN", "1", "ELSE", "0", "END"})
        expression.push_back(word(w, std::isdigit(static_cast<unsigned char>(w[0])) ? TokenKind::Number : TokenKind::Word));
    const auto v = evaluate(expression, 0, expression.size(), sink, ctx);
    if (!v) return std::nullopt;
    return v->kind == Value::Kind::Integer && v->integer != 0;
}

}  // namespace rowfeed::server

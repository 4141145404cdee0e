// BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH, and THROW. An error of severity 11 to 19
// in the TRY block stops it and runs the CATCH block instead, with the error kept for
// ERROR_NUMBER() and its kin; the client does not see the error. THROW outside a TRY block
// ends the batch, as SQL Server ends it.
#include "server/engine/SessionImpl.h"

namespace rowfeed::server {

namespace {

// Passes everything on except the first error, which it keeps and reports to the session.
class CatchingSink : public ResultSink {
public:
    // Both references must outlive the sink; run_try passes the session's error_caught as the
    // flag, so a caught error also shows in the session's state.
    CatchingSink(ResultSink& out, bool& caught_flag) : out_(out), caught_flag_(caught_flag) {}

    // Empty until a first error arrives; run_try reads it after the TRY block to decide whether
    // CATCH runs.
    std::optional<Message> error;

    void begin_result(const std::vector<ColumnInfo>& columns) override { out_.begin_result(columns); }
    void row(const std::vector<Value>& values) override { out_.row(values); }
    void end_statement(const StatementEnd& end) override {
        StatementEnd e = end;
        // Once an error is held back, the end of the statement must not report one either, or the
        // client would learn of a failure whose message it never got.
        if (error) e.error = false;
        out_.end_statement(e);
    }
    void message(const Message& m) override {
        // Severity 10 and below is information and 20 and above is not catchable, so both go on to
        // the client. Of the errors between, the first is kept and later ones are dropped, though
        // each sets the flag.
        if (m.severity > 10 && m.severity < 20) {
            if (!error) error = m;
            caught_flag_ = true;
            return;
        }
        out_.message(m);
    }
    void database_changed(const std::string& from, const std::string& to) override { out_.database_changed(from, to); }
    void return_status(std::int32_t status) override { out_.return_status(status); }
    bool cancel_requested() override { return out_.cancel_requested(); }

private:
    ResultSink& out_;
    bool& caught_flag_;
};

}  // namespace

bool Session::Impl::is_try(const std::vector<Token>& t, const StatementRange& r, std::string_view edge, std::string_view kind) const {
    // The range must be exactly the two words, such as BEGIN TRY; a plain BEGIN does not match.
    return r.second - r.first == 2 && t[r.first].is_word(edge) && t[r.first + 1].is_word(kind);
}

std::optional<std::size_t> Session::Impl::complete_try_end(const std::vector<Token>& t, const std::vector<StatementRange>& s,
                                                           std::size_t k) const {
    // The END of the same kind at the same depth of TRY and CATCH blocks.
    auto matching_end = [&](std::size_t from, std::string_view kind) {
        // s[from] must be the opening BEGIN of this kind. It raises depth to 1, nested blocks
        // raise it further, and the END that brings it back to 0 is the match; s.size() means
        // there is none.
        int depth = 0;
        for (std::size_t j = from; j < s.size(); ++j) {
            if (is_try(t, s[j], "begin", kind)) ++depth;
            else if (is_try(t, s[j], "end", kind) && --depth == 0) return j;
        }
        return s.size();
    };
    const std::size_t end_try = matching_end(k, "try");
    // BEGIN CATCH has to be the very next unit after END TRY.
    if (end_try + 1 >= s.size() || !is_try(t, s[end_try + 1], "begin", "catch")) return std::nullopt;
    const std::size_t end_catch = matching_end(end_try + 1, "catch");
    if (end_catch >= s.size()) return std::nullopt;
    // One past END CATCH. With BEGIN TRY at 0, one statement, END TRY at 2, BEGIN CATCH at 3, one
    // statement and END CATCH at 5, the result is 6.
    return end_catch + 1;
}

std::size_t Session::Impl::try_end(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k) const {
    // An incomplete construct counts as reaching to the end of the units.
    return complete_try_end(t, s, k).value_or(s.size());
}

std::size_t Session::Impl::run_try(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k,
                                   ResultSink& sink, const Context& ctx) {
    const auto complete = complete_try_end(t, s, k);
    if (!complete) {
        Context at = ctx;
        // The error carries the line of BEGIN TRY but names the last token of the last unit;
        // returning s.size() then leaves nothing after it to run.
        at.line = t[s[k].first].line;
        fail(sink, syntax_error(t[s.back().second - 1].text), at);
        return s.size();
    }
    const std::size_t end = *complete;
    // Finds END TRY again, since complete_try_end gives only the far end. The search starts inside
    // the block, hence depth 1.
    std::size_t end_try = k + 1;
    for (int depth = 1; end_try < end; ++end_try) {
        if (is_try(t, s[end_try], "begin", "try")) ++depth;
        else if (is_try(t, s[end_try], "end", "try") && --depth == 0) break;
    }
    CatchingSink catching(sink, error_caught);
    // The flag is shared by nested TRY blocks, so the outer value is put aside and restored before
    // CATCH runs. An error raised in CATCH goes to the outer sink and can then mark the outer
    // block.
    const bool outer_caught = error_caught;
    error_caught = false;
    run_units(t, s, k + 1, end_try, catching, ctx);
    error_caught = outer_caught;
    if (!catching.error) return end;
    returning = false;      // a THROW in the TRY block ends it, not the batch
    // A CATCH block may itself hold a TRY, so the error of the enclosing CATCH is saved and put
    // back afterwards.
    std::optional<Message> outer = values->caught;
    values->caught = catching.error;
    // Skips END TRY and BEGIN CATCH and stops before END CATCH: units 4 up to 5 in a six-unit
    // construct. It uses the original sink, so this block does not catch its own errors.
    run_units(t, s, end_try + 2, end - 1, sink, ctx);
    values->caught = std::move(outer);
    return end;
}

void Session::Impl::throw_error(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink,
                                const Context& ctx) {
    if (last - first == 1) {
        if (!values->caught)
            return fail(sink, make_error(10704, 15, 1, "To rethrow an error, a THROW statement must be used inside a CATCH block."), ctx);
        // A bare THROW sends the kept message again unchanged, with its own number and severity,
        // instead of building a new one.
        Message again = *values->caught;
        sink.message(again);
        sink.end_statement(StatementEnd{false, 0, true, ctx.in_procedure});
        // Stops the units that follow. If an enclosing TRY catches the message, its run_try clears
        // this again.
        returning = true;
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> items;
    // Splits number, text and state at the separators item_end finds; e + 1 steps over each one.
    for (std::size_t i = first + 1; i < last;) {
        const std::size_t e = item_end(t, i, last);
        items.emplace_back(i, e);
        i = e + 1;
    }
    if (items.size() != 3) return fail(sink, syntax_error("THROW"), ctx);
    const auto number = evaluate(t, items[0].first, items[0].second, sink, ctx);
    const auto text = evaluate(t, items[1].first, items[1].second, sink, ctx);
    const auto state = evaluate(t, items[2].first, items[2].second, sink, ctx);
    if (!number || !text || !state) return;
    if (number->kind != Value::Kind::Integer || number->integer < 50000 || number->integer > INT32_MAX)
        return fail(sink, make_error(35100, 16, 10, "Error number " + std::to_string(number->integer) +
                                                        " in the THROW statement is outside the valid range. Specify an error number in the valid range of 50000 to 2147483647."), ctx);
    // The state is held to 0 to 255, so 300 becomes 255; a value that is not an integer gives 1.
    const int st = state->kind == Value::Kind::Integer ? static_cast<int>(std::clamp<std::int64_t>(state->integer, 0, 255)) : 1;
    // The severity is fixed at 16, which lies in the range CatchingSink catches.
    fail(sink, make_error(static_cast<int>(number->integer), 16, st, text->kind == Value::Kind::Bytes ? text->bytes : std::string()), ctx);
    returning = true;
}

}  // namespace rowfeed::server

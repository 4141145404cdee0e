/*
 * Checks a split batch in one pass over its ranges, keeping a stack of open blocks, TRYs and
 * CATCHes, and returns the first error found or nothing. Ranges that are not block markers go to
 * statement_error for their parentheses and CASE expressions. It relies on each range being
 * non-empty and on markers standing alone, as split_statements produces them.
 */
#include "server/engine/BatchSyntax.h"

#include "server/engine/Errors.h"

namespace rowfeed::server {

namespace {

Message near(const Token& t) {
    Message m = syntax_error(t.text);
    m.line = t.line;
    return m;
}

// The exact length keeps BEGIN TRAN, a range of two tokens, from matching a plain BEGIN.
bool is_unit(const std::vector<Token>& t, const StatementRange& r, std::string_view first, std::string_view second = {}) {
    const std::size_t n = second.empty() ? 1 : 2;
    return r.second - r.first == n && t[r.first].is_word(first) && (second.empty() || t[r.first + 1].is_word(second));
}

// An END with no CASE open is passed over, since a procedure body arrives as one range with its
// block ENDs inside.
std::optional<Message> statement_error(const std::vector<Token>& t, const StatementRange& r) {
    int depth = 0, cases = 0;
    for (std::size_t i = r.first; i < r.second; ++i) {
        if (t[i].is_symbol("(")) ++depth;
        else if (t[i].is_symbol(")") && --depth < 0) return near(t[i]);
        else if (t[i].is_word("case")) ++cases;
        else if (t[i].is_word("end") && cases > 0) --cases;
    }
    // A missing closer shows only at the end, so SELECT (1 + 2 is reported near 2.
    if (depth > 0 || cases > 0) return near(t[r.second - 1]);
    return std::nullopt;
}

}  // namespace

std::optional<Message> batch_syntax_error(const std::vector<Token>& t, const std::vector<StatementRange>& s) {
    enum class Open { Block, Try, Catch };
    std::vector<Open> open;
    bool catch_due = false;         // END TRY must be followed by BEGIN CATCH
    for (const auto& r : s) {
        if (catch_due && !is_unit(t, r, "begin", "catch")) return near(t[r.first]);
        catch_due = false;
        if (t[r.first].is_word("create") && r.first + 1 < r.second &&
            (t[r.first + 1].is_word("procedure") || t[r.first + 1].is_word("proc")))
            return statement_error(t, r);       // the body runs to the end of the batch
        if (is_unit(t, r, "begin")) open.push_back(Open::Block);
        else if (is_unit(t, r, "begin", "try")) open.push_back(Open::Try);
        else if (is_unit(t, r, "begin", "catch")) open.push_back(Open::Catch);
        else if (is_unit(t, r, "end") || is_unit(t, r, "end", "try") || is_unit(t, r, "end", "catch")) {
            const Open expected = is_unit(t, r, "end") ? Open::Block : is_unit(t, r, "end", "try") ? Open::Try : Open::Catch;
            // Only the innermost opener may be closed: BEGIN TRY, BEGIN, END TRY fails at the END
            // because a block is on top.
            if (open.empty() || open.back() != expected) return near(t[r.first]);
            open.pop_back();
            catch_due = expected == Open::Try;
        } else if (auto e = statement_error(t, r)) {
            return e;
        }
    }
    if ((!open.empty() || catch_due) && !s.empty()) return near(t[s.back().second - 1]);
    return std::nullopt;
}

}  // namespace rowfeed::server

/*
 * Cuts a token list into statement ranges in one forward pass. The pass tracks parenthesis depth,
 * open CASE expressions and open blocks, and cuts at semicolons, at block and TRY/CATCH markers,
 * and at statement keywords that continues does not claim for the current statement. Ranges are
 * index pairs into the caller's tokens, come out in source order and leave out the semicolons that
 * end them.
 */
#include "server/engine/Batch.h"

#include <array>
#include <string_view>

namespace rowfeed::server {

namespace {

// WITH is not listed, so a common table expression starts its own range only after a semicolon or
// another cut.
constexpr std::array<std::string_view, 30> statement_words = {
    "break", "continue", "select", "insert", "update", "delete", "create", "drop", "alter", "truncate", "begin", "commit",
    "rollback", "save", "set", "use", "exec", "execute", "waitfor", "readtext", "writetext", "declare",
    "print", "raiserror", "if", "while", "return", "dbcc", "throw", "merge"};

bool starts_statement(const Token& t) {
    if (t.kind != TokenKind::Word) return false;
    for (auto w : statement_words)
        if (t.is_word(w)) return true;
    return false;
}

class Splitter {
public:
    explicit Splitter(const std::vector<Token>& tokens) : t_(tokens) {}

    std::vector<StatementRange> run() {
        std::vector<StatementRange> out;
        std::size_t start = 0;
        int depth = 0;
        int cases = 0;          // CASE expressions open in the current statement
        int blocks = 0;         // BEGIN ... END blocks open
        auto close_statement = [&](std::size_t i) {
            // The test drops empty ranges, so two semicolons in a row add nothing. Resetting cases
            // confines a CASE that lacks its END to its own statement.
            if (i > start) out.emplace_back(start, i);
            start = i;
            cases = 0;
        };
        for (std::size_t i = 0; i < t_.size(); ++i) {
            const Token& t = t_[i];
            if (t.is_symbol("(")) ++depth;
            else if (t.is_symbol(")") && depth > 0) --depth;
            // Once the statement is known to be a procedure definition no later token can cut it,
            // not even a semicolon. The final push after the loop emits it.
            if (i > start && (t_[start].is_word("create") || t_[start].is_word("alter")) && is_procedure(start)) continue;
            if (t.is_symbol(";") && depth == 0) {
                close_statement(i);
                start = i + 1;
                continue;
            }
            if (t.is_word("case")) ++cases;
            // This test must precede the block test below, which would otherwise take the BEGIN of
            // BEGIN TRY for a plain block.
            if (depth == 0 && cases == 0 && is_try_catch_edge(i)) {
                // BEGIN TRY, END TRY, BEGIN CATCH and END CATCH stand alone.
                close_statement(i);
                out.emplace_back(i, i + 2);
                start = i + 2;
                ++i;
                continue;
            }
            // An END closes the innermost CASE first. In BEGIN SELECT CASE WHEN 1 = 1 THEN 2 END
            // END, the first END finds cases at 1 and only lowers it to 0; the second finds cases
            // 0 and blocks 1, so it becomes a range of its own.
            if (depth == 0 && cases == 0 && (t.is_word("else") || (t.is_word("end") && blocks > 0) || is_block_begin(i))) {
                // ELSE, END and a block's BEGIN stand alone.
                close_statement(i);
                out.emplace_back(i, i + 1);
                start = i + 1;
                if (t.is_word("end")) --blocks;
                else if (t.is_word("begin")) ++blocks;
                continue;
            }
            if (t.is_word("end") && cases > 0) --cases;
            // IF 1 = 1 SELECT 2 gives [0, 4) for the condition and [4, 6) for the SELECT. Keywords
            // inside parentheses, such as a subquery's SELECT, never cut.
            if (depth == 0 && i > start && starts_statement(t) && !continues(start, i)) close_statement(i);
        }
        if (start < t_.size()) out.emplace_back(start, t_.size());
        return out;
    }

private:
    bool is_try_catch_edge(std::size_t i) const {
        return (t_[i].is_word("begin") || t_[i].is_word("end")) && i + 1 < t_.size() &&
               (t_[i + 1].is_word("try") || t_[i + 1].is_word("catch"));
    }

    bool is_block_begin(std::size_t i) const {
        if (!t_[i].is_word("begin")) return false;
        // A BEGIN that ends the batch counts as a block, which batch_syntax_error then finds
        // unclosed.
        if (i + 1 >= t_.size()) return true;
        const Token& next = t_[i + 1];
        return !(next.is_word("tran") || next.is_word("transaction") || next.is_word("distributed"));
    }

    bool is_procedure(std::size_t start) const {
        return start + 1 < t_.size() && (t_[start + 1].is_word("procedure") || t_[start + 1].is_word("proc"));
    }

    // Looks for word from start up to but not including i, skipping anything in parentheses, so
    // that continues can tell whether a clause has already been used.
    bool seen_at_depth0(std::size_t start, std::size_t i, std::string_view word) const {
        int depth = 0;
        for (std::size_t k = start; k < i; ++k) {
            if (t_[k].is_symbol("(")) ++depth;
            else if (t_[k].is_symbol(")")) --depth;
            else if (depth == 0 && t_[k].is_word(word)) return true;
        }
        return false;
    }

    // Whether the keyword at i belongs to the statement that began at start.
    bool continues(std::size_t start, std::size_t i) const {
        // The caller guarantees i > start, so i - 1 is a valid index.
        const Token& prev = t_[i - 1];
        const Token& t = t_[i];
        const Token& first = t_[start];
        if (prev.is_word("union") || prev.is_word("all") || prev.is_word("except") || prev.is_word("intersect") ||
            prev.is_word("as"))
            return true;
        // INSERT takes one row source. In INSERT t SELECT 1 SELECT 2 the first SELECT belongs to
        // it and the second starts a statement; after VALUES (1) even the first does.
        if (t.is_word("select") && first.is_word("insert") && !seen_at_depth0(start, i, "values") &&
            !seen_at_depth0(start, i, "select"))
            return true;
        if ((t.is_word("exec") || t.is_word("execute")) && first.is_word("insert") &&
            !seen_at_depth0(start, i, "values") && !seen_at_depth0(start, i, "select"))
            return true;
        // The first SET is the UPDATE's own; a second one at depth 0 is a new SET statement.
        if (t.is_word("set") && first.is_word("update") && !seen_at_depth0(start, i, "set")) return true;
        // WITH name AS (...) is followed by the statement it serves.
        if (first.is_word("with") && !seen_at_depth0(start, i, "select") && !seen_at_depth0(start, i, "insert") &&
            !seen_at_depth0(start, i, "update") && !seen_at_depth0(start, i, "delete"))
            return true;
        // Covers foreign key actions such as ON DELETE SET NULL.
        if (t.is_word("set") && (prev.is_word("delete") || prev.is_word("update"))) return true;
        // MERGE runs to its semicolon: its WHEN clauses hold INSERT, UPDATE and DELETE.
        if (first.is_word("merge")) return true;
        // In ON DELETE CASCADE the DELETE names a foreign key action, not a statement.
        if ((t.is_word("delete") || t.is_word("update")) && prev.is_word("on") &&
            (first.is_word("create") || first.is_word("alter")))
            return true;
        return false;
    }

    const std::vector<Token>& t_;
};

}  // namespace

std::vector<StatementRange> split_statements(const std::vector<Token>& tokens) { return Splitter(tokens).run(); }

}  // namespace rowfeed::server

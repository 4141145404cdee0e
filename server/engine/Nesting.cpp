// How deeply a batch nests. Running a batch recurses once per level of parentheses, CASE,
// BEGIN ... END, IF, WHILE and ELSE, so a batch nested past max_nesting_depth is refused
// whole, before anything runs, as a batch that does not compile is. The check looks at each
// token and statement once and itself recurses no deeper than the limit, so its work is
// bounded by the size of the batch whatever its shape.
#include "server/engine/SessionImpl.h"

namespace rowfeed::server {

namespace {

// Parentheses and CASE are counted apart, so that neither an END nor a ')' can hide a
// level of the other.
bool expressions_nest_too_deeply(const std::vector<Token>& t) {
    int parentheses = 0;
    int cases = 0;
    for (const Token& token : t) {
        if (token.is_symbol("(")) ++parentheses;
        else if (token.is_symbol(")") && parentheses > 0) --parentheses;
        else if (token.is_word("case")) ++cases;
        else if (token.is_word("end") && cases > 0) --cases;
        if (parentheses > max_nesting_depth || cases > max_nesting_depth) return true;
    }
    return false;
}

}  // namespace

std::optional<std::size_t> Session::Impl::nested_unit_end(const std::vector<Token>& t, const std::vector<StatementRange>& s,
                                                          std::size_t k, int depth) const {
    if (k >= s.size()) return k;
    if (depth > max_nesting_depth) return std::nullopt;
    if (is_block(t, s[k])) {
        std::size_t j = k + 1;
        while (j < s.size() && !(s[j].second - s[j].first == 1 && t[s[j].first].is_word("end"))) {
            const auto next = nested_unit_end(t, s, j, depth + 1);
            if (!next) return std::nullopt;
            j = *next;
        }
        return std::min(j + 1, s.size());
    }
    if (starts(t, s[k], "while")) return nested_unit_end(t, s, k + 1, depth + 1);
    if (starts(t, s[k], "if")) {
        auto end = nested_unit_end(t, s, k + 1, depth + 1);
        if (end && *end < s.size() && starts(t, s[*end], "else")) end = nested_unit_end(t, s, *end + 1, depth + 1);
        return end;
    }
    return k + 1;
}

bool Session::Impl::nested_too_deeply(const std::vector<Token>& t, const std::vector<StatementRange>& s) const {
    if (expressions_nest_too_deeply(t)) return true;
    for (std::size_t k = 0; k < s.size();) {
        const auto next = nested_unit_end(t, s, k, 1);
        if (!next) return true;
        k = *next;
    }
    return false;
}

}  // namespace rowfeed::server

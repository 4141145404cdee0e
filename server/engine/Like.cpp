/*
 * Decides whether a text matches a LIKE pattern and gives SQLite that test as its like(). Text,
 * pattern and escape are first turned into lower-case code points, so matching compares one
 * character with one character. A forward walk handles everything but %, which tries the rest of
 * the pattern at one text position after another. Those trials share a table of failures, so
 * patterns with several % do not repeat work.
 */
#include "server/engine/Like.h"

#include "server/engine/Errors.h"
#include "server/engine/Unicode.h"

#include <string>
#include <vector>

namespace rowfeed::server {

namespace {

std::u32string code_points(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out += to_lower(next_code_point(s, i));
    return out;
}

class Matcher {
public:
    // One flag for each pair of pattern and text positions, ends included: a pattern of 3 and a
    // text of 5 need 4 * 6 = 24. The sizes come from p_ and s_, so those must stay declared before
    // failed_.
    Matcher(std::u32string text, std::u32string pattern, char32_t escape)
        : s_(std::move(text)), p_(std::move(pattern)), escape_(escape), failed_((p_.size() + 1) * (s_.size() + 1), false) {}

    bool match(std::size_t pi, std::size_t si) {
        while (pi < p_.size()) {
            const char32_t c = p_[pi];
            // Tested before the wildcards, so that an escaped % is compared as itself; an escape
            // that ends the pattern has nothing to protect and falls through.
            if (escape_ && c == escape_ && pi + 1 < p_.size()) {
                if (si >= s_.size() || s_[si] != p_[pi + 1]) return false;
                pi += 2;
                ++si;
            } else if (c == U'%') {
                while (pi < p_.size() && p_[pi] == U'%') ++pi;
                if (pi == p_.size()) return true;
                // A position already tried from here cannot match: each pair fails once.
                for (std::size_t k = si; k <= s_.size(); ++k) {
                    // With a text of 5, pattern position 2 and text position 3 use flag 2 * 6 + 3
                    // = 15.
                    if (failed_[pi * (s_.size() + 1) + k]) continue;
                    if (match(pi, k)) return true;
                    failed_[pi * (s_.size() + 1) + k] = true;
                }
                return false;
            } else if (c == U'_') {
                if (si >= s_.size()) return false;
                ++pi;
                ++si;
            } else if (c == U'[' && set_end(pi) != std::u32string::npos) {
                const std::size_t end = set_end(pi);
                if (si >= s_.size() || !in_set(pi + 1, end, s_[si])) return false;
                pi = end + 1;
                ++si;
            } else {
                // Also reached by a '[' whose set never closes, which then stands for itself.
                if (si >= s_.size() || s_[si] != c) return false;
                ++pi;
                ++si;
            }
        }
        return si == s_.size();
    }

private:
    // The ']' closing the set opened at open; a ']' right after '[' or '[^' belongs to it.
    std::size_t set_end(std::size_t open) const {
        std::size_t k = open + 1;
        if (k < p_.size() && p_[k] == U'^') ++k;
        // In '[]a]' the first ']' is skipped and the one at index 3 closes the set.
        if (k < p_.size() && p_[k] == U']') ++k;
        for (; k < p_.size(); ++k)
            if (p_[k] == U']') return k;
        return std::u32string::npos;
    }

    bool in_set(std::size_t first, std::size_t end, char32_t c) const {
        const bool negated = first < end && p_[first] == U'^' && first + 1 < end;
        if (negated) ++first;
        bool found = false;
        for (std::size_t k = first; k < end && !found; ++k) {
            // A '-' makes a range only with a character on both sides of it inside the set; in
            // '[a-]' it is a plain member.
            if (k + 2 < end && p_[k + 1] == U'-') {
                found = p_[k] <= c && c <= p_[k + 2];
                k += 2;
            } else {
                found = p_[k] == c;
            }
        }
        return found != negated;
    }

    std::u32string s_, p_;
    char32_t escape_;
    std::vector<bool> failed_;
};

std::string_view text_of(sqlite3_value* v) {
    // The text call comes first because it may convert the value, and the byte count must be that
    // of the converted text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// like(pattern, text[, escape]): SQLite's argument order for "text LIKE pattern".
void like_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc > 2 && sqlite3_value_type(argv[2]) == SQLITE_NULL))
        return sqlite3_result_null(ctx);
    char32_t escape = 0;
    if (argc > 2) {
        const std::u32string e = code_points(text_of(argv[2]));
        if (e.size() != 1) {
            const std::string encoded = encode_function_error(506, 16, 1, "The invalid escape character \"" +
                                                                            std::string(text_of(argv[2])) + "\" was specified in a LIKE predicate.");
            return sqlite3_result_error(ctx, encoded.c_str(), static_cast<int>(encoded.size()));
        }
        escape = e[0];
    }
    sqlite3_result_int(ctx, like_matches(text_of(argv[1]), text_of(argv[0]), escape));
}

}  // namespace

bool like_matches(std::string_view text, std::string_view pattern, char32_t escape) {
    // The escape is folded like the pattern; otherwise an upper-case one would never be found
    // there.
    return Matcher(code_points(text), code_points(pattern), escape ? to_lower(escape) : 0).match(0, 0);
}

void register_like(sqlite3* db) {
    // SQLite calls like() with three arguments when the operator has an ESCAPE clause and with two
    // otherwise, so both forms are replaced.
    for (int args : {2, 3})
        sqlite3_create_function_v2(db, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like_function, nullptr,
                                   nullptr, nullptr);
}

}  // namespace rowfeed::server

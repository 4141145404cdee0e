/*
 * Cuts T-SQL text into tokens in one pass from left to right, and holds the small text and list
 * helpers used on them. The scanner alternates between skipping blanks and comments and reading
 * one token, with the position, line number and line-break mark shared by both steps. Reading a
 * token looks ahead first, then moves the position, then stores the token, and that order is what
 * makes offsets and line numbers right. A character that starts nothing else becomes a symbol, so
 * only an unclosed quote, bracket or comment makes it fail.
 */
#include "server/engine/Tokenizer.h"

#include <cctype>

namespace rowfeed::server {

namespace {

// Bytes from 0x80 up count as letters, so a name in UTF-8 stays one word. '$' may stand inside a
// word but not begin one.
bool is_word_start(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool is_word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c >= 0x80; }

class Scanner {
public:
    Scanner(std::string_view sql, std::vector<Token>& tokens, TokenizeError& error)
        : sql_(sql), tokens_(tokens), error_(error) {}

    bool run() {
        while (skip_blanks_and_comments()) {
            // An unclosed comment also makes the skip return true, so failed_ has to be looked at
            // before a token is read.
            if (failed_) return false;
            if (!scan_token()) return false;
        }
        return !failed_;
    }

private:
    // Look-ahead past the end gives '\0', which matches none of the tests, so callers need no
    // bounds check.
    char at(std::size_t i) const { return i < sql_.size() ? sql_[i] : '\0'; }

    // The one place that moves pos_. Line breaks inside strings and comments are therefore counted
    // as well.
    void advance_to(std::size_t next) {
        for (std::size_t i = pos_; i < next && i < sql_.size(); ++i)
            if (sql_[i] == '\n') { ++line_; newline_ = true; }
        pos_ = next;
    }

    // Called before advance_to, so line_ is still the line where the unclosed text began. Returns
    // false so that a caller can return its result directly.
    bool fail(std::string near) {
        error_.near = std::move(near);
        error_.line = line_;
        failed_ = true;
        return false;
    }

    // Returns false at the end of the text.
    bool skip_blanks_and_comments() {
        while (pos_ < sql_.size()) {
            const char c = sql_[pos_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                advance_to(pos_ + 1);
            } else if (c == '-' && at(pos_ + 1) == '-') {
                const auto eol = sql_.find('\n', pos_);
                advance_to(eol == std::string_view::npos ? sql_.size() : eol);
            } else if (c == '/' && at(pos_ + 1) == '*') {
                const auto close = sql_.find("*/", pos_ + 2);
                if (close == std::string_view::npos) {
                    fail(std::string(sql_.substr(pos_, 20)));
                    // True means only that the end was not reached; run finds the failure in
                    // failed_.
                    return true;
                }
                advance_to(close + 2);
            } else {
                return true;
            }
        }
        return false;
    }

    // Call it after advance_to, since end is taken from pos_. The line and line-break mark were
    // noted before the move, so they describe where the token starts.
    void push(TokenKind kind, std::string text, std::size_t begin) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.begin = begin;
        t.end = pos_;
        t.line = token_line_;
        t.newline_before = token_newline_;
        tokens_.push_back(std::move(t));
    }

    // A quoted run ending in close, where a doubled close stands for itself.
    bool scan_quoted(TokenKind kind, char close, std::size_t content_start) {
        const std::size_t begin = pos_;
        std::string text;
        std::size_t i = content_start;
        for (;;) {
            if (i >= sql_.size()) return fail(std::string(sql_.substr(begin, 40)));
            if (sql_[i] == close) {
                // 'it''s' is stored as it's, and [a]]b] as a]b.
                if (at(i + 1) == close) { text += close; i += 2; continue; }
                break;
            }
            text += sql_[i++];
        }
        advance_to(i + 1);
        push(kind, std::move(text), begin);
        return true;
    }

    bool scan_token() {
        // Noted now because a token of several lines will move line_ on. The first token of the
        // text counts as standing on a new line.
        token_line_ = line_;
        token_newline_ = newline_ || tokens_.empty();
        newline_ = false;
        const std::size_t begin = pos_;
        const unsigned char c = static_cast<unsigned char>(sql_[pos_]);
        if (c == '\'') return scan_quoted(TokenKind::String, '\'', pos_ + 1);
        // Must come before the test for words, or N would become a word of its own in front of the
        // string.
        if ((c == 'N' || c == 'n') && at(pos_ + 1) == '\'') return scan_quoted(TokenKind::String, '\'', pos_ + 2);
        if (c == '"') return scan_quoted(TokenKind::DoubleQuoted, '"', pos_ + 1);
        if (c == '[') return scan_quoted(TokenKind::Bracketed, ']', pos_ + 1);
        // Must come before the test for numbers, or 0x1A would split into 0 and x1A. A bare 0x
        // gives a Hex token with empty text.
        if (c == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'X')) {
            std::size_t i = pos_ + 2;
            while (std::isxdigit(static_cast<unsigned char>(at(i)))) ++i;
            std::string digits(sql_.substr(pos_ + 2, i - pos_ - 2));
            advance_to(i);
            push(TokenKind::Hex, std::move(digits), begin);
            return true;
        }
        if (std::isdigit(c) || (c == '.' && std::isdigit(static_cast<unsigned char>(at(pos_ + 1))))) {
            std::size_t i = pos_;
            while (std::isdigit(static_cast<unsigned char>(at(i)))) ++i;
            if (at(i) == '.') { ++i; while (std::isdigit(static_cast<unsigned char>(at(i)))) ++i; }
            // The 'e' belongs to the number only when digits follow, with or without a sign: 1E-5
            // is one token, while 1e gives the number 1 and the word e.
            if ((at(i) == 'e' || at(i) == 'E') &&
                (std::isdigit(static_cast<unsigned char>(at(i + 1))) ||
                 ((at(i + 1) == '-' || at(i + 1) == '+') && std::isdigit(static_cast<unsigned char>(at(i + 2)))))) {
                i += 2;
                while (std::isdigit(static_cast<unsigned char>(at(i)))) ++i;
            }
            std::string text(sql_.substr(pos_, i - pos_));
            advance_to(i);
            push(TokenKind::Number, std::move(text), begin);
            return true;
        }
        if (c == '@') {
            std::size_t i = pos_ + 1;
            // Takes the second '@' of names such as @@ROWCOUNT, which is_word_char would not
            // accept.
            if (at(i) == '@') ++i;
            while (is_word_char(static_cast<unsigned char>(at(i)))) ++i;
            std::string text(sql_.substr(pos_, i - pos_));
            advance_to(i);
            push(TokenKind::Variable, std::move(text), begin);
            return true;
        }
        if (is_word_start(c)) {
            std::size_t i = pos_ + 1;
            while (is_word_char(static_cast<unsigned char>(at(i)))) ++i;
            std::string text(sql_.substr(pos_, i - pos_));
            advance_to(i);
            push(TokenKind::Word, std::move(text), begin);
            return true;
        }
        // Tried before single characters, so that '<=' doesn't become '<' and '='.
        static constexpr std::string_view two_char[] = {"<>", "!=", "<=", ">=", "!<", "!>", "||"};
        for (auto op : two_char) {
            if (sql_.substr(pos_, 2) == op) {
                advance_to(pos_ + 2);
                push(TokenKind::Symbol, std::string(op), begin);
                return true;
            }
        }
        advance_to(pos_ + 1);
        push(TokenKind::Symbol, std::string(1, static_cast<char>(c)), begin);
        return true;
    }

    std::string_view sql_;
    std::vector<Token>& tokens_;
    TokenizeError& error_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int token_line_ = 1;
    bool newline_ = false;
    bool token_newline_ = false;
    bool failed_ = false;
};

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
    // Equal lengths let the loop index both texts with one counter.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string to_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only a plain Word can match, so [select] is never taken for the keyword.
bool Token::is_word(std::string_view w) const { return kind == TokenKind::Word && iequals(text, w); }

std::size_t item_end(const std::vector<Token>& t, std::size_t first, std::size_t last) {
    std::size_t e = first;
    int depth = 0;
    // For the tokens f ( a , b ) , c the comma at index 3 is at depth 1 and passed over, and the
    // result is 6. The comma itself isn't part of the item, so a caller steps over it to reach the
    // next one.
    while (e < last && !(depth == 0 && t[e].is_symbol(","))) {
        if (t[e].is_symbol("(")) ++depth;
        else if (t[e].is_symbol(")")) --depth;
        ++e;
    }
    return e;
}

bool tokenize(std::string_view sql, std::vector<Token>& tokens, TokenizeError& error) {
    // Tokens of an earlier call are dropped. After a failure the vector holds those read before
    // the unclosed text, and error is written only in that case.
    tokens.clear();
    return Scanner(sql, tokens, error).run();
}

}  // namespace rowfeed::server

// Splits T-SQL text into tokens: the translator rewrites statements token by token, so that
// quotes, brackets and comments are understood once, here, and never by pattern matching.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server {

enum class TokenKind {
    Word,            // identifier or keyword
    Bracketed,       // [identifier]; text holds the name
    DoubleQuoted,    // "text"; text holds the content
    String,          // 'text' or N'text'; text holds the content, quotes undoubled
    Number,          // 12, 1.5, 1E20
    Hex,             // 0x0A1B; text holds the digits
    Variable,        // @name or @@name, as written
    Symbol,          // operators and punctuation: ( ) , ; . = <> != <= >= + - * / % etc.
};

struct Token {
    TokenKind kind = TokenKind::Symbol;
    std::string text;
    std::size_t begin = 0;      // offset of the token in the source
    std::size_t end = 0;        // offset just past it
    int line = 1;               // line of the batch it starts on
    bool newline_before = false;

    bool is_word(std::string_view w) const;         // a Word equal to w without regard to case
    bool is_symbol(std::string_view s) const { return kind == TokenKind::Symbol && text == s; }
    bool is_name() const { return kind == TokenKind::Word || kind == TokenKind::Bracketed; }
};

struct TokenizeError {
    std::string near;           // the text the message names
    int line = 1;
};

// Fills tokens; on an unterminated string, bracket or comment returns false with error set.
bool tokenize(std::string_view sql, std::vector<Token>& tokens, TokenizeError& error);

// Where the item of a comma-separated list that starts at first ends: at the next comma
// outside parentheses, or at last.
std::size_t item_end(const std::vector<Token>& t, std::size_t first, std::size_t last);

bool iequals(std::string_view a, std::string_view b);
std::string to_lower(std::string_view s);

}  // namespace rowfeed::server

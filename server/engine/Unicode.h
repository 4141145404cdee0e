// UTF-8 decoding and case mapping for the string functions and the text collation, so that
// 'Müller' and 'MÜLLER' compare equal and upper() changes more than ASCII letters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rowfeed::server {

// The code point starting at i, advancing i; an invalid byte reads as itself.
char32_t next_code_point(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t c);

char32_t to_upper(char32_t c);
char32_t to_lower(char32_t c);

// Three-way comparison ignoring case and trailing blanks.
int compare_ignoring_case(std::string_view a, std::string_view b);

}  // namespace rowfeed::server

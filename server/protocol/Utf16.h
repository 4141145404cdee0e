// TDS carries SQL text, names and messages as UTF-16LE; the engine works in UTF-8.
// Ill-formed input (an odd byte count, a lone surrogate, a bad UTF-8 sequence) becomes
// U+FFFD rather than an error, so a message is never lost over one bad character.
#pragma once

#include <string>
#include <string_view>

namespace rowfeed::server::protocol {

std::string utf16le_to_utf8(std::string_view utf16);
std::string utf8_to_utf16le(std::string_view utf8);

// Number of UTF-16 code units the UTF-8 text becomes.
std::size_t utf16_length(std::string_view utf8);

}  // namespace rowfeed::server::protocol

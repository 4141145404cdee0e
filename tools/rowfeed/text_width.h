// How many terminal cells a UTF-8 text takes: East Asian wide characters and emoji take two,
// combining marks none, everything else one. Fixed here rather than asked of the locale, so
// a table lines up the same whatever the environment says.
#pragma once

#include <cstddef>
#include <string_view>

namespace rowfeed::shell {

std::size_t display_width(std::string_view text);

// The length in bytes of the longest start of text that fits into width cells.
std::size_t prefix_fitting(std::string_view text, std::size_t width);

}  // namespace rowfeed::shell

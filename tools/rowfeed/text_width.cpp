// Cell widths of UTF-8 text; see text_width.h.
#include "tools/rowfeed/text_width.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace rowfeed::shell {

namespace {

// Both ends are inclusive, so a single character has first equal to last.
struct Range {
    std::uint32_t first, last;
};

// The wide and fullwidth blocks of East Asian scripts and the emoji blocks.
constexpr Range wide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x26AA, 0x26AB},
    {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2755},   {0x2795, 0x2797},
    {0x2B1B, 0x2B1C},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Combining marks and the joiners and selectors that shape the character before them.
constexpr Range zero[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};

// Binary search, so a table must stay sorted by first and its ranges must not overlap.
template <std::size_t N>
bool within(const Range (&ranges)[N], std::uint32_t code) {
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), code,
                                        [](std::uint32_t c, const Range& r) { return c < r.first; });
    // Only the last range starting at or before the code can hold it. For 0x2616 in wide that is
    // 0x2614 to 0x2615, which ends too early, so the answer is false. A code below the first range
    // has no such candidate.
    return after != std::begin(ranges) && code <= std::prev(after)->last;
}

// Decodes the character at text[at]; a byte that starts no valid sequence is one character.
std::uint32_t next_code(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // ASCII, a stray continuation byte and a sequence cut off by the end of the text all count as
    // one byte, which keeps the reads below within the text.
    if (extra == 0 || at + static_cast<std::size_t>(extra) >= text.size()) {
        ++at;
        return lead;
    }
    // Keeps the lead byte's payload: five bits for a two-byte sequence, four for three bytes and
    // three for four.
    std::uint32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((byte & 0xC0) != 0x80) {
            // Moves past the lead byte only, so the byte that broke the sequence is decoded afresh
            // as a possible start.
            ++at;
            return lead;
        }
        code = (code << 6) | (byte & 0x3F);
    }
    at += static_cast<std::size_t>(extra) + 1;
    return code;
}

// A code in neither table takes one cell, and so does a byte that next_code returned undecoded,
// since both tables start above 0xFF.
std::size_t cells(std::uint32_t code) {
    if (within(zero, code))
        return 0;
    return within(wide, code) ? 2 : 1;
}

}  // namespace

std::size_t display_width(std::string_view text) {
    // Most values are ASCII, one cell a byte.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text.size();
    std::size_t width = 0;
    // next_code moves at forward by at least one byte on each call, which ends the loop.
    for (std::size_t at = 0; at < text.size();)
        width += cells(next_code(text, at));
    return width;
}

// Returns a length in bytes, not cells, and never cuts a valid sequence. For an ASCII letter
// followed by a wide three-byte character, width 2 gives 1 and width 3 gives 4.
std::size_t prefix_fitting(std::string_view text, std::size_t width) {
    std::size_t used = 0, at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        const std::size_t need = cells(next_code(text, next));
        // A zero-width mark still passes when the width is used up, so it stays with the character
        // it belongs to.
        if (used + need > width)
            break;
        used += need;
        at = next;
    }
    return at;
}

}  // namespace rowfeed::shell

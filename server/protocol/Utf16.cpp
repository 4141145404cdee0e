/*
 * Converts text between UTF-16LE and UTF-8 and counts the UTF-16 units a UTF-8 string needs.
 * Ill-formed input never fails: U+FFFD takes its place. Encoding and counting both decode through
 * next_utf8, so the count is half the byte length of the encoded text.
 */
#include "server/protocol/Utf16.h"

#include <cstdint>

namespace rowfeed::server::protocol {
namespace {

constexpr char32_t replacement = 0xFFFD;

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_utf16(std::string& out, char32_t c) {
    auto unit = [&out](char32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
        c -= 0x10000;
        unit(0xD800 + (c >> 10));
        unit(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one code point at pos, advancing it; ill-formed sequences give U+FFFD.
char32_t next_utf8(std::string_view s, std::size_t& pos) {
    // The caller must ensure pos is inside the string. At least one byte is consumed per call,
    // which is what ends the callers' loops.
    auto b = static_cast<unsigned char>(s[pos++]);
    if (b < 0x80)
        return b;
    int extra = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes; it exposes overlong forms such as C0 80,
    // which decodes to 0.
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) { extra = 1; c = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; c = b & 0x07; min = 0x10000; }
    else return replacement;
    for (int i = 0; i < extra; ++i) {
        if (pos >= s.size())
            return replacement;
        auto n = static_cast<unsigned char>(s[pos]);
        // The byte that breaks the sequence is not consumed, so C3 41 gives U+FFFD and then A.
        if ((n & 0xC0) != 0x80)
            return replacement;
        c = (c << 6) | (n & 0x3F);
        ++pos;
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return replacement;
    return c;
}

}  // namespace

std::string utf16le_to_utf8(std::string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    std::size_t units = utf16.size() / 2;
    auto unit = [&utf16](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                     (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        // A high surrogate counts as half of a pair only if a low one follows: 0xD83D and 0xDE00
        // give 0x10000 + 0xF400 + 0x200, or U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate without its partner has no valid UTF-8 form.
        append_utf8(out, (c >= 0xD800 && c <= 0xDFFF) ? replacement : c);
    }
    // An odd last byte is half a unit and becomes one U+FFFD.
    if (utf16.size() % 2 != 0)
        append_utf8(out, replacement);
    return out;
}

std::string utf8_to_utf16le(std::string_view utf8) {
    std::string out;
    // Two bytes for each input byte is the most that can be needed, reached by ASCII.
    out.reserve(utf8.size() * 2);
    for (std::size_t pos = 0; pos < utf8.size();)
        append_utf16(out, next_utf8(utf8, pos));
    return out;
}

std::size_t utf16_length(std::string_view utf8) {
    std::size_t n = 0;
    // Code points from 0x10000 up take a surrogate pair, hence two units.
    for (std::size_t pos = 0; pos < utf8.size();)
        n += next_utf8(utf8, pos) >= 0x10000 ? 2 : 1;
    return n;
}

}  // namespace rowfeed::server::protocol

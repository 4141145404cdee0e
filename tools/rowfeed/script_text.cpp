// Decoding scripts; see script_text.h.
#include "tools/rowfeed/script_text.h"

#include <cstdint>

namespace rowfeed::shell {

namespace {

// Writes one code point as one to four bytes, with the high bits first. For example, 0x20AC goes
// out as E2 82 AC. It does not check for surrogates itself; utf16_to_utf8 pairs or rejects them
// before calling.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
    // With an even length, unit(i) can read its second byte at every even i the loop reaches.
    if (bytes.size() % 2 != 0)
        throw ScriptTextError("the UTF-16 script ends in the middle of a character");
    const auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(big_endian ? (first << 8) | second : (second << 8) | first);
    };
    std::string out;
    // Only a first estimate: a two-byte unit can become three UTF-8 bytes, and the string then
    // grows.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t code = unit(i);
        if (code >= 0xDC00 && code <= 0xDFFF)
            throw ScriptTextError("the UTF-16 script holds an unpaired surrogate");
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate at the very end gets 0 here, which the range test below rejects
            // like any other missing partner.
            const std::uint32_t low = i + 3 < bytes.size() ? unit(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                throw ScriptTextError("the UTF-16 script holds an unpaired surrogate");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low half, which the next pass would otherwise reject as unpaired.
            i += 2;
        }
        append_utf8(out, code);
    }
    return out;
}

}  // namespace

std::string script_text(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return utf16_to_utf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return utf16_to_utf8(bytes.substr(2), true);
    // Without a mark the bytes are passed on unchanged and are not checked to be valid UTF-8.
    return std::string(bytes);
}

}  // namespace rowfeed::shell

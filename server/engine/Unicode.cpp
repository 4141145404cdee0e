/*
 * Decodes and encodes UTF-8, maps the case of single code points and compares strings without
 * regard to case. ASCII is handled by arithmetic on the letters, while other code points go
 * through the C library's tables in a locale opened on first use. The comparison decodes both
 * strings step by step and folds each code point to lower case before comparing.
 */
#include "server/engine/Unicode.h"

#include <locale.h>
#include <wctype.h>

namespace rowfeed::server {

namespace {

// glibc's C.UTF-8 locale carries the Unicode case tables; it is used only for them, never
// made the process's locale.
locale_t case_locale() {
    // Opened once, on the first call, and kept for the life of the process. A null result means
    // the locale is missing, and the case functions then return code points above ASCII unchanged.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return to_lower(c);
}

}  // namespace

// i must be below s.size(). The lead byte tells how many bytes follow; if the sequence would run
// past the end, the lead byte's own value is returned and i moves by one.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead < 0x80 || i + extra >= s.size()) {
        ++i;
        return lead;
    }
    // The mask keeps the payload bits of the lead byte. E2 82 AC has two extra bytes and mask 0F,
    // so c goes 2, 82, 20AC in hexadecimal.
    char32_t c = lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // A following byte without the 10 prefix breaks the sequence; only the lead is consumed,
        // so decoding resumes at the next byte.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00FC becomes C3 BC: the top bits go into the lead and the low six into the second
        // byte.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t to_upper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    const locale_t l = case_locale();
    return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

char32_t to_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    const locale_t l = case_locale();
    return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

int compare_ignoring_case(std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        char32_t cx, cy;
        // Two ASCII bytes need no decoding; otherwise both sides are decoded, and each index moves
        // by its own length.
        if (x < 0x80 && y < 0x80) {
            cx = fold(x);
            cy = fold(y);
            ++i;
            ++j;
        } else {
            cx = fold(next_code_point(a, i));
            cy = fold(next_code_point(b, j));
        }
        // The order is that of lower-case code points, so '_' sorts before 'A', which counts as
        // 'a'.
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    // All compared code points were equal, so the longer string sorts last.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace rowfeed::server

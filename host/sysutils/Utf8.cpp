// The one case table of the built-in locale: simple one-to-one mappings of the Latin,
// Greek and Cyrillic letters that have them, kept as ranges rather than a full Unicode
// table so the behaviour is small, fixed and easy to check.
#include "host/sysutils/Utf8.h"

namespace host::utf8 {

// Converts between UTF-8 bytes and code points and maps letter case by ranges. Next decodes
// strictly: on any malformed sequence it consumes just the lead byte and returns it offset by
// InvalidBase, which Append turns back into the same byte. ToLower and ToUpper test their ranges
// in turn and return unmapped code points as they are, so offset bytes pass through too; Fold
// builds on ToLower.
char32_t Next(std::string_view S, std::size_t& Pos) noexcept {
    const unsigned char Lead = static_cast<unsigned char>(S[Pos]);
    std::size_t Length;
    char32_t Code;
    char32_t Minimum;
    if (Lead < 0x80) {
        ++Pos;
        return Lead;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
        Length = 2, Code = Lead & 0x1F, Minimum = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Code = Lead & 0x0F, Minimum = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Code = Lead & 0x07, Minimum = 0x10000;
    } else {
        ++Pos;
        return InvalidBase + Lead;
    }
    if (S.size() - Pos < Length) {
        ++Pos;
        return InvalidBase + Lead;
    }
    for (std::size_t I = 1; I < Length; ++I) {
        const unsigned char Byte = static_cast<unsigned char>(S[Pos + I]);
        // Stepping over the lead alone lets decoding resume at the offending byte: E2 41 yields
        // the invalid E2 and then 'A'.
        if ((Byte & 0xC0) != 0x80) {
            ++Pos;
            return InvalidBase + Lead;
        }
        Code = (Code << 6) | (Byte & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, and values past the
    // Unicode range such as F4 90 80 80.
    if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
        ++Pos;
        return InvalidBase + Lead;
    }
    Pos += Length;
    return Code;
}

void Append(std::string& Out, char32_t C) {
    if (C >= InvalidBase) {
        Out += static_cast<char>(C - InvalidBase);
    } else if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

namespace {

bool In(char32_t C, char32_t Low, char32_t High) noexcept { return C >= Low && C <= High; }

// Blocks where upper and lower case alternate: upper on even code points when UpperEven.
bool Paired(char32_t C, bool& UpperEven) noexcept {
    // The gaps between ranges matter: 0x0130 and 0x0131, for instance, are not a case pair of each
    // other. UpperEven is set only when the result is true.
    if (In(C, 0x0100, 0x012F) || In(C, 0x0132, 0x0137) || In(C, 0x014A, 0x0177) ||
        In(C, 0x0460, 0x0481) || In(C, 0x048A, 0x04BF)) {
        UpperEven = true;
        return true;
    }
    if (In(C, 0x0139, 0x0148) || In(C, 0x0179, 0x017E)) {
        UpperEven = false;
        return true;
    }
    return false;
}

}  // namespace

char32_t ToLower(char32_t C) noexcept {
    if (In(C, 'A', 'Z'))
        return C + 0x20;
    if (C < 0x80)
        return C;
    // 0x00D7 is the multiplication sign, inside the range but not a letter; ToUpper skips the
    // division sign 0x00F7 likewise.
    if (In(C, 0x00C0, 0x00DE) && C != 0x00D7)
        return C + 0x20;
    if (C == 0x0178)
        return 0x00FF;
    bool UpperEven;
    // Upper case moves up by one: 0x0100 becomes 0x0101 in an even block, 0x0139 becomes 0x013A in
    // an odd one.
    if (Paired(C, UpperEven))
        return ((C % 2 == 0) == UpperEven) ? C + 1 : C;
    if (In(C, 0x0391, 0x03AB) && C != 0x03A2)
        return C + 0x20;
    if (C == 0x0386)
        return 0x03AC;
    if (In(C, 0x0388, 0x038A))
        return C + 0x25;
    if (C == 0x038C)
        return 0x03CC;
    if (In(C, 0x038E, 0x038F))
        return C + 0x3F;
    if (In(C, 0x0410, 0x042F))
        return C + 0x20;
    if (In(C, 0x0400, 0x040F))
        return C + 0x50;
    return C;
}

char32_t ToUpper(char32_t C) noexcept {
    if (In(C, 'a', 'z'))
        return C - 0x20;
    if (C < 0x80)
        return C;
    if (In(C, 0x00E0, 0x00FE) && C != 0x00F7)
        return C - 0x20;
    if (C == 0x00FF)
        return 0x0178;
    bool UpperEven;
    if (Paired(C, UpperEven))
        return ((C % 2 == 0) == UpperEven) ? C : C - 1;
    // Must come before the range below, which would turn final sigma into the unassigned 0x03A2.
    if (C == 0x03C2)
        return 0x03A3;
    if (In(C, 0x03B1, 0x03CB))
        return C - 0x20;
    if (C == 0x03AC)
        return 0x0386;
    if (In(C, 0x03AD, 0x03AF))
        return C - 0x25;
    if (C == 0x03CC)
        return 0x038C;
    if (In(C, 0x03CD, 0x03CE))
        return C - 0x3F;
    if (In(C, 0x0430, 0x044F))
        return C - 0x20;
    if (In(C, 0x0450, 0x045F))
        return C - 0x50;
    return C;
}

// ToLower leaves final sigma alone, so it is joined to the ordinary one here; all three sigmas
// then compare equal.
char32_t Fold(char32_t C) noexcept { return C == 0x03C2 ? 0x03C3 : ToLower(C); }

}  // namespace host::utf8

// UTF-8 decoding and the built-in case mapping behind the locale-aware text functions.
//
// A byte that does not start a valid, shortest-form sequence decodes as one code point of
// its own, InvalidBase + byte, above every real code point; encoding writes it back as that
// byte, so converting the case of any text never changes bytes outside the mapped letters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::utf8 {

inline constexpr char32_t InvalidBase = 0x110000;

// The code point at S[Pos], advancing Pos past it; Pos must be below S.size().
char32_t Next(std::string_view S, std::size_t& Pos) noexcept;
void Append(std::string& Out, char32_t CodePoint);

char32_t ToLower(char32_t C) noexcept;
char32_t ToUpper(char32_t C) noexcept;
// The key of case-insensitive comparison: the lower-case letter (final sigma as sigma).
char32_t Fold(char32_t C) noexcept;

}  // namespace host::utf8

// Text helpers in the host's style. Texts are byte strings holding UTF-8; positions count
// from 1 where a function takes or returns one (Pos, Copy), 0 meaning "not found".
//
// "Ansi" functions are the locale-aware ones. The locale is fixed and built in, so results do
// not depend on the process environment and every function is safe on any thread:
// - texts are compared code point by code point (UTF-8 decoded; a byte that is not part of
//   valid UTF-8 counts as a code point above all others, by its byte value);
// - case folding is simple one-to-one folding of ASCII, Latin-1, Latin Extended-A, Greek and
//   Cyrillic letters (no expansions, so lengths in code points never change);
// - AnsiCompareText and AnsiStrLIComp compare the folded texts;
// - AnsiCompareStr and AnsiStrLComp order by the folded texts first and, when those are
//   equal, by case with lower case first ("a" < "A" < "b"), as dictionary order does.
// CompareStr and CompareText are the plain ones: bytes, and bytes with ASCII case folded.
// A compare returns a value below, equal to or above 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Blanks and control characters (bytes 1 to 32, and 0) are removed.
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);

std::string UpperCase(std::string_view S);        // ASCII letters only
std::string LowerCase(std::string_view S);
std::string AnsiUpperCase(std::string_view S);    // the built-in folding above
std::string AnsiLowerCase(std::string_view S);

int CompareStr(std::string_view S1, std::string_view S2);
int CompareText(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);
int AnsiCompareStr(std::string_view S1, std::string_view S2);
int AnsiCompareText(std::string_view S1, std::string_view S2);
bool AnsiSameText(std::string_view S1, std::string_view S2);
bool AnsiSameStr(std::string_view S1, std::string_view S2);
// The first MaxLen code points of each text (a text shorter than that compares whole).
int AnsiStrLComp(std::string_view S1, std::string_view S2, std::size_t MaxLen);
int AnsiStrLIComp(std::string_view S1, std::string_view S2, std::size_t MaxLen);

std::string IntToStr(std::int64_t Value);
// Upper-case hexadecimal with at least Digits digits; a negative value shows its 64-bit
// two's complement.
std::string IntToHex(std::int64_t Value, int Digits);
// Decimal with optional leading blanks and sign, or hexadecimal after "$" or "0x";
// raises EConvertError ("'abc' is not a valid integer value") or on overflow.
int StrToInt(const std::string& S);
std::int64_t StrToInt64(const std::string& S);
int StrToIntDef(const std::string& S, int Default);
bool TryStrToInt(const std::string& S, int& Value);
bool TryStrToInt64(const std::string& S, std::int64_t& Value);

// The host's general form with 15 significant digits: 0.1, 123456.789, 1E20, 1E-5, -2.5.
std::string FloatToStr(double Value);
// Optional blanks around, sign, digits with '.' and an exponent; raises EConvertError.
double StrToFloat(const std::string& S);
double StrToFloatDef(const std::string& S, double Default);
bool TryStrToFloat(const std::string& S, double& Value);

// "-1"/"0", or "True"/"False" with UseBoolStrs.
std::string BoolToStr(bool Value, bool UseBoolStrs = false);
// "True"/"False" in any case, or a number (non-zero is true); raises EConvertError.
bool StrToBool(const std::string& S);
bool TryStrToBool(const std::string& S, bool& Value);

// 'O''Brien': the text in single quotes with each quote doubled.
std::string QuotedStr(std::string_view S);

// 1-based position of the first Sub in S, 0 if none (or if Sub is empty).
std::size_t Pos(std::string_view Sub, std::string_view S);
// Count bytes from 1-based Index, clamped to the text; an Index below 1 counts from 1.
std::string Copy(std::string_view S, std::ptrdiff_t Index, std::ptrdiff_t Count);
std::string StringOfChar(char C, std::size_t Count);

}  // namespace host

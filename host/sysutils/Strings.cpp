// Text helpers: trimming, case, comparison and number conversion with the fixed locale.
#include "host/sysutils/Strings.h"

#include "host/sysutils/Exceptions.h"
#include "host/sysutils/FloatText.h"
#include "host/sysutils/Utf8.h"

#include <charconv>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace host {

namespace {

// Trims, recases, compares, slices and converts text. The plain functions work on bytes and know
// only ASCII letters, while the Ansi ones decode UTF-8 and share MapCodePoints and
// CompareCodePoints. Number and boolean parsing rests on the Try functions, which return false on
// bad input and then leave the output untouched; the StrTo functions turn that false into
// EConvertError, and the Def forms into the default. No state is kept between calls.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

// Safe to apply to single bytes of UTF-8 text: bytes of multi-byte characters are 0x80 or higher,
// so neither function alters them.
char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 0x20) : C; }
char AsciiLower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 0x20) : C; }

int Sign(int Value) { return (Value > 0) - (Value < 0); }

// Decodes, maps and re-encodes one code point at a time. Next advances Pos by at least one byte,
// which ends the loop, and invalid bytes come back out unchanged.
template <class TMap>
std::string MapCodePoints(std::string_view S, TMap Map) {
    std::string Out;
    Out.reserve(S.size());
    for (std::size_t Pos = 0; Pos < S.size();)
        utf8::Append(Out, Map(utf8::Next(S, Pos)));
    return Out;
}

// Compares at most MaxLen code points of each text. With WithCase, texts that fold equal
// are ordered by the first position whose letters differ in case, lower case first.
int CompareCodePoints(std::string_view S1, std::string_view S2, std::size_t MaxLen,
                      bool WithCase) {
    std::size_t P1 = 0, P2 = 0;
    int CaseOrder = 0;
    for (std::size_t N = 0; N < MaxLen; ++N) {
        const bool End1 = P1 >= S1.size(), End2 = P2 >= S2.size();
        // A text that ends first is a prefix of the other and sorts before it, whatever case
        // difference was noted earlier: "A" is below "ab".
        if (End1 || End2)
            return End1 && End2 ? CaseOrder : (End1 ? -1 : 1);
        const char32_t C1 = utf8::Next(S1, P1), C2 = utf8::Next(S2, P2);
        const char32_t F1 = utf8::Fold(C1), F2 = utf8::Fold(C2);
        if (F1 != F2)
            return F1 < F2 ? -1 : 1;
        // Only the first case difference is kept, and it counts only if no later letters differ:
        // "Ab" against "aC" gives -1 through b and c, though the first position alone would give
        // 1. The last branch serves two different code points that both differ from their shared
        // fold, such as capital and final sigma.
        if (WithCase && CaseOrder == 0 && C1 != C2)
            CaseOrder = C1 == F1 ? -1 : (C2 == F2 ? 1 : (C1 < C2 ? -1 : 1));
    }
    return CaseOrder;
}

// Reads blanks, one sign, a base prefix and then digits into an unsigned 64-bit magnitude, so that
// range checks happen before anything is narrowed to TInt. HexLimit is the largest bit pattern
// TInt can hold.
template <class TInt>
bool ParseInteger(const std::string& S, TInt& Value, std::uint64_t HexLimit) {
    std::size_t I = 0;
    while (I < S.size() && IsBlank(S[I]))
        ++I;
    bool Negative = false;
    if (I < S.size() && (S[I] == '-' || S[I] == '+'))
        Negative = S[I++] == '-';
    int Base = 10;
    if (I < S.size() && S[I] == '$') {
        Base = 16;
        ++I;
    } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
        Base = 16;
        I += 2;
    }
    // Refuses a text with nothing after its sign or prefix, such as "$", and a second sign, as in
    // "--5" or "$-5".
    if (I >= S.size() || S[I] == '-' || S[I] == '+')
        return false;
    std::uint64_t Magnitude = 0;
    auto Res = std::from_chars(S.data() + I, S.data() + S.size(), Magnitude, Base);
    // The whole rest must be digits, so "12 " fails on its trailing blank; a magnitude beyond 64
    // bits fails through ec.
    if (Res.ec != std::errc() || Res.ptr != S.data() + S.size())
        return false;
    using TLimits = std::numeric_limits<TInt>;
    if (Base == 16 && !Negative && Magnitude > static_cast<std::uint64_t>(TLimits::max())) {
        // Hexadecimal spells out bits: $FFFFFFFF is -1 as a 32-bit integer.
        if (Magnitude > HexLimit)
            return false;
        Value = static_cast<TInt>(Magnitude);
        return true;
    }
    // The negative side reaches one further: for a 32-bit int, "-2147483648" passes and
    // "2147483648" does not.
    const std::uint64_t Limit =
        Negative ? static_cast<std::uint64_t>(TLimits::max()) + 1 : TLimits::max();
    if (Magnitude > Limit)
        return false;
    // Negating while still unsigned avoids signed overflow at the minimum value, whose magnitude
    // has no positive counterpart in TInt.
    Value = Negative ? static_cast<TInt>(0 - Magnitude) : static_cast<TInt>(Magnitude);
    return true;
}

[[noreturn]] void InvalidInteger(const std::string& S) {
    throw EConvertError(Format("'%s' is not a valid integer value", {S}));
}

}  // namespace

std::string Trim(std::string_view S) { return TrimRight(TrimLeft(S)); }

// IsBlank compares unsigned bytes, so UTF-8 bytes from 0x80 up are not taken for control
// characters.
std::string TrimLeft(std::string_view S) {
    std::size_t I = 0;
    while (I < S.size() && IsBlank(S[I]))
        ++I;
    return std::string(S.substr(I));
}

std::string TrimRight(std::string_view S) {
    std::size_t N = S.size();
    while (N > 0 && IsBlank(S[N - 1]))
        --N;
    return std::string(S.substr(0, N));
}

std::string UpperCase(std::string_view S) {
    std::string Out(S);
    for (char& C : Out)
        C = AsciiUpper(C);
    return Out;
}

std::string LowerCase(std::string_view S) {
    std::string Out(S);
    for (char& C : Out)
        C = AsciiLower(C);
    return Out;
}

std::string AnsiUpperCase(std::string_view S) { return MapCodePoints(S, utf8::ToUpper); }
std::string AnsiLowerCase(std::string_view S) { return MapCodePoints(S, utf8::ToLower); }

// Compares bytes as unsigned values; Sign reduces the result to -1, 0 or 1.
int CompareStr(std::string_view S1, std::string_view S2) { return Sign(S1.compare(S2)); }

int CompareText(std::string_view S1, std::string_view S2) {
    const std::size_t N = std::min(S1.size(), S2.size());
    for (std::size_t I = 0; I < N; ++I) {
        // Folding to lower case decides where the characters between 'Z' and 'a' sort: "_" (0x5F)
        // comes before "A", which counts as 0x61.
        const unsigned char C1 = static_cast<unsigned char>(AsciiLower(S1[I]));
        const unsigned char C2 = static_cast<unsigned char>(AsciiLower(S2[I]));
        if (C1 != C2)
            return C1 < C2 ? -1 : 1;
    }
    return S1.size() == S2.size() ? 0 : (S1.size() < S2.size() ? -1 : 1);
}

bool SameText(std::string_view S1, std::string_view S2) { return CompareText(S1, S2) == 0; }

int AnsiCompareStr(std::string_view S1, std::string_view S2) {
    return CompareCodePoints(S1, S2, SIZE_MAX, true);
}

int AnsiCompareText(std::string_view S1, std::string_view S2) {
    return CompareCodePoints(S1, S2, SIZE_MAX, false);
}

bool AnsiSameText(std::string_view S1, std::string_view S2) { return AnsiCompareText(S1, S2) == 0; }
// Plain byte equality agrees with AnsiCompareStr returning 0, because different byte sequences
// decode to different code points.
bool AnsiSameStr(std::string_view S1, std::string_view S2) { return S1 == S2; }

int AnsiStrLComp(std::string_view S1, std::string_view S2, std::size_t MaxLen) {
    return CompareCodePoints(S1, S2, MaxLen, true);
}

int AnsiStrLIComp(std::string_view S1, std::string_view S2, std::size_t MaxLen) {
    return CompareCodePoints(S1, S2, MaxLen, false);
}

std::string IntToStr(std::int64_t Value) { return std::to_string(Value); }

std::string IntToHex(std::int64_t Value, int Digits) {
    char Buf[32];
    auto Res = std::to_chars(Buf, Buf + sizeof Buf, static_cast<std::uint64_t>(Value), 16);
    std::string Text(Buf, Res.ptr);
    for (char& C : Text)
        C = AsciiUpper(C);
    // Digits only pads and never cuts: IntToHex(10, 4) gives "000A", but IntToHex(-1, 2) gives
    // sixteen F's.
    if (Digits > 0 && Text.size() < static_cast<std::size_t>(Digits))
        Text.insert(0, static_cast<std::size_t>(Digits) - Text.size(), '0');
    return Text;
}

// With this limit "$FFFFFFFF" gives -1 and "$100000000" is refused.
bool TryStrToInt(const std::string& S, int& Value) { return ParseInteger(S, Value, UINT32_MAX); }

bool TryStrToInt64(const std::string& S, std::int64_t& Value) {
    return ParseInteger(S, Value, UINT64_MAX);
}

int StrToInt(const std::string& S) {
    int Value;
    // InvalidInteger does not return, so Value is read only after a successful parse has set it.
    if (!TryStrToInt(S, Value))
        InvalidInteger(S);
    return Value;
}

std::int64_t StrToInt64(const std::string& S) {
    std::int64_t Value;
    if (!TryStrToInt64(S, Value))
        InvalidInteger(S);
    return Value;
}

int StrToIntDef(const std::string& S, int Default) {
    int Value;
    return TryStrToInt(S, Value) ? Value : Default;
}

std::string FloatToStr(double Value) { return FloatToTextGeneral(Value, 15); }

bool TryStrToFloat(const std::string& S, double& Value) {
    const std::string Text = Trim(S);
    std::size_t I = 0;
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-'))
        ++I;
    // Only plain decimal forms: no "inf", "nan" or hexadecimal.
    const bool DigitFirst = I < Text.size() && Text[I] >= '0' && Text[I] <= '9';
    // A point needs a digit right after it: ".5" passes, "." and "-.e5" do not.
    const bool PointFirst = I + 1 < Text.size() && Text[I] == '.' && Text[I + 1] >= '0' &&
                            Text[I + 1] <= '9';
    if (!DigitFirst && !PointFirst)
        return false;
    double Result;
    // from_chars accepts a leading '-' but not a '+', so the plus is stepped over. Text is not
    // empty here, since a digit was found above.
    const char* Begin = Text.data() + (Text[0] == '+' ? 1 : 0);
    auto Res = std::from_chars(Begin, Text.data() + Text.size(), Result);
    // Requiring the full length rejects "0x10", where parsing stops after the 0; a value too large
    // for a double fails through ec.
    if (Res.ec != std::errc() || Res.ptr != Text.data() + Text.size())
        return false;
    Value = Result;
    return true;
}

double StrToFloat(const std::string& S) {
    double Value;
    if (!TryStrToFloat(S, Value))
        throw EConvertError(Format("'%s' is not a valid floating point value", {S}));
    return Value;
}

double StrToFloatDef(const std::string& S, double Default) {
    double Value;
    return TryStrToFloat(S, Value) ? Value : Default;
}

std::string BoolToStr(bool Value, bool UseBoolStrs) {
    if (UseBoolStrs)
        return Value ? "True" : "False";
    // TryStrToBool reads both forms back, "-1" being a non-zero number.
    return Value ? "-1" : "0";
}

bool TryStrToBool(const std::string& S, bool& Value) {
    const std::string Text = Trim(S);
    if (SameText(Text, "True") || SameText(Text, "False")) {
        Value = SameText(Text, "True");
        return true;
    }
    double Number;
    if (!TryStrToFloat(Text, Number))
        return false;
    Value = Number != 0;
    return true;
}

bool StrToBool(const std::string& S) {
    bool Value;
    if (!TryStrToBool(S, Value))
        throw EConvertError(Format("'%s' is not a valid boolean value", {S}));
    return Value;
}

std::string QuotedStr(std::string_view S) {
    std::string Out = "'";
    for (char C : S) {
        Out += C;
        if (C == '\'')
            Out += '\'';
    }
    return Out + "'";
}

std::size_t Pos(std::string_view Sub, std::string_view S) {
    // find would report an empty Sub at offset 0, which would come out as position 1.
    if (Sub.empty())
        return 0;
    const std::size_t At = S.find(Sub);
    return At == std::string_view::npos ? 0 : At + 1;
}

std::string Copy(std::string_view S, std::ptrdiff_t Index, std::ptrdiff_t Count) {
    if (Index < 1)
        Index = 1;
    const auto Start = static_cast<std::size_t>(Index - 1);
    // substr throws when the start lies past the end, so that case leaves first. It clamps Count
    // itself: Copy("hello", 4, 10) gives "lo".
    if (Count <= 0 || Start >= S.size())
        return {};
    return std::string(S.substr(Start, static_cast<std::size_t>(Count)));
}

std::string StringOfChar(char C, std::size_t Count) { return std::string(Count, C); }

}  // namespace host

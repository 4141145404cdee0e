// Exact decimals; see Bcd.h. The magnitude is worked on as an unsigned 128-bit integer,
// which holds 38 decimal digits with room to spare.
#include "host/sysutils/Bcd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

__extension__ typedef unsigned __int128 U128;

U128 MagnitudeOf(const TBcd& Value) {
    U128 M = 0;
    for (int I = 15; I >= 0; --I)
        M = (M << 8) | Value.Magnitude[I];
    return M;
}

void StoreMagnitude(TBcd& Value, U128 M) {
    for (auto& Byte : Value.Magnitude) {
        Byte = static_cast<std::uint8_t>(M & 0xFF);
        M >>= 8;
    }
}

U128 PowerOfTen(int Exponent) {
    U128 P = 1;
    for (int I = 0; I < Exponent; ++I)
        P *= 10;
    return P;
}

std::string DigitsOf(U128 M) {
    std::string Digits;
    do {
        Digits.insert(Digits.begin(), static_cast<char>('0' + static_cast<int>(M % 10)));
        M /= 10;
    } while (M != 0);
    return Digits;
}

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

}  // namespace

std::string BcdToStr(const TBcd& Value) {
    const U128 M = MagnitudeOf(Value);
    std::string Digits = DigitsOf(M);
    const std::size_t Scale = Value.Scale;
    if (Digits.size() <= Scale)
        Digits.insert(0, Scale + 1 - Digits.size(), '0');
    if (Scale > 0)
        Digits.insert(Digits.size() - Scale, 1, '.');
    return (Value.Sign == 0 && M != 0 ? "-" : "") + Digits;
}

TBcdResult StrToBcd(std::string_view Text, int Precision, int Scale, TBcd& Value) {
    if (Precision < 1 || Precision > MaxBcdPrecision || Scale < 0 || Scale > Precision)
        return TBcdResult::OutOfRange;
    std::size_t At = 0, End = Text.size();
    while (At < End && IsBlank(Text[At]))
        ++At;
    while (End > At && IsBlank(Text[End - 1]))
        --End;
    bool Negative = false;
    if (At < End && (Text[At] == '+' || Text[At] == '-'))
        Negative = Text[At++] == '-';
    // Significant digits and the power of ten of the last one.
    std::string Digits;
    int Exponent = 0;
    bool AnyDigit = false, Point = false;
    for (; At < End; ++At) {
        const char C = Text[At];
        if (C >= '0' && C <= '9') {
            AnyDigit = true;
            if (!Digits.empty() || C != '0')
                Digits += C;
            if (Point)
                --Exponent;
        } else if (C == '.' && !Point) {
            Point = true;
        } else {
            break;
        }
    }
    if (!AnyDigit)
        return TBcdResult::NotANumber;
    if (At < End && (Text[At] == 'e' || Text[At] == 'E')) {
        int Shift = 0;
        const char* First = Text.data() + At + 1;
        if (First < Text.data() + End && *First == '+')
            ++First;
        const auto [Ptr, Ec] = std::from_chars(First, Text.data() + End, Shift);
        if (Ec != std::errc() || Ptr != Text.data() + End)
            return Ec == std::errc::result_out_of_range ? TBcdResult::OutOfRange : TBcdResult::NotANumber;
        // Beyond any precision: zero when tiny, too large when huge and not zero.
        if (Shift < -1000 || (Shift > 1000 && Digits.empty())) {
            Digits.clear();
            Shift = 0;
        } else if (Shift > 1000) {
            return TBcdResult::OutOfRange;
        }
        Exponent += Shift;
        At = End;
    }
    if (At != End)
        return TBcdResult::NotANumber;
    // Bring the digits to the wanted scale: pad with zeros, or cut and round half away.
    const int Wanted = -Scale;
    bool RoundUp = false;
    if (Exponent < Wanted) {
        const std::size_t Drop = static_cast<std::size_t>(Wanted - Exponent);
        if (Drop > Digits.size()) {
            Digits.clear();
        } else {
            RoundUp = Digits[Digits.size() - Drop] >= '5';
            Digits.resize(Digits.size() - Drop);
        }
    } else if (!Digits.empty()) {
        Digits.append(static_cast<std::size_t>(Exponent - Wanted), '0');
    }
    if (Digits.size() > static_cast<std::size_t>(Precision))
        return TBcdResult::OutOfRange;
    U128 M = 0;
    for (char C : Digits)
        M = M * 10 + static_cast<unsigned>(C - '0');
    if (RoundUp)
        ++M;
    if (M >= PowerOfTen(Precision))
        return TBcdResult::OutOfRange;
    Value = TBcd{};
    Value.Precision = static_cast<std::uint8_t>(Precision);
    Value.Scale = static_cast<std::uint8_t>(Scale);
    Value.Sign = Negative && M != 0 ? 0 : 1;
    StoreMagnitude(Value, M);
    return TBcdResult::Ok;
}

TBcdResult StrToBcd(std::string_view Text, TBcd& Value) {
    int Fraction = 0, Exponent = 0;
    const std::size_t Point = Text.find('.');
    const std::size_t E = Text.find_first_of("eE");
    if (Point != std::string_view::npos) {
        const std::size_t End = E == std::string_view::npos ? Text.size() : E;
        for (std::size_t I = Point + 1; I < End && Text[I] >= '0' && Text[I] <= '9'; ++I)
            ++Fraction;
    }
    if (E != std::string_view::npos) {
        const char* First = Text.data() + E + 1;
        if (First < Text.data() + Text.size() && *First == '+')
            ++First;
        std::from_chars(First, Text.data() + Text.size(), Exponent);
    }
    const int Scale = std::max(0, std::min(MaxBcdPrecision, Fraction - std::max(-1000, std::min(1000, Exponent))));
    return StrToBcd(Text, MaxBcdPrecision, Scale, Value);
}

TBcdResult DoubleToBcd(double Number, int Precision, int Scale, TBcd& Value) {
    if (!std::isfinite(Number))
        return TBcdResult::OutOfRange;
    char Text[64];
    const auto Result = std::to_chars(Text, Text + sizeof Text, Number);
    return StrToBcd(std::string_view(Text, static_cast<std::size_t>(Result.ptr - Text)), Precision, Scale, Value);
}

TBcdResult CurrToBcd(Currency Number, int Precision, int Scale, TBcd& Value) {
    const std::int64_t Raw = Number.Raw();
    const std::uint64_t Magnitude = Raw < 0 ? 0 - static_cast<std::uint64_t>(Raw) : static_cast<std::uint64_t>(Raw);
    std::string Text = (Raw < 0 ? "-" : "") + DigitsOf(Magnitude) + "e-4";
    return StrToBcd(Text, Precision, Scale, Value);
}

double BcdToDouble(const TBcd& Value) {
    return std::strtod(BcdToStr(Value).c_str(), nullptr);
}

bool BcdToCurr(const TBcd& Value, Currency& Number) {
    TBcd Four;
    if (StrToBcd(BcdToStr(Value), MaxBcdPrecision, 4, Four) != TBcdResult::Ok)
        return false;
    const U128 M = MagnitudeOf(Four);
    if (M > static_cast<U128>(INT64_MAX) + (Four.Sign == 0 ? 1 : 0))
        return false;
    const auto Raw = Four.Sign == 0 ? static_cast<std::int64_t>(U128(0) - M) : static_cast<std::int64_t>(M);
    Number = Currency::FromRaw(Raw);
    return true;
}

std::string BcdLimitText(int Precision, int Scale) {
    std::string Text(static_cast<std::size_t>(Precision - Scale), '9');
    if (Text.empty())
        Text = "0";
    if (Scale > 0)
        Text += "." + std::string(static_cast<std::size_t>(Scale), '9');
    return Text;
}

}  // namespace host

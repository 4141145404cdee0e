// Currency arithmetic and text forms, exact on the scaled integer.
#include "host/sysutils/Currency.h"

#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Strings.h"

#include <cmath>
#include <cstdlib>

namespace host {

namespace {

// Products of two scaled values need 128 bits before they are scaled back.
__extension__ typedef __int128 TInt128;
__extension__ typedef unsigned __int128 TUInt128;

constexpr std::int64_t Scale = Currency::Scale;

[[noreturn]] void Overflow() { throw EOverflow("Currency value out of range"); }

// Numerator / Denominator rounded half to even; Denominator is positive.
TInt128 DivideRounded(TInt128 Numerator, TInt128 Denominator) {
    TInt128 Quotient = Numerator / Denominator;
    // Division truncates toward zero and the remainder takes the numerator's sign, so it is made
    // positive before being compared with half the divisor.
    TInt128 Remainder = Numerator % Denominator;
    if (Remainder < 0)
        Remainder = -Remainder;
    const TInt128 Twice = Remainder * 2;
    // An exact half moves only an odd quotient: 25000 / 10000 stays 2, 35000 / 10000 becomes 4.
    // The step takes the numerator's sign because a quotient of 0 has none: -7000 / 10000 gives
    // -1.
    if (Twice > Denominator || (Twice == Denominator && (Quotient & 1) != 0))
        Quotient += Numerator < 0 ? -1 : 1;
    return Quotient;
}

// The operators compute in 128 bits and narrow here, so an overflow raises before FRaw is assigned
// and the operand keeps its old value.
std::int64_t Checked(TInt128 Value) {
    if (Value > INT64_MAX || Value < INT64_MIN)
        Overflow();
    return static_cast<std::int64_t>(Value);
}

// The magnitude of the value in whole units and ten-thousandths.
void Split(Currency Value, bool& Negative, TUInt128& Units, int& Fraction) {
    Negative = Value.Raw() < 0;
    // The value is widened before it is negated, because the magnitude of INT64_MIN does not fit a
    // signed 64-bit integer.
    const TUInt128 Magnitude =
        Negative ? 0 - static_cast<TUInt128>(static_cast<TInt128>(Value.Raw()))
                 : static_cast<TUInt128>(Value.Raw());
    Units = Magnitude / Scale;
    Fraction = static_cast<int>(Magnitude % Scale);
}

std::string UnitsText(TUInt128 Units) {
    std::string Text;
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        Text.insert(Text.begin(), static_cast<char>('0' + static_cast<int>(Units % 10)));
        Units /= 10;
    } while (Units > 0);
    return Text;
}

}  // namespace

Currency Currency::FromDouble(double Value) {
    // nearbyint follows the current rounding mode, by default half to even. The range test below
    // is a negated conjunction so that NaN, which fails both comparisons, raises as well.
    const double Scaled = std::nearbyint(Value * static_cast<double>(Scale));
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(Scaled > -9223372036854775808.0 && Scaled < 9223372036854775808.0))
        Overflow();
    return FromRaw(static_cast<std::int64_t>(Scaled));
}

Currency Currency::FromInt64(std::int64_t Units) {
    return FromRaw(Checked(static_cast<TInt128>(Units) * Scale));
}

double Currency::ToDouble() const noexcept { return static_cast<double>(FRaw) / Scale; }

std::int64_t Currency::Round() const noexcept {
    // Dividing by Scale only shrinks the value, so the cast cannot overflow and needs no check in
    // this noexcept method.
    return static_cast<std::int64_t>(DivideRounded(FRaw, Scale));
}

Currency Currency::operator-() const { return FromRaw(Checked(-static_cast<TInt128>(FRaw))); }

Currency& Currency::operator+=(Currency Other) {
    FRaw = Checked(static_cast<TInt128>(FRaw) + Other.FRaw);
    return *this;
}

Currency& Currency::operator-=(Currency Other) {
    FRaw = Checked(static_cast<TInt128>(FRaw) - Other.FRaw);
    return *this;
}

Currency& Currency::operator*=(Currency Other) {
    // A product of two raw values carries Scale twice, so one is divided out: 1.5 * 2.5 is 15000 *
    // 25000 = 375000000, then 37500, which is 3.75.
    FRaw = Checked(DivideRounded(static_cast<TInt128>(FRaw) * Other.FRaw, Scale));
    return *this;
}

Currency& Currency::operator/=(Currency Other) {
    if (Other.FRaw == 0)
        throw EZeroDivide("Division by zero");
    // Scaling up before the division keeps the four decimals: 1 / 3 is 100000000 / 30000 = 3333,
    // which is 0.3333.
    TInt128 Numerator = static_cast<TInt128>(FRaw) * Scale;
    TInt128 Denominator = Other.FRaw;
    // DivideRounded needs a positive denominator; flipping both signs leaves the quotient
    // unchanged.
    if (Denominator < 0) {
        Numerator = -Numerator;
        Denominator = -Denominator;
    }
    FRaw = Checked(DivideRounded(Numerator, Denominator));
    return *this;
}

std::string CurrToStr(Currency Value) {
    bool Negative;
    TUInt128 Units;
    int Fraction;
    Split(Value, Negative, Units, Fraction);
    std::string Text = (Negative ? "-" : "") + UnitsText(Units);
    if (Fraction != 0) {
        // Adding Scale keeps the leading zeros: 500 becomes "10500", then "0500", and is trimmed
        // to "05". The trimming stops because a nonzero fraction has a nonzero digit.
        std::string Digits = std::to_string(Fraction + Scale).substr(1);
        while (Digits.back() == '0')
            Digits.pop_back();
        Text += "." + Digits;
    }
    return Text;
}

std::string CurrToStrF(Currency Value, int Decimals) {
    if (Decimals < 0)
        Decimals = 0;
    bool Negative;
    TUInt128 Units;
    int Fraction;
    Split(Value, Negative, Units, Fraction);
    std::string Digits = std::to_string(Fraction + Scale).substr(1);
    if (Decimals < 4) {
        int Divisor = 1;
        for (int I = Decimals; I < 4; ++I)
            Divisor *= 10;
        // Rounding can carry into the units: 1.995 at two decimals gives (9950 + 50) / 100 = 100,
        // which reaches the limit of 100 and so becomes 2.00.
        int Kept = (Fraction + Divisor / 2) / Divisor;
        int Limit = Scale / Divisor;
        if (Kept >= Limit) {
            Kept -= Limit;
            ++Units;
        }
        Digits = std::to_string(Kept + Limit).substr(1);
    } else {
        Digits += std::string(static_cast<std::size_t>(Decimals - 4), '0');
    }
    // The sign is decided after rounding, so -0.001 at two decimals prints "0.00".
    const bool Zero = Units == 0 && Digits.find_first_not_of('0') == std::string::npos;
    std::string Text = (Negative && !Zero ? "-" : "") + UnitsText(Units);
    if (Decimals > 0)
        Text += "." + Digits;
    return Text;
}

bool TryStrToCurr(const std::string& S, Currency& Value) {
    const std::string Text = Trim(S);
    if (Text.find_first_of("eE") != std::string::npos) {
        double D;
        // 9.2e14 times Scale is 9.2e18, below 2^63, so FromDouble cannot raise from this
        // non-raising function.
        if (!TryStrToFloat(Text, D) || !std::isfinite(D) || std::fabs(D) >= 9.2e14)
            return false;
        Value = Currency::FromDouble(D);
        return true;
    }
    std::size_t I = 0;
    const bool Negative = I < Text.size() && Text[I] == '-';
    if (I < Text.size() && (Text[I] == '-' || Text[I] == '+'))
        ++I;
    TInt128 Raw = 0;
    int Decimals = -1;                                   // digits after the point, -1 before it
    bool AnyDigit = false;
    bool RoundUp = false;
    for (; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == '.' && Decimals < 0) {
            Decimals = 0;
        } else if (C >= '0' && C <= '9') {
            AnyDigit = true;
            // Only the first dropped digit decides the rounding; later ones are checked to be
            // digits and otherwise ignored.
            if (Decimals >= 4) {
                if (Decimals == 4)
                    RoundUp = C >= '5';
                ++Decimals;
                continue;
            }
            Raw = Raw * 10 + (C - '0');
            if (Decimals >= 0)
                ++Decimals;
            // Testing after each digit stops a long input before it can overflow even 128 bits.
            if (Raw > static_cast<TInt128>(INT64_MAX))
                return false;
        } else {
            return false;
        }
    }
    if (!AnyDigit)
        return false;
    for (int D = Decimals < 0 ? 0 : Decimals; D < 4; ++D)
        Raw *= 10;
    if (RoundUp)
        ++Raw;
    // The sign comes last, so rounding goes away from zero: "-0.00005" gives a raw value of -1.
    if (Negative)
        Raw = -Raw;
    if (Raw > INT64_MAX || Raw < INT64_MIN)
        return false;
    Value = Currency::FromRaw(static_cast<std::int64_t>(Raw));
    return true;
}

Currency StrToCurr(const std::string& S) {
    Currency Value;
    if (!TryStrToCurr(S, Value))
        throw EConvertError(Format("'%s' is not a valid floating point value", {S}));
    return Value;
}

Currency FloatToCurr(double Value) { return Currency::FromDouble(Value); }

}  // namespace host

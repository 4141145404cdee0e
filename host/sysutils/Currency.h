// Currency: a 64-bit fixed-point number with four decimals, the host's money type.
//
// The value is held as an integer count of ten-thousandths, so sums of money are exact.
// Conversions from double round half to even to the nearest ten-thousandth; every operation
// whose result leaves the 64-bit range raises EOverflow, division by zero raises EZeroDivide.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace host {

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() noexcept = default;
    // Whole units: Currency(5) is 5.0000.
    constexpr Currency(int Units) noexcept : FRaw(static_cast<std::int64_t>(Units) * Scale) {}
    static constexpr Currency FromRaw(std::int64_t Raw) noexcept {
        Currency C;
        C.FRaw = Raw;
        return C;
    }
    static Currency FromDouble(double Value);                   // raises EOverflow
    static Currency FromInt64(std::int64_t Units);              // raises EOverflow

    constexpr std::int64_t Raw() const noexcept { return FRaw; }
    double ToDouble() const noexcept;
    // Rounded half to even to a whole number, like the host's Round.
    std::int64_t Round() const noexcept;

    Currency operator-() const;
    Currency& operator+=(Currency Other);
    Currency& operator-=(Currency Other);
    Currency& operator*=(Currency Other);
    Currency& operator/=(Currency Other);

    friend Currency operator+(Currency A, Currency B) { return A += B; }
    friend Currency operator-(Currency A, Currency B) { return A -= B; }
    friend Currency operator*(Currency A, Currency B) { return A *= B; }
    friend Currency operator/(Currency A, Currency B) { return A /= B; }
    friend constexpr bool operator==(Currency A, Currency B) noexcept = default;
    friend constexpr auto operator<=>(Currency A, Currency B) noexcept = default;

private:
    std::int64_t FRaw = 0;
};

// "12.5", "-0.0001", "3": the shortest text, '.' as decimal separator.
std::string CurrToStr(Currency Value);
// A fixed number of decimals (those beyond the fourth are zeros), rounded half away from
// zero as printed amounts are.
std::string CurrToStrF(Currency Value, int Decimals);
// Accepts optional blanks, a sign, digits, an optional '.' and up to 4 decimals (more are
// rounded), or an exponent form; raises EConvertError for anything else.
Currency StrToCurr(const std::string& S);
bool TryStrToCurr(const std::string& S, Currency& Value);
Currency FloatToCurr(double Value);                             // raises EOverflow

}  // namespace host

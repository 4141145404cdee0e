// TBcd: an exact decimal of up to 38 digits with its precision and scale, the buffer form of
// the framework's exact decimal fields (ftFMTBcd).
//
// Layout, 19 bytes: precision (1 to 38), scale (0 to precision), sign (1 positive, 0 negative),
// then the magnitude as an unsigned 128-bit integer, least significant byte first. The value
// is magnitude / 10^scale. Text conversions are exact; a double is converted through its
// shortest digits, so 0.1 becomes 0.1 and not 0.1000000000000000055...
#pragma once

#include "host/sysutils/Currency.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct TBcd {
    std::uint8_t Precision = 1;
    std::uint8_t Scale = 0;
    std::uint8_t Sign = 1;
    std::uint8_t Magnitude[16] = {};
};
static_assert(sizeof(TBcd) == 19);

inline constexpr int MaxBcdPrecision = 38;

enum class TBcdResult { Ok, NotANumber, OutOfRange };

// "-12.3400" for -12.34 at scale 4; "0" for zero at scale 0; never a lone "-0".
std::string BcdToStr(const TBcd& Value);
// Reads [blanks][+|-]digits[.digits][(e|E)[+|-]digits][blanks] into a value of the given
// precision and scale, rounding further decimals half away from zero. OutOfRange when the
// rounded value needs more than Precision - Scale whole digits.
TBcdResult StrToBcd(std::string_view Text, int Precision, int Scale, TBcd& Value);
// As StrToBcd at precision 38 and the scale the text itself has ("1.50" scale 2, "1e-3"
// scale 3, "12" scale 0).
TBcdResult StrToBcd(std::string_view Text, TBcd& Value);
TBcdResult DoubleToBcd(double Number, int Precision, int Scale, TBcd& Value);
TBcdResult CurrToBcd(Currency Number, int Precision, int Scale, TBcd& Value);
// The nearest double.
double BcdToDouble(const TBcd& Value);
// Rounded half away from zero to four decimals; false when that leaves Currency's range.
bool BcdToCurr(const TBcd& Value, Currency& Number);
// The largest magnitude of a precision and scale as text: "99999999.99" for (10, 2).
std::string BcdLimitText(int Precision, int Scale);

}  // namespace host

// The host's text forms of floating-point numbers, shared by Format and FloatToStr.
// All use '.' as decimal separator and never consult the process locale. Infinities and
// NaN are written "INF", "-INF" and "NAN".
#pragma once

#include <string>

namespace host {

// Shortest of fixed or scientific with Precision significant digits (1 to 17), trailing
// zeros removed: scientific when more than Precision digits stand before the point or the
// value is below 1E-4 in magnitude ("1E20", "1.5E-7"); 0 is "0".
std::string FloatToTextGeneral(double Value, int Precision);
// Scientific with Precision significant digits and a signed exponent of at least three
// digits: "1.2345E+003".
std::string FloatToTextExponent(double Value, int Precision);
// Fixed with Decimals decimals, rounded to nearest; a result of only zeros has no sign.
std::string FloatToTextFixed(double Value, int Decimals);
// Inserts ',' between groups of three digits of the integer part of a fixed form.
std::string GroupThousands(const std::string& Fixed);

}  // namespace host

// Picture formats for numbers, as display formats use them: FormatFloat("#,##0.00", X).
//
// A format has up to three sections separated by ';': for positive values, for negative
// values (written without a sign of their own) and for zero. An empty negative section, or
// none, means the positive one with a leading '-'; the zero section is used when the value
// rounds to zero in the positive section. In a section:
//   0      a digit, always written (zeros pad the number)
//   #      a digit, written only when significant
//   .      the decimal point (the first one; '.' is always the separator)
//   ,      anywhere among the integer placeholders: ',' between groups of three digits
//   E+ E- e+ e-  scientific notation, followed by zeros giving the exponent's minimum digits;
//          "+" always writes the exponent's sign, "-" only a minus
//   'x' "x"  literal text; any other character is written as it stands
// Digits beyond the integer placeholders are written at the first one; decimals are rounded
// half away from zero to the number of fraction placeholders. An empty format gives
// FloatToStr's text.
#pragma once

#include "host/sysutils/Currency.h"

#include <string>
#include <string_view>

namespace host {

std::string FormatFloat(std::string_view Fmt, double Value);
// The same for a currency value, exact in every digit when not scientific.
std::string FormatCurr(std::string_view Fmt, Currency Value);

}  // namespace host

// The two forms of a numeric value. The application sees the 19-byte form (precision, scale,
// sign 1 for positive and 0 for negative, 16 bytes of magnitude, least significant first);
// FreeTDS keeps a sign byte that is 1 for negative and the magnitude most significant first.
#pragma once

#include <array>
#include <cstdint>

#include "dblib/freetds.h"

namespace rowfeed::dblib {

using AppNumeric = std::array<std::uint8_t, 19>;
inline constexpr int app_numeric_size = 19;

AppNumeric to_app_numeric(const freetds::Numeric& value);
// A precision outside 1 to 38 (a value never written) is taken as 38.
freetds::Numeric to_freetds_numeric(const AppNumeric& value);

}  // namespace rowfeed::dblib

// Converting numeric values between the application's form and FreeTDS's.
#include "dblib/numeric.h"

#include <cmath>

namespace rowfeed::dblib {

namespace {

// Bytes FreeTDS uses for the magnitude of a value of this precision: enough for 10^p - 1.
int magnitude_bytes(int precision) {
    return static_cast<int>(std::ceil(precision * 0.41524101186092029));  // log256(10)
}

int valid_precision(int precision) { return precision >= 1 && precision <= 38 ? precision : 38; }

}  // namespace

AppNumeric to_app_numeric(const freetds::Numeric& value) {
    AppNumeric result{};
    const int precision = valid_precision(value.precision);
    result[0] = static_cast<std::uint8_t>(precision);
    result[1] = value.scale;
    result[2] = value.array[0] ? 0 : 1;
    const int bytes = magnitude_bytes(precision);
    for (int i = 0; i < bytes && i < 16; ++i)
        result[3 + i] = value.array[bytes - i];
    return result;
}

freetds::Numeric to_freetds_numeric(const AppNumeric& value) {
    freetds::Numeric result;
    int precision = valid_precision(value[0]);
    // A magnitude wider than the stated precision allows keeps all its bytes at precision 38.
    for (int i = magnitude_bytes(precision); i < 16; ++i)
        if (value[3 + i] != 0)
            precision = 38;
    result.precision = static_cast<std::uint8_t>(precision);
    result.scale = value[1] <= precision ? value[1] : static_cast<std::uint8_t>(precision);
    result.array[0] = value[2] ? 0 : 1;
    const int bytes = magnitude_bytes(precision);
    for (int i = 0; i < bytes && i < 16; ++i)
        result.array[bytes - i] = value[3 + i];
    return result;
}

}  // namespace rowfeed::dblib

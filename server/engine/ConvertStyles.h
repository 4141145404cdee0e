// CONVERT's style numbers: date-times to text and back (0/100, 1/101, 3/103, 23, 108, 112,
// 120, 121, 126) and binary to hexadecimal text and back (1 with '0x', 2 without).
#pragma once

#include "server/engine/Session.h"
#include "server/engine/Temporal.h"

#include <optional>
#include <string>
#include <string_view>

namespace rowfeed::server {

bool is_date_style(int style);      // one of the date-time styles above
bool is_binary_style(int style);    // 0, 1 or 2

// fraction_digits: 3 for datetime, the scale for datetime2 and time.
std::string temporal_text_in_style(const TemporalValue& value, int style, int fraction_digits, bool has_date = true);
std::optional<TemporalValue> temporal_from_text_in_style(std::string_view text, int style);

std::string binary_text_in_style(std::string_view bytes, int style);
std::optional<std::string> binary_from_text_in_style(std::string_view text, int style);

}  // namespace rowfeed::server

// The date and time types of the newer dialect (date, time, datetime2, datetimeoffset) and
// uniqueidentifier: their stored text forms and the values the wire carries.
//
// Stored forms, canonical so that they compare and sort as text: date 'yyyy-mm-dd'; time
// 'hh:mm:ss[.f...]' with as many fraction digits as the column's scale; datetime2 the date,
// a blank and the time; datetimeoffset that and ' +hh:mm'; uniqueidentifier the 36 characters
// 'XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX' in capitals.
#pragma once

#include "server/engine/Session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rowfeed::server {

bool is_temporal(SqlType type);   // date, time, datetime2, datetimeoffset

struct TemporalValue {
    std::int32_t days = 0;          // since 1 January of year 1
    std::uint64_t ticks = 0;        // 100-nanosecond units since midnight
    std::int16_t offset = 0;        // minutes east of UTC
};

// Accepts 'yyyy-mm-dd' or 'yyyymmdd', then optionally ' ' or 'T' and 'hh:mm[:ss[.fffffff]]',
// then optionally ' +hh:mm', '-hh:mm' or 'Z'; or a time of day alone. Years 1 to 9999.
std::optional<TemporalValue> parse_temporal(std::string_view text);
// The stored form of a value for a column of type (time fractions rounded to its scale).
std::string format_temporal(const TemporalValue& value, SqlType type, int scale);

std::optional<std::string> canonical_guid(std::string_view text);
// The 16 bytes of a GUID as the wire carries them: its first three groups least significant
// byte first.
std::string guid_bytes(std::string_view canonical);

}  // namespace rowfeed::server

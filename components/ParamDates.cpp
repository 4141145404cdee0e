// Date forms of parameters; see ParamDates.h.
#include "components/ParamDates.h"

#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"

#include <cmath>
#include <cstdint>

namespace rowfeed {

namespace {

// 1 January of year 1 and the day after 31 December 9999, as date-times.
constexpr double FirstDay = 1.0 - host::DateDelta;
constexpr double EndDay = 2958466.0;

[[noreturn]] void RaiseOutsideCalendar(double Value)
{
    throw host::EConvertError(host::Format("Date-time value %g lies outside the calendar", {Value}));
}

}  // namespace

host::TTimeStamp ParamTimeStamp(host::TDateTime Value)
{
    // A NaN compares false with both bounds, so only the isfinite test stops it.
    if (!std::isfinite(Value) || Value < FirstDay || Value >= EndDay)
        RaiseOutsideCalendar(Value);
    return host::DateTimeToTimeStamp(Value);
}

host::TDateTime ParamDateTimeFromMSecs(double MSecs)
{
    // Adding DateDelta turns a date-time into the day number counted here: FirstDay becomes day 1,
    // hence the lower bound of one MSecsPerDay, and EndDay the first day refused.
    constexpr double Last = (EndDay + host::DateDelta) * host::MSecsPerDay;
    if (!std::isfinite(MSecs) || MSecs < host::MSecsPerDay || MSecs >= Last)
        RaiseOutsideCalendar(MSecs);
    // Rounding has to follow the range test, since llround gives no defined result for a NaN or an
    // oversized double.
    return host::TimeStampToDateTime(host::MSecsToTimeStamp(std::llround(MSecs)));
}

}  // namespace rowfeed

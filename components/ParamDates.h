// Between date-time values and the binary date forms of parameters (a day number counted
// from 1 January of year 1 and milliseconds since midnight), refusing what has no place on
// the calendar (years 1 to 9999) instead of letting a NaN or a huge double wrap.
#pragma once

#include "host/sysutils/DateTime.h"

namespace rowfeed {

// Rounded to the nearest millisecond; EConvertError outside the calendar.
host::TTimeStamp ParamTimeStamp(host::TDateTime Value);
// A millisecond count from the day before 1 January of year 1, rounded to a whole
// millisecond; EConvertError outside the calendar.
host::TDateTime ParamDateTimeFromMSecs(double MSecs);

}  // namespace rowfeed

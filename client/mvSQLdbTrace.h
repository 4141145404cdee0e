// Internal to client/: what the wrappers and the tests use of the trace beyond the public
// routines.
#pragma once

#include "host/sysutils/DateTime.h"

#include <string>
#include <string_view>

namespace mvSQLdb::Internal {

// True while tracing is on; a cheap test before a wrapper builds its line.
bool TraceOn();
// Writes the line only if tracing is (still) on, decided under the trace lock, so that no
// wrapper's line lands after the closing line of a period and starts a stray file.
void TraceIfActive(std::string_view Message);
// "hh:nn:ss.mmm Message" with the milliseconds right-aligned in three blanks-padded places.
std::string FormatTraceLine(host::TDateTime Time, std::string_view Message);
// The log file's path: the temporary directory and "~Rowfeed.log".
std::string TraceFilePath();

}  // namespace mvSQLdb::Internal

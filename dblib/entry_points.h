// The 54 entry points this library exports, declared with C linkage from the binding's own
// list of them, so that every definition must have the very signature the loader expects
// (a C function defined with another type than declared here does not compile: the library
// is built with warnings as errors for it).
#pragma once

#include "client/DBLib.h"

// How each definition is marked: C linkage, and visible outside the library, whose other
// symbols stay hidden.
#define ROWFEED_ENTRY_POINT extern "C" [[gnu::visibility("default")]]

namespace rowfeed::dblib::exported {

using namespace mvSQLdb;

#define ROWFEED_DECLARE_ENTRY_POINT(Name, Result, Params) \
    ROWFEED_ENTRY_POINT Result Name Params;
MVSQLDB_ENTRY_POINTS(ROWFEED_DECLARE_ENTRY_POINT)
#undef ROWFEED_DECLARE_ENTRY_POINT

}  // namespace rowfeed::dblib::exported

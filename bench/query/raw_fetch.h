// The baseline of the fetch benchmark: a plain FreeTDS loop over a result, dbnextrow and a
// copy of every column's dbdata. FreeTDS's header clashes with the components' declarations,
// so it lives in a translation unit of its own behind this interface.
#pragma once

#include "bench/common/Pairs.h"

#include <cstdint>
#include <string>

namespace bench {

// Logs in to 127.0.0.1:port, runs Sql and copies every value of every row into a row
// buffer; rows gets the number of rows. The sample is timed from the sent statement to the
// end of the result, the login left out. Throws std::runtime_error when a step fails.
rowfeed::bench::Sample raw_fetch_all(std::uint16_t port, const std::string& password, const std::string& sql,
                                     long& rows);

}  // namespace bench

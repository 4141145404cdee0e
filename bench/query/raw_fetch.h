// The baseline of the fetch benchmark: a plain FreeTDS loop over a result, dbnextrow and a
// copy of every column's dbdata. FreeTDS's header clashes with the components' declarations,
// so it lives in a translation unit of its own behind this interface.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Logs in to 127.0.0.1:port, runs Sql and copies every value of every row into a row
// buffer; returns the number of rows. Throws std::runtime_error when a step fails.
long raw_fetch_all(std::uint16_t port, const std::string& password, const std::string& sql,
                   double& seconds);

}  // namespace bench

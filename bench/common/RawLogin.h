// The FreeTDS baselines' one way in: a DB-Library process logged in to a local server on
// loopback as "sa", with the client settings the components use (UTF-8, TDS 7.4).
#pragma once

#include <sybfront.h>
#include <sybdb.h>

#include <cstdint>
#include <string>

namespace bench {

// Throws std::runtime_error when DB-Library cannot start or the login fails.
DBPROCESS* raw_login(std::uint16_t port, const std::string& password);

}  // namespace bench

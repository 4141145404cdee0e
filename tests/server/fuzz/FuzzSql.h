// One fuzz input as a batch of SQL on a session of the engine. The session and its data
// directory live as long as the process, so what one input creates the next may meet; each
// input gets a second of running before it is cancelled, so WAITFOR and endless loops end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rowfeed::server::test {

void fuzz_sql_one(const std::uint8_t* data, std::size_t size);

}  // namespace rowfeed::server::test

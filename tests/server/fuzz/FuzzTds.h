// One fuzz input through every parser of client bytes: the packet reader, PRELOGIN,
// LOGIN7, SQL batch, RPC, and a whole connection fed the input as its byte stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rowfeed::server::test {

inline constexpr const char* fuzz_password = "fuzz-pw";

void fuzz_tds_one(const std::uint8_t* data, std::size_t size);

// A client's whole conversation (PRELOGIN, LOGIN7 with fuzz_password, a batch, an RPC, an
// attention), to start mutating from.
std::string fuzz_session_seed();

}  // namespace rowfeed::server::test

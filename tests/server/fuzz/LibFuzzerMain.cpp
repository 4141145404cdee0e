// libFuzzer entry point for the TDS parsers.
#include "tests/server/fuzz/FuzzTds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rowfeed::server::test::fuzz_tds_one(data, size);
    return 0;
}

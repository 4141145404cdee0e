// libFuzzer entry point for the SQL engine.
#include "tests/server/fuzz/FuzzSql.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rowfeed::server::test::fuzz_sql_one(data, size);
    return 0;
}

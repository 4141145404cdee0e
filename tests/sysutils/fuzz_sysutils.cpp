// libFuzzer entry point over the host core's parsers and formatters.
#include "fuzz_sysutils_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzSysutilsInput(Data, Size);
    return 0;
}

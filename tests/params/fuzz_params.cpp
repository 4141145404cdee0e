// libFuzzer entry point for the parameter parsers.
#include "tests/params/fuzz_params_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    FuzzParamsInput(Data, Size);
    return 0;
}

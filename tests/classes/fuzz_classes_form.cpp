// libFuzzer entry point over the stored-form reader.
#include "tests/classes/fuzz_form_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzFormInput(Data, Size);
    return 0;
}

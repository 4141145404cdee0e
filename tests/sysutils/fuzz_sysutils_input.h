// One fuzz input for the text parsers and formatters of the host core: the bytes are used
// as a text to parse and as a format, and every routine must either succeed or raise one of
// the host's exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

void FuzzSysutilsInput(const std::uint8_t* Data, std::size_t Size);

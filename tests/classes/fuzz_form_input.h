// One fuzz input for the stored-form reader: the bytes are parsed as a form text, printed
// and parsed again (the printed form must be stable), and read into a component tree,
// which must either succeed or raise one of the filer errors.
#pragma once

#include <cstddef>
#include <cstdint>

void FuzzFormInput(const std::uint8_t* Data, std::size_t Size);

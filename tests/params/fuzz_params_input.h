// One fuzz input through the parameter parsers: the SQL scan and substitution, and the
// reader of the stored form. Aborts (a failed check) when a documented property breaks;
// returns quietly when an input is refused with one of the documented errors.
#pragma once

#include <cstddef>
#include <cstdint>

void FuzzParamsInput(const std::uint8_t* Data, std::size_t Size);

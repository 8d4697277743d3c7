// catalogue_file.h - reading the open message catalogue, for catalogue.cpp
// and its tests.  Private to the engine.
#pragma once

#include <cstdint>

namespace vora {

// Reads four bytes of the open catalogue as a big-endian number; a number
// cut short by the end of the file reads as 0.
uint32_t read_be32();
// Reads the index of the open catalogue.
void load_catalogue();

} // namespace vora

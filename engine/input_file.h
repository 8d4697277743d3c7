// input_file.h - opening a file that a run reads whole: its lists, its
// catalogue and its rule list.
#pragma once

#include <cstdio>

namespace vora {

// Opens name for reading with fopen's mode, or returns null when it cannot
// be opened or is not a regular file: the open of a FIFO does not wait for
// a writer, and a FIFO or a device is never read as a list, whose reading
// could wait or go on for ever.
FILE *open_input_file(const char *name, const char *mode);

} // namespace vora

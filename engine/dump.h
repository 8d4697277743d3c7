// dump.h - the field dump mode.
#pragma once

#include <cstdio>
#include <string_view>

namespace vora {

// Opens the dump mode's file set and names the information file.
void open_dump_files();
// Writes the 13-character prefix of a dump line (dump number not 0).
void begin_dump_line();
// Writes field i's cell; flag is validate_field's result.  Returns 1.
int dump_field(int flag, int i, FILE *file);
// Ends the dump line.
void end_dump_line();
// Closes the dump mode's files.
void close_dump_files();
// n copies of c.
std::string_view fill_text(char c, int n);
// field_raw(i) left-justified in the field's width.
std::string_view field_padded(int i);

} // namespace vora

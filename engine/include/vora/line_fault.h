// line_fault.h - the faults of a line's structure that end a run without
// -y: an illegal character, a zero-length line, a double quote out of place
// and too few fields, as a typed value.
#pragma once

namespace vora {

// The first fault of a line's structure, in the order the driver tests them.
enum class LineFault {
  none,
  illegal_character, // position: the 1-based place of the first one; byte: the character
  zero_length,
  quote,          // a closing double quote followed by anything but a comma
  too_few_fields, // fields: the fields found (full fields in the fixed-length format)
};

// What the structure tests found on one line.
struct LineStructure {
  LineFault fault = LineFault::none;
  int position = 0;       // illegal_character: 1-based position of the first one
  unsigned char byte = 0; // illegal_character: the character
  int fields = 0;         // the splitter's result (0 when the line was not split)
};

} // namespace vora

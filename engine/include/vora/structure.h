// structure.h - the tests of a line's structure that end a run without -y:
// an illegal character, a zero-length line, a double quote out of place
// and too few fields.  The driver makes them on every line; a tool that must
// know which lines a run would stop on reads them with a line scanner of its
// own (vora/line_scanner.h), which makes the same tests.
#pragma once

#include "vora/layout.h"
#include "vora/line_fault.h"
#include "vora/reader.h"
#include "vora/settings.h"

namespace vora {

// Whether ch may not stand in the text of a data line: every byte below 32
// or above 127, except the tab where tabs separate the fields.
constexpr bool is_illegal_character(unsigned char ch, bool tabs_separate) {
  return (ch < 32 || ch > 127) && !(tabs_separate && ch == '\t');
}

// The record-type character of a line of length characters: the third
// character of the first field's raw text (after a leading double quote in
// the comma-separated format), read before the line is split; NUL when the
// line or the first field is too short.
inline char record_type_character(const RecordSet &set, InputFormat format, const char *line,
                                  int length) {
  const FLD &first = set.layout[0];
  const int start = format == InputFormat::comma && line[0] == '"' ? 1 : 0;
  if (first.width < 3 || start + 2 >= length)
    return '\0';
  return line[start + 2];
}

// Whether a split that found n fields (the splitter's result) is too few
// for the record, which may lack tolerance fields (missing_fields_allowed,
// engine/record_kinds.h): the count test applies only to lines whose
// record-type character is '0'.
constexpr bool too_few_fields(int n, int field_count, int tolerance, char type_character) {
  return n + tolerance < field_count && type_character == '0';
}

// Tests the piece in the calling thread's line buffer, its line end already
// cut (text, from cut_line_end), as the driver of the bound record tests it
// in the run's input format, and splits it unless it holds an illegal
// character or is empty.  With LineFault::none the fields read through the
// field primitives as a run reads them.  run_counters().line_length is set
// to the line's length.
LineStructure check_line_structure(const PieceText &text, InputFormat format);

class LineScanner;
// The same tests of line, the line of scanner s (its buffer, or a line it
// splits where it lies), over the scanner's record in the given input
// format; the counters are not touched.
LineStructure test_line_structure(LineScanner &s, char *line, const PieceText &text,
                                  InputFormat format);

} // namespace vora

// line_fault.h - the faults of a line's structure that end a run without
// -y: an illegal character, a zero-length line, a double quote out of place
// and too few fields, as a typed value, with the one writer of the sentence
// a run reports for each, the parser of that sentence beside it, the short
// words the tools show for a fault and the one kind word of each fault.
#pragma once

#include <cstddef>
#include <string_view>

#include "vora/settings.h"

namespace vora {

// The first fault of a line's structure, in the order the driver tests them.
enum class LineFault {
  none,
  illegal_character, // position: the 1-based place of the first one; byte: the character
  empty_line,        // a line of no characters before its terminator
  quote,             // a closing double quote followed by anything but a comma
  short_line,        // fields: the fields found (full fields in the fixed-length format)
};

// What the structure tests found on one line.
struct LineStructure {
  LineFault fault = LineFault::none;
  int position = 0;       // illegal_character: 1-based position of the first one
  unsigned char byte = 0; // illegal_character: the character
  int fields = 0;         // the splitter's result (0 when the line was not split)
};

// The kind word of a fault, the same in every tool's output:
// "illegal-character", "empty-line", "quote", "short-line"; "other" for none.
std::string_view fault_kind(LineFault fault);
// The fault of a kind word; LineFault::none for any other word.
LineFault fault_of_kind(std::string_view kind);

// Writes to out (room bytes, NUL-terminated, cut to fit) the sentence that a
// run reports for the fault s of line line_no in the input format, and
// returns its length before any cut (as snprintf does):
//   illegal_character  "\nIllegal character (%c) in Data File, Line %lu at position
//                       %d.\nProcessing terminated due to illegal character.\n"
//                       (a NUL shown as a space)
//   empty_line         "Zero length line(ln= %08lu) in Data File."
//   quote              "Illegal character (\") in Data File\n"
//   short_line         "Only %d fields in Line %08lu\n", in the fixed-length format
//                      "Only %d full field(s) in Line %08lu\n"
// Nothing (the empty text) for LineFault::none.
int write_fault_sentence(char *out, size_t room, const LineStructure &s, unsigned long line_no,
                         InputFormat format);

// A fault as its sentence gives it.
struct ParsedFault {
  LineStructure structure;  // the fault and its numbers (byte: NUL for the space a NUL shows as)
  unsigned long line = 0;   // the line the sentence names; 0 when it names none
  bool full_fields = false; // short_line: the fixed-length format's sentence
  // The sentence holds what the fault's words need: the character of an
  // illegal one, the count of a short line.
  bool complete = false;
};

// Reads a sentence that write_fault_sentence writes (its leading line feeds
// may be missing, and anything may follow it); false, with out.structure
// LineFault::none, when text is none of them.  The fault is known by the
// sentence's opening words; its numbers are read where they stand.
bool parse_fault_sentence(std::string_view text, ParsedFault &out);

// Writes to out (room bytes) the fault in the tools' words and returns its
// length: "illegal character 0x%02X at position %d", "zero-length line", "a
// double quote out of place", "only %d fields" or "only %d full fields";
// the empty text for LineFault::none.
int write_fault_words(char *out, size_t room, const LineStructure &s, bool full_fields);

} // namespace vora

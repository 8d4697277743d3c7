// structure.cpp - the structure tests of a data line that the driver and
// the tools share: the record-type character and the whole sequence of
// tests for one line (check_line_structure).
#include "vora/structure.h"

#include "vora/split.h"

#include <cstring>

#include "line_tokens.h"
#include "record_kinds.h"
#include "vora/engine.h"
#include "word_scan.h"

namespace vora {

namespace {

// The index of the first character of the text that is illegal, or -1.
// Eight characters at a time; the one that is found, one at a time.
int first_illegal_character(const char *text, int n, bool tabs_separate) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t word;
    std::memcpy(&word, text + k, sizeof word);
    uint64_t bad = bytes_illegal(word);
    if (tabs_separate)
      bad &= ~bytes_equal(word, '\t');
    if (bad != 0)
      break;
  }
  for (; k < n; ++k) {
    if (is_illegal_character(static_cast<unsigned char>(text[k]), tabs_separate))
      return k;
  }
  return -1;
}

} // namespace

LineStructure test_line_structure(LineScanner &s, char *line, const PieceText &text,
                                  InputFormat format) {
  const RecordSet &set = LineTokenAccess::record(s);
  LineStructure out;
  const bool tabs_separate = format == InputFormat::tab;
  if (const int k = first_illegal_character(line, text.scan_length, tabs_separate); k >= 0) {
    out.fault = LineFault::illegal_character;
    out.position = k + 1;
    out.byte = static_cast<unsigned char>(line[k]);
    return out;
  }
  if (text.length == 0) {
    out.fault = LineFault::empty_line;
    return out;
  }
  const char type_character = record_type_character(set, format, line, text.length);
  out.fields = split_scanner_line(s, line, format, text.length, -1);
  if (format == InputFormat::tab)
    return out;
  if (format == InputFormat::comma && out.fields == -1) {
    out.fault = LineFault::quote;
    return out;
  }
  if (too_few_fields(out.fields, set.profile->field_count, LineTokenAccess::tolerance(s),
                     type_character))
    out.fault = LineFault::short_line;
  return out;
}

LineStructure check_line_structure(const PieceText &text, InputFormat format) {
  run_counters().line_length = text.length;
  return test_line_structure(thread_scanner(), line_buffer(), text, format);
}

} // namespace vora

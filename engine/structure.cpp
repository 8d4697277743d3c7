// structure.cpp - the structure tests of a data line that the driver and
// the tools share: the record-type character and the whole sequence of
// tests for one line (check_line_structure).
#include "vora/structure.h"

#include "vora/split.h"

#include <cstring>

#include "vora/engine.h"
#include "vora/record_kinds.h"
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

LineStructure check_line_structure(const PieceText &text, InputFormat format) {
  const RecordSet &set = record();
  const char *line = line_buffer();
  LineStructure out;
  run_counters().line_length = text.length;
  const bool tabs_separate = format == InputFormat::tab;
  if (const int k = first_illegal_character(line, text.scan_length, tabs_separate); k >= 0) {
    out.fault = LineFault::illegal_character;
    out.position = k + 1;
    out.byte = static_cast<unsigned char>(line[k]);
    return out;
  }
  if (text.length == 0) {
    out.fault = LineFault::zero_length;
    return out;
  }
  const char type_character = record_type_character(set, format, line, text.length);
  out.fields = split_line(format, text.length);
  if (format == InputFormat::tab)
    return out;
  if (format == InputFormat::comma && out.fields == -1) {
    out.fault = LineFault::quote;
    return out;
  }
  // The tolerance of the record, worked out once for each record bound.
  static thread_local const RecordProfile *known = nullptr;
  static thread_local int tolerance = 0;
  if (known != set.profile) {
    known = set.profile;
    tolerance = missing_fields_allowed(*set.profile);
  }
  if (too_few_fields(out.fields, set.profile->field_count, tolerance, type_character))
    out.fault = LineFault::too_few_fields;
  return out;
}

} // namespace vora

// structure.cpp - the structure tests of a data line that the driver and
// the tools share: the record-type character, the field-count test and the
// whole sequence of tests for one line (check_line_structure).
#include "vora/structure.h"

#include <cstring>

#include "vora/engine.h"

namespace vora {

char record_type_character(const RecordSet &set, InputFormat format, const char *line, int length) {
  const FLD &first = set.layout[0];
  const int start = format == InputFormat::comma && line[0] == '"' ? 1 : 0;
  if (first.width < 3 || start + 2 >= length)
    return '\0';
  return line[start + 2];
}

int field_count_tolerance(const RecordProfile &profile) {
  return std::strstr(profile.code, "021") != nullptr ? 1 : 0;
}

LineStructure check_line_structure(const PieceText &text) {
  const RecordSet &set = record();
  const InputFormat format = run_settings().input_format;
  const char *line = line_buffer();
  LineStructure out;
  run_counters().line_length = text.length;
  const bool tabs_separate = format == InputFormat::tab;
  for (int k = 0; k < text.scan_length; ++k) {
    const unsigned char ch = static_cast<unsigned char>(line[k]);
    if (is_illegal_character(ch, tabs_separate)) {
      out.fault = LineFault::illegal_character;
      out.position = k + 1;
      out.byte = ch;
      return out;
    }
  }
  if (text.length == 0) {
    out.fault = LineFault::zero_length;
    return out;
  }
  const char type_character = record_type_character(set, format, line, text.length);
  out.fields = split_line();
  if (format == InputFormat::tab)
    return out;
  if (format == InputFormat::comma && out.fields == -1) {
    out.fault = LineFault::quote;
    return out;
  }
  if (too_few_fields(out.fields, set.profile->field_count, field_count_tolerance(*set.profile),
                     type_character))
    out.fault = LineFault::too_few_fields;
  return out;
}

} // namespace vora

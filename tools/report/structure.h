// structure.h - the data structure errors of a run, shown as a data
// officer can mend them: the line, the byte and its character, the field it
// falls in, the text around it and the fix.
#pragma once

#include <string_view>

#include "run_model.h"
#include "vora/line_fault.h"

namespace vora_report {

// The kind and position of a structure error, from its message in the
// report.
void classify_structure_error(std::string_view message, StructureError &out);

// Whether the structure error is of the fault f: its kind is f's word.
inline bool is_fault(const StructureError &s, vora::LineFault f) {
  return s.kind == vora::fault_kind(f);
}

// Fills in what the line itself shows of a structure error: the byte at its
// position, the character it starts, the field and the text around it.
void describe_structure_line(std::string_view line, const vora::RecordSet &record,
                             vora::InputFormat input_format, StructureError &out);

// Sets the fix of a structure error, from its kind and what its line shows.
void set_structure_fix(const RunModel &model, StructureError &out);

// The position's byte in words: "0xC3, é U+00E9" or "0x09, a control character".
std::string structure_byte_words(const StructureError &s, bool utf8_out);

} // namespace vora_report

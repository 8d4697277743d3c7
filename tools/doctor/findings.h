// findings.h - the kinds of finding the doctor names: one table of every
// kind, with its stable word, how much it matters, what it is in one
// sentence, and how it is repaired (the `vora fix` option, none needed, or
// what to change in the export).  Inspect's text and JSON, the change log
// of `vora fix`, and the tools that show a return's faults (the report's
// hints, the batch's rows) all take their words from here.
//
//   for (const vora_doctor::FindingKind &k : vora_doctor::finding_kinds())
//     ... k.word, k.summary, k.option
//   const vora_doctor::FindingKind *k = vora_doctor::find_finding_kind("bom");
#pragma once

#include <span>
#include <string_view>

namespace vora_doctor {

// How much a finding matters to a run.
enum class Severity {
  stop, // the program stops at it, or reads every line otherwise than meant
  fail, // lines break rules because of it
  note, // worth knowing; the run is not changed by it
};

// Every kind; the table of finding_kinds() is in this order.
enum class Kind {
  empty_file,
  bom,
  line_ends,
  empty_lines,
  header_row,
  delimiter,
  unknown_record,
  wrong_record,
  quotes,
  field_count,
  non_ascii,
  nul_bytes,
  long_lines,
  column_order,
  whitespace,
  leading_zeros,
  number_format,
  date_format,
  scientific_notation,
  column_shift,
  encoding,
  non_record_lines,
};

// How a kind is repaired.
enum class Repair {
  always, // every `vora fix` makes it: no value changes
  option, // `vora fix` with the kind's option
  partly, // by default where it is certain; what is not is named and left
  none,   // nothing repairs it: the export must change
};

struct FindingKind {
  Kind kind;
  const char *word;    // stable: "header-row"
  Severity severity;   // as the kind is usually reported
  Repair repair;       //
  const char *option;  // the `vora fix` option that repairs it ("--dates"), or ""
  const char *summary; // what it is, one sentence without its full stop
  const char *advice;  // what to change in the export when nothing repairs it
};

// The table of every kind, in the order of Kind.
std::span<const FindingKind> finding_kinds();
// The entry of a kind.
const FindingKind &finding_kind(Kind k);
// The entry of a word, or nullptr when no kind has it.
const FindingKind *find_finding_kind(std::string_view word);

} // namespace vora_doctor

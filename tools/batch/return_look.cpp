// return_look.cpp - the doctor's reading of a return for the batch.  See
// return_look.h.
#include "return_look.h"

#include <algorithm>

#include "batch_files.h"
#include "cli.h"
#include "doctor.h"
#include "safe_file.h"

namespace vora_batch {

bool look_at_return(const std::string &path, const vora_cli::KitRecord *expected, ReturnLook &look,
                    std::string &problem) {
  look = ReturnLook{};
  uint64_t size = 0;
  if (!vora_cli::is_regular_input(path, problem))
    return false;
  file_facts(path, size, look.mtime_ns);
  vora_doctor::InspectOptions options;
  options.lists_dir = vora_cli::kit_lists_dir();
  if (expected != nullptr)
    options.record = std::string(expected->code);
  // The doctor splits with line scanners of its own: returns are read
  // side by side, each on its own thread.
  options.one_thread = true;
  const vora_doctor::Diagnosis diagnosis = vora_doctor::diagnose_file(path, options);
  if (!diagnosis.readable) {
    problem = diagnosis.problem;
    return false;
  }
  const vora_doctor::Inspection &found = diagnosis.inspection;
  look.lines = found.lines;
  look.record = found.record;
  // The first record line's institution: of the values counted, the one
  // first seen.
  const vora_doctor::Tally *first = nullptr;
  for (const vora_doctor::Tally &t : found.institutions) {
    if (first == nullptr || t.first_line < first->first_line)
      first = &t;
  }
  if (first != nullptr)
    look.institution = first->value;
  for (const vora_doctor::Finding &f : found.findings) {
    if (f.severity == vora_doctor::Severity::note)
      continue;
    if (std::find(look.kinds.begin(), look.kinds.end(), f.kind) == look.kinds.end())
      look.kinds.push_back(f.kind);
    if (f.severity == vora_doctor::Severity::stop)
      look.sentences.push_back(f.message);
  }
  look.fix_command = found.fix_command;
  // The program reads the return as it stands only when the export's
  // separator is the format's own.
  const char own = found.format == vora_doctor::Format::tab ? '\t' : ',';
  if (found.format == vora_doctor::Format::fixed)
    look.format_switch = "-tf";
  else if (found.delimiter != own)
    look.unreadable = std::string("its fields are separated by '") +
                      vora_cli::shown_bytes(std::string_view(&found.delimiter, 1)) +
                      "', which the program does not read";
  else if (own == '\t')
    look.format_switch = "-tt";
  if (found.record == nullptr)
    look.unreadable = "no line holds the RECID of a contract (81047) or person (81046) record";
  else if (expected != nullptr && found.record != expected)
    look.unreadable = "it holds " + std::string(found.record->kind) + " records, not " +
                      std::string(expected->kind) + " records";
  else if (look.unreadable.empty() && !found.format_known)
    look.unreadable = "its lines are of no format the program reads (no separator, and not the "
                      "record's fixed length)";
  return true;
}

} // namespace vora_batch

// diagnosis.cpp - the doctor's findings in a run's data file as the run's
// likely causes, and the empty outcome.
#include "diagnosis.h"

#include <algorithm>
#include <set>

#include "doctor.h"
#include "findings.h"

namespace vora_report {

namespace {

// The kinds of findings whose lines hold no record: a header row, empty
// lines, and lines that hold something else (a title, a total).
bool holds_no_record(const std::string &word) {
  const vora_doctor::FindingKind *k = vora_doctor::find_finding_kind(word);
  return k != nullptr &&
         (k->kind == vora_doctor::Kind::header_row || k->kind == vora_doctor::Kind::empty_lines ||
          k->kind == vora_doctor::Kind::non_record_lines);
}

// A finding of the doctor as a hint: its kind, severity, lines, fields and
// sentence, with what to change in the export when nothing repairs it, and
// the one fix command when it can be repaired.
Hint hint_of(const vora_doctor::Finding &f, const vora_doctor::Inspection &found) {
  Hint h;
  h.kind = f.kind;
  h.source = "doctor";
  h.severity = vora_doctor::severity_name(f.severity);
  h.lines = f.lines;
  h.line_count = f.line_count;
  h.fields = f.fields;
  // The sentence as vora inspect writes it, and what to change in the
  // export as it says it.
  h.message = f.message + ".";
  if (!f.advice.empty())
    h.message += " In the export: " + f.advice + ".";
  if (!f.fix.empty())
    h.command = found.fix_command.empty() ? f.fix : found.fix_command;
  return h;
}

// The rules of the run on the fields of h.
void add_rules_of_fields(const RunModel &model, Hint &h) {
  for (const RuleModel &r : model.rules) {
    if (r.records > 0 && r.severity >= 10 &&
        std::find(h.fields.begin(), h.fields.end(), r.field) != h.fields.end())
      h.rules.push_back(r.rule);
  }
}

// The finding that a structure error at line comes from: a stop finding
// that names the line, else one that names no line (the whole file).
const Hint *cause_of_line(const std::vector<Hint> &doctor, unsigned long line) {
  const Hint *whole = nullptr;
  for (const Hint &h : doctor) {
    if (h.severity != "stop")
      continue;
    if (std::find(h.lines.begin(), h.lines.end(), line) != h.lines.end())
      return &h;
    if (h.lines.empty() && whole == nullptr)
      whole = &h;
  }
  return whole;
}

} // namespace

bool wants_diagnosis(const RunModel &model) {
  return model.structure_count > 0 || !model.structure_flag.empty() || model.record_base() == 0 ||
         !model.hints.empty() || model.lines_failing_most_fields > 0;
}

void diagnose_data_file(RunModel &model) {
  // A data file changed since the run is no longer what the run read: its
  // findings would explain other errors.
  if (model.data_full_path.empty() || !model.data_readable || model.data_changed)
    return;
  vora_doctor::InspectOptions options;
  options.record = model.code;
  options.lists_dir = model.directory;
  vora_doctor::Inspection found;
  std::string problem;
  if (!vora_doctor::inspect_file(model.data_full_path, options, found, problem))
    return;
  model.diagnosed = true;
  unsigned long no_record = 0;
  bool empty_file = false;
  std::vector<Hint> doctor;
  for (const vora_doctor::Finding &f : found.findings) {
    if (holds_no_record(f.kind))
      no_record += f.line_count;
    const vora_doctor::FindingKind *k = vora_doctor::find_finding_kind(f.kind);
    empty_file = empty_file || (k != nullptr && k->kind == vora_doctor::Kind::empty_file);
    if (f.severity == vora_doctor::Severity::note)
      continue;
    Hint h = hint_of(f, found);
    add_rules_of_fields(model, h);
    doctor.push_back(std::move(h));
  }
  model.doctor_record_lines = empty_file || no_record >= found.lines ? 0 : found.lines - no_record;
  // Where the program cannot read the export as it stands (a ';' between
  // fields, a header row), its first line is no record: the institution is
  // the one the doctor reads on most record lines.
  const bool stops =
      std::any_of(found.findings.begin(), found.findings.end(), [](const vora_doctor::Finding &f) {
        return f.severity == vora_doctor::Severity::stop;
      });
  if (stops && !found.institutions.empty() && !found.institutions.front().value.empty())
    model.institution = found.institutions.front().value;
  // A finding of the line itself keeps the words about its byte and adds
  // the repair; one of the whole file (the delimiter, another record) is
  // the cause, and the advice about the line alone would mislead.
  for (StructureError &s : model.structure) {
    const Hint *cause = cause_of_line(doctor, s.line);
    if (cause == nullptr)
      continue;
    if (cause->lines.empty())
      s.fix = "[" + cause->kind + "] " + cause->message;
    s.repair = cause->command;
    s.cause = cause->kind;
  }
  model.hints = std::move(doctor);
}

Explained explained_by(const RunModel &model) {
  Explained known;
  for (const Hint &h : model.hints) {
    if (h.source != "doctor")
      continue;
    known.kinds.insert(h.kind);
    known.fields.insert(h.fields.begin(), h.fields.end());
  }
  return known;
}

void decide_empty(RunModel &model) {
  const bool no_line = model.has_counts && model.records == 0 && model.structure_count == 0;
  const bool no_record = model.diagnosed && model.doctor_record_lines == 0;
  if (!no_line && !no_record)
    return;
  model.outcome = Outcome::empty;
  model.outcome_text = "empty: the data file holds no records: nothing to submit";
  model.stopped_at_line.reset();
}

} // namespace vora_report

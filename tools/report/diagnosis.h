// diagnosis.h - the doctor's reading of a run's data file, as the likely
// causes of the run's errors: when a run stopped at a data structure error,
// met no record, or shows a cause of many errors, the data file is read as
// `vora inspect` reads it, and its findings become the run's first hints,
// with the doctor's kind, lines, fields, sentence and one fix command.
#pragma once

#include "explain.h"
#include "run_model.h"

namespace vora_report {

// Whether the run calls for the doctor: it stopped at or let through a data
// structure error, met no record, has a hint of its own, or has a line
// that fails on half its fields or more.
bool wants_diagnosis(const RunModel &model);

// Reads the model's data file with the doctor (when it can be read): the
// findings that stop the program or fail lines take the place of the
// model's hints (find_hints then adds the run's own, given what these
// explain); each structure error's fix points at the finding of its line;
// diagnosed and doctor_record_lines are set.  Nothing changes when the
// data file cannot be read or has changed since the run.
void diagnose_data_file(RunModel &model);

// The kinds and fields that the doctor's hints of the model explain.
Explained explained_by(const RunModel &model);

// The outcome of a run whose data file holds no record, when it is one:
// sets the model's outcome to empty and its text.  A run of an empty file
// is one; so is a run whose file the doctor found to hold no record line.
void decide_empty(RunModel &model);

} // namespace vora_report

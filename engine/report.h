// report.h - field validation, the error report and the output streams.
#pragma once

#include <cstdio>

#include "vora/layout.h"

namespace vora {

// The streams a run writes.  In normal mode report is the error report; in
// field dump mode it is standard error and the other four are the dump files.
struct OutputFiles {
  FILE *data = nullptr;      // the data file
  FILE *report = nullptr;    // error report (normal) or standard error (dump mode)
  FILE *dump = nullptr;      // dump mode: the -o file
  FILE *summary = nullptr;   // dump mode: .SUMMARY
  FILE *errors = nullptr;    // dump mode: .ERRORS
  FILE *warnings = nullptr;  // dump mode: .WARNINGS
  FILE *rule_list = nullptr; // dump mode: the rule list, kept open
};

OutputFiles &output_files();

// Opens the output file name for writing as fopen's "w" would, except that a
// name that is a symbolic link or anything but a regular file (a FIFO, a
// device) is never written through: the run ends at once with
// "Can't write: <name>" and internal error 5.  Returns null when the file
// cannot be opened at all (a missing directory, a directory of that name, no
// permission), for the caller's own message.  With truncate unset, a file
// that exists keeps its bytes until truncate_output is called.
FILE *open_output(const char *name, bool truncate);
// Empties an output stream opened without truncate; a failure ends the run
// with "Can't write: <name>" and internal error 5.
void truncate_output(FILE *file, const char *name);

// Closes an output stream.  A stream that could not be written completely
// ends the run with "Can't write: <name>" and internal error 5, so that an
// incomplete report is never taken for a complete one.
void close_output(FILE *&file, const char *name);

// Validates field i, writes and counts what its validator returns; returns
// the rule number when a rule of error level was broken, else 0.
int validate_field(int i, RuleDef *rules);

// validate_field for the fields 0 to n - 1 in turn, setting current_field,
// in a run that skips no field and writes only broken rules (no -i, -n or
// -v) and is not in field dump mode.
void validate_every_field(int n, RuleDef *rules);

// Writes the column headings of the report (or none).
void print_report_heading();

} // namespace vora

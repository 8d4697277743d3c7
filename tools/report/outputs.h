// outputs.h - what `vora report` writes of one run: the console summary,
// the CSV and JSON files and the HTML page.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "run_model.h"

namespace vora_report {

// The console summary, at most 80 columns wide: the run's facts and
// outcome, the rules and the fields by records, the first lines of the top
// rules.
void write_summary(std::FILE *out, const RunModel &model, unsigned top);

// What changed since the run compared with, in words: "the run of
// 2026-12-24 10:15 (1,000 records, 40 errors; this run 500 records): 2
// fixed, 20 removed with their records, 0 new, 18 still open".
std::string since_words(const RunModel &model);

// Appends one CSV field, quoted when it holds a comma, a double quote or a
// line end (RFC 4180: quotes inside are doubled).  With spreadsheet set, a
// field that starts with "=", "+", "-", "@", a tab or a carriage return,
// which a spreadsheet would take for a formula, is quoted with a "'" put in
// front of it.
void append_csv_field(std::string &out, std::string_view bytes, bool spreadsheet = false);

// Whether a spreadsheet that reads bytes as a number would show it
// otherwise: digits with at most one point that lose a leading or trailing
// zero (01, 010.0, .5) or hold more than 11 digits (a 13-digit key shown
// as 1.23E+12).
bool spreadsheet_changes_number(std::string_view bytes);

// Appends a key or a value of the return as one CSV field: as
// append_csv_field, and with spreadsheet set a value that a spreadsheet
// would change as a number is written ="..." (its text, as a cell of text).
void append_csv_value(std::string &out, std::string_view bytes, bool spreadsheet = false);

// The files asked for; an empty name is not written.
struct OutputFiles {
  std::string csv;
  std::string json;
  std::string html;
  std::string xlsx;         // the workbook (report_workbook.h)
  bool spreadsheet = false; // the CSV guarded for spreadsheets (append_csv_field)
};

// Writes the files in one pass over the report.  Returns false with problem
// set (naming the file) when one cannot be written or the report cannot be
// read again.
bool write_outputs(const RunModel &model, const OutputFiles &files, std::string &problem);

// A text for the console: bytes outside printable ASCII as \xNN, at most
// width characters (the last of them "~" when it was cut).
std::string console_text(std::string_view bytes, size_t width);

} // namespace vora_report

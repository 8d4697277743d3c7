// outputs.h - what `vora report` writes of one run: the console summary,
// the CSV and JSON files and the HTML page.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "csv.h"
#include "run_model.h"

namespace vora_report {

// The console summary, at most 80 columns wide: the run's facts and
// outcome, the rules and the fields by records, the first lines of the top
// rules.
void write_summary(std::FILE *out, const RunModel &model, unsigned top);

// Writes the prefix and the text after it, folded at spaces onto further
// lines that start at column rest, so that no line passes 80 columns; bytes
// outside printable ASCII as \xNN (console_text).
void write_paragraph(std::FILE *out, const std::string &prefix, size_t rest,
                     const std::string &text);

// What changed since the run compared with, in words: "the run of
// 2026-12-24 10:15 (1,000 records, 40 errors; this run 500 records): 2
// fixed, 20 removed with their records, 0 new, 18 still open".
std::string since_words(const RunModel &model);

// The kit's CSV fields (csv.h), by their names here too.
using vora_cli::append_csv_field;
using vora_cli::append_csv_value;
using vora_cli::spreadsheet_changes_number;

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

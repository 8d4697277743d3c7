// analyse.h - reading a working directory after a run into a RunModel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "history.h"
#include "report_reader.h"
#include "run_model.h"

namespace vora_report {

struct AnalyseOptions {
  std::string program;            // "81047" or "81046" when given (--program)
  unsigned long page_rows = 2000; // lines of each rule that a page embeds
  bool want_records = false;      // read the embedded lines' records from the data file
  HistoryOptions history;         // the run history, and the run to compare with
  // The run's command line as its caller ran it (the program first), for a
  // run whose information file records none: a run stopped by a data
  // structure error.  The batch knows it; empty when not known.
  std::vector<std::string> command_words;
  // The label of the progress bar shown while the error report is read
  // ("vora report"; vora_cli::Progress); empty for none.
  std::string progress_label;
};

// Reads the directory's information file, error report, rule list and data
// file.  Returns false with problem set (a sentence naming the file) when
// the run cannot be reported on: no information file or report, a report
// that cannot be read, a report or information file of another program or
// of the field dump mode.  A data file that is missing or changed is no
// failure: the model says so and has no records.
bool analyse_run(const std::string &directory, const AnalyseOptions &options, RunModel &model,
                 std::string &problem);

// Reads the model's report again and hands every reported rule to fn, in
// file order (the verbose lines of fields that passed are left out).
// Returns false with problem set when the report cannot be read again.
bool for_each_error(const RunModel &model, const std::function<void(const ErrorLine &)> &fn,
                    std::string &problem);

// Reads the lines whose records a page shows (RunModel::embedded_lines)
// from the data file again and hands each one's text without its
// terminator to fn, in line order; nothing when the model has no record
// view.  False when the data file cannot be read again.
bool read_embedded_records(
    const RunModel &model,
    const std::function<void(unsigned long line, std::string_view text)> &fn);
// The same for the embedded lines first to first + count - 1 (of
// RunModel::embedded_lines, 0-based).
bool read_embedded_records(
    const RunModel &model, size_t first, size_t count,
    const std::function<void(unsigned long line, std::string_view text)> &fn);

// The path of a file of the working directory.
std::string in_directory(const std::string &directory, const std::string &name);

} // namespace vora_report

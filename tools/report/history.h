// history.h - the return followed from run to run.
//
// Each `vora report` keeps the errors of the run it reports in the working
// directory's history, .vora/<program>.history, and compares them with the
// run before.  An error is known by its key: STAFFID (with CONTID where the
// record has one), the field and the rule, never its line, since an edit
// moves lines.  The file is small: per run a fixed header with its time
// and counts, and for the last two runs the sorted 64-bit keys of their
// errors, each with the key of its record (32 bytes an error at most), by
// which an error whose record left the return is told from a fixed one.  A
// history that is missing, cut or of another program is ignored with one
// line of warning; one larger than a history can be is set aside (renamed)
// with a warning, never read whole.  A history holds the runs of one
// institution: the run of another starts that institution's own, and the
// one it replaces is kept beside it, .vora/<program>-<institution>.history,
// to be taken up again when a run of that institution comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_model.h"

namespace vora_report {

// The key of one error: FNV-1a over key, contract id, field and rule.
uint64_t error_key(std::string_view key, std::string_view contid, std::string_view field, int rule);

// The key of one record of the return: FNV-1a over its STAFFID and, where
// the record has one, its CONTID, as the data file holds them.
uint64_t record_key(std::string_view staffid, std::string_view contid);

// One run as the history keeps it.
struct HistoryRun {
  uint64_t id = 0;            // the run's identity (its report's time and size)
  int64_t time = 0;           // when it ran, seconds since 1970
  uint64_t records = 0;       // records validated
  uint64_t errors = 0;        // reported rules of error level
  bool has_keys = false;      // the keys below are the run's (else dropped)
  std::vector<uint64_t> keys; // sorted
  // The record key of each of keys (same order); empty when not known.
  std::vector<uint64_t> record_keys;
};

// The most a history file may hold: a file beyond it is no history of
// ours, and is never read whole.
constexpr size_t kHistoryMaxBytes = size_t{64} << 20;
constexpr size_t kHistoryMaxRuns = 24; // runs whose counts the chart shows

// What a history file holds.
struct HistoryContents {
  std::string institution;      // the institution whose runs these are; empty when not known
  std::vector<HistoryRun> runs; // oldest first
  bool beyond_bound = false;    // refused because it is larger or holds more runs than a
                                // history can
};

// Reads a history file, at most kHistoryMaxBytes of it.  False with problem
// set when it exists and cannot be used (cut, of another program, beyond
// the bound); true with no runs when it does not exist.
bool read_history(const std::string &path, std::string_view program, HistoryContents &contents,
                  std::string &problem);
// The same, for the runs alone.
bool read_history(const std::string &path, std::string_view program, std::vector<HistoryRun> &runs,
                  std::string &problem);

// Writes the runs (the last two with their keys) of institution (empty:
// not known) through a temporary file and a rename; false with problem set.
bool write_history(const std::string &path, std::string_view program,
                   const std::vector<HistoryRun> &runs, std::string &problem,
                   std::string_view institution = {});

// The keys and time of an earlier run from a saved --json; false with
// problem set when the file holds none.
bool read_json_keys(const std::string &path, HistoryRun &run, std::string &problem);

// Compares this run's keys (file order, 0 for a row that is not an error)
// with an earlier run's: sets the model's since counts and error_new.  A key
// that stands n times in both is open n times.  An earlier error that this
// run does not have is removed when its record key is known and not among
// records (this return's record keys, sorted; null when they are not
// known), else fixed.
void compare_runs(const HistoryRun &earlier, const std::vector<uint64_t> *records, RunModel &model);

// A time as "2026-12-24 10:15" in local time.
std::string time_words(int64_t time);

struct HistoryOptions {
  bool use_history = true; // read and write the directory's .vora/
  std::string since;       // a directory or a saved --json to compare with
};

// Reads the history of the model's directory (or the run named by since),
// compares, and adds this run to the directory's history.  Problems are
// notes on the model, never failures.
// records gives the record keys of the return, sorted (nothing when they
// cannot be read); it is called only when an earlier error is gone.
void follow_run(const HistoryOptions &options, int64_t run_time, uint64_t run_id, RunModel &model,
                const std::function<std::optional<std::vector<uint64_t>>()> &records);

} // namespace vora_report

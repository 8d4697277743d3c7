// run_model.h - what `vora report` knows of one run after reading its
// working directory: the facts of the information file, the rule list, the
// counts of the error report, and the state of the data file.
//
// The model is small whatever the size of the run: counts per rule and per
// field, the first lines of each rule, and the line numbers whose records a
// page embeds.  The error lines themselves are read again from the report
// when an output lists them (report_reader.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vora/layout.h"
#include "vora/settings.h"

namespace vora_report {

// How the report's lines are laid out, from the switches of the run.
struct ReportLayout {
  bool explain = false;  // -x: a short message stands before the data
  bool raw = false;      // -r: no heading, the record-type number after the key
  bool database = false; // -h: the data right-aligned in 100 columns
  bool verbose = false;  // -v: a line for every validated field
  unsigned warning_level = 10;
};

// The switches of the recorded command line that the report needs.
struct RecordedRun {
  std::vector<std::string> words; // Arg000 onwards, the program's name first
  std::string data_file;          // the one word that is not a switch
  vora::InputFormat input_format = vora::InputFormat::comma; // -t
  ReportLayout layout;                                       // -x -r -h -v -w
  unsigned long error_limit = 1000;                          // -e; 0 no limit
  bool allow_structure = false;                              // -y
  bool country6 = false;                                     // -g6 (or -l6): the 811xx file names
  int country = 0;         // the country switch -gN (or -lN), the first of several; 0 none
  unsigned countries = 0;  // bit k for each -gk (or -lk), k from 1 to 6
  bool field_dump = false; // -f: the dump mode's outputs, not read here
};

// One data structure error of the report, and what the data file shows of
// it when the file can be read.
struct StructureError {
  unsigned long line = 0;
  std::string text;      // in words, e.g. "zero-length line"
  std::string kind;      // the fault's kind word (vora::fault_kind), or other
  int position = 0;      // 1-based byte of the line the program names; 0 none
  int byte = -1;         // the byte at position as the data file holds it; -1 unknown
  long code_point = -1;  // the character it starts (UTF-8, else Latin-1); -1 none
  bool utf8 = false;     // the bytes at position form a UTF-8 character
  std::string character; // the bytes of that character as the line holds them
  int field_no = 0;      // the field the position falls in; 0 unknown
  std::string field;     // its name
  std::string context;   // the bytes around the position
  size_t context_at = 0; // where the byte stands in context
  bool context_cut_before = false, context_cut_after = false;
  std::string fix;    // what to change, in words
  std::string repair; // the command that repairs it (the doctor's), or empty
  std::string cause;  // the kind of the doctor's finding it comes from, or empty
};

// A value of the failing field and the records that show it.
struct ValueCount {
  std::string value;
  unsigned long count = 0;
  std::string suggestion; // the valid entry it was likely meant to be, or empty
};

// A likely cause of many errors: a stable kind, the rules it explains, a
// sentence and the command to try.  A cause the doctor finds in the data
// file carries the doctor's kind, lines, fields, sentence and its one fix
// command; the others are what only the run shows.
struct Hint {
  std::string kind; // the doctor's kind, or country-switch, leading-zeros, column-order, export
  std::string source = "run";       // "doctor" (a finding of vora inspect) or "run"
  std::string severity;             // the doctor's: "stop" or "fail"; "" for the run's
  std::vector<int> rules;           // the run's broken rules it explains
  std::vector<unsigned long> lines; // the first lines it concerns (the doctor's)
  unsigned long line_count = 0;     // all the lines it concerns
  std::vector<std::string> fields;  // the fields it concerns
  std::string message;
  std::string command;
};

// The run that this one is compared with, and what changed since.
struct SinceModel {
  bool present = false;
  std::string source;                    // where the earlier run was read from
  std::string run_time;                  // when it ran, "2026-12-24 10:15"
  unsigned long records = 0, errors = 0; // the earlier run's
  // fixed: errors of the earlier run whose record is still in the return;
  // removed: those whose record (by key) is no longer in it.
  unsigned long fixed = 0, removed = 0, added = 0, open = 0;
};

// One run of the history: when it ran and what it found.
struct HistoryPoint {
  std::string run_time;
  unsigned long records = 0;
  unsigned long errors = 0; // reported rules of error level
};

// A reported line kept for the console's examples.
struct ExampleLine {
  unsigned long line = 0;
  std::string key;
  std::string value;
};

// One rule: its rule-list entry and what the report holds of it.
struct RuleModel {
  int rule = 0;
  int field_no = 0;                  // from the rule list, else from the report
  std::string field;                 // field name
  int severity = 0;                  // the level of the report, else of the rule list
  std::string short_text;            // the rule list's short message
  std::string long_text;             // the rule list's long message
  bool listed = false;               // whether the rule list names it
  unsigned long records = 0;         // report lines of the rule (one per record at most)
  std::vector<ExampleLine> first;    // the first three lines
  unsigned long embedded = 0;        // lines a page shows (see RunModel::page_rows)
  std::vector<ValueCount> values;    // the most frequent values, most first (kTopValues)
  unsigned long distinct_values = 0; // values counted (at most kMaxValuesCounted)
};

// The outcome of a run; empty: the data file holds no record (no line, or
// only lines that are no record: a header row, empty lines).
enum class Outcome { clean, errors, error_limit, structure_errors, incomplete, empty };

// Everything the outputs show of one run.
struct RunModel {
  std::string directory;      // the working directory as given
  std::string code;           // "81047" or "81046"
  std::string record_name;    // "contract" or "person"
  std::string err_file;       // e.g. "81047.err" (the name in the directory)
  std::string inf_file;       // e.g. "81047.INF"
  std::string rule_list_file; // e.g. "81047rl.csv"
  const vora::RecordSet *record = nullptr;

  // The information file.
  bool has_counts = false; // NumberOfRecords and the other counts are there
  unsigned long records = 0;
  unsigned long errors = 0;
  unsigned long warnings = 0;
  std::optional<unsigned> checksum;
  std::string structure_flag; // Flags/DataStructureError, the last message
  bool has_command_line = false;
  // Where the command line comes from: "information file", "caller" (the
  // information file records none, and the caller gave it), or "" none.
  std::string command_source;
  RecordedRun run;

  // The report.
  unsigned long error_lines = 0;               // lines of error level (10 and above)
  unsigned long warning_lines = 0;             // lines of warning level (1 to 9) with a rule
  unsigned long error_records = 0;             // distinct lines with at least one error
  unsigned long last_line = 0;                 // highest line number in the report
  unsigned long lines_failing_most_fields = 0; // lines with errors on half the fields or more
  std::vector<StructureError> structure;       // the first kMaxStructureErrors
  unsigned long structure_count = 0;
  std::vector<RuleModel> rules;             // rule-list order, then rules only the report names
  std::vector<unsigned long> field_records; // report lines per field, index field_no - 1
  std::array<unsigned long, 100> distribution{};

  // The data file.
  std::string data_path; // as the run named it, relative to the directory
  bool data_readable = false;
  bool data_changed = false;    // checksum or line count differs from the run's
  std::string data_note;        // why there is no record view
  unsigned long data_lines = 0; // pieces in the whole file
  std::string institution;      // INSTID of the first line
  std::string data_full_path;   // the data file as opened
  bool record_view = false;     // the data file is the run's: its records can be shown
  // The lines whose records a page embeds (ascending), and where each line
  // of the data file starts (read_embedded_records reads them again).  Kept
  // only when a page is asked for and the data file is the run's.
  std::vector<unsigned long> embedded_lines;
  std::vector<uint64_t> line_offsets;

  // The outcome.
  Outcome outcome = Outcome::clean;
  std::string outcome_text;
  std::optional<unsigned long> stopped_at_line; // last line validated before the error limit

  // The page shows at most this many lines of each rule.
  unsigned long page_rows = 0;

  std::vector<std::string> notes; // warnings for the console (standard error)

  // Facts in words.
  std::string directory_path; // the working directory, absolute
  std::string run_time;       // when the run wrote its report, "2026-12-24 10:15"
  int64_t run_epoch = 0;      // the same in seconds since 1970
  std::string switches_text;  // the recorded switches in words
  // Lines validated before a stop that left no counts (from the report).
  std::optional<unsigned long> validated_lines;

  std::vector<Hint> hints;
  // Whether the doctor read the data file, and the record lines it found
  // there (lines less header rows and empty lines).
  bool diagnosed = false;
  unsigned long doctor_record_lines = 0;
  SinceModel since;
  std::vector<HistoryPoint> history; // earlier runs of the program here, oldest first
  // The key of each reported rule (file order) and whether it is new since
  // the run compared with.  Empty when there is nothing to compare.
  std::vector<uint64_t> error_keys;
  std::vector<char> error_new;
  // The record key (record_key) of each row of error_keys, 0 when unknown;
  // empty when the data file is not the run's.
  std::vector<uint64_t> error_record_keys;

  // The rule of a number, or null.
  const RuleModel *find_rule(int rule) const;
  // How many records the shares and the distribution are taken of.
  unsigned long record_base() const;
};

constexpr size_t kMaxStructureErrors = 1000;
constexpr size_t kExampleLines = 3;
// Values kept of each rule, and distinct values counted before the rest
// count as one "other".
constexpr size_t kTopValues = 20;
constexpr size_t kMaxValuesCounted = 4096;

// The country switch in words ("England, -g1"; "none").
std::string country_words(int country);

// The outcome's keyword, e.g. "error-limit".
const char *outcome_word(Outcome outcome);
// The input format's keyword: "comma", "tab" or "fixed".
const char *format_word(vora::InputFormat input_format);
// The report layout's keyword: "database", "raw", "verbose", "explain" or
// "standard", the first that the switches give.
const char *layout_word(const ReportLayout &layout);

} // namespace vora_report

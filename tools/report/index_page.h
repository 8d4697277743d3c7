// index_page.h - the index of a batch of runs: one row per run, built from
// the run model that `vora report` reads, and its four views (the console
// table, CSV, JSON and the page that sorts and filters the runs).
//
// `vora report --index DIR...` and `vora batch` both build their rows here,
// so the two commands show a run alike.  A row that has no run behind it (a
// return that could not be run, a directory without a run) carries its
// message instead of counts.
//
// Columns that other commands add to the index (checks across the returns
// of one institution, say) go into Index::extra_columns, with one cell per
// row in IndexRow::extra under the column's key; every view writes them
// after the index's own columns.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run_model.h"

namespace vora_report {

// What a row holds of one rule of its run.
struct IndexRuleCount {
  int rule = 0;
  std::string field;
  std::string short_text;
  int severity = 0;
  unsigned long records = 0;
};

// A column that another command adds to the index.
struct IndexColumn {
  std::string key;     // the CSV heading and the JSON member name
  std::string heading; // for people (the console and the page)
  bool numeric = false;
};

// One run of the index.
struct IndexRow {
  std::string directory;      // the working directory
  std::string data_file;      // the return as the run named it
  std::string institution;    // INSTID of the return's first line
  std::string program;        // "81047" or "81046", empty when not known
  std::string record;         // "contract" or "person"
  std::string country;        // in words: "England" ... or "none"
  std::string run_time;       // local time the information file was written, "2026-12-26 09:14"
  unsigned long lines = 0;    // lines of the data file
  unsigned long records = 0;  // records the run validated
  unsigned long errors = 0;   // from the information file
  unsigned long warnings = 0; // from the information file
  // clean, errors, error-limit, structure-error (stopped), structure-errors
  // (let through by -y), incomplete, not-run, unreadable.
  std::string outcome;
  std::string outcome_label; // short, with the line: "error limit after line 420"
  std::string outcome_text;  // the sentence of the run's report, or the reason it has none
  std::optional<unsigned long> stopped_at;  // the line the run stopped after or at
  bool has_run = false;                     // counts from a run stand in the row
  bool stopped_early = false;               // the run did not reach the end of the return
  int top_rule = 0;                         // the error rule of most records, else 0
  std::string top_rule_text;                // "24962 ACT1: 12 records"
  std::string page;                         // the link to the run's page ("./x.html"), or empty
  std::vector<std::string> notes;           // flags for people: a country not listed, ...
  std::vector<IndexRuleCount> rules;        // the rules the run's report names
  std::map<std::string, std::string> extra; // cells of Index::extra_columns
};

// The whole index.
struct Index {
  std::string title;
  std::vector<IndexRow> rows;
  std::vector<IndexColumn> extra_columns;
};

// A rule across the runs of the index.
struct AcrossRule {
  std::string program;
  int rule = 0;
  std::string field;
  std::string short_text;
  int severity = 0;
  unsigned long institutions = 0; // distinct institutions whose runs break it
  unsigned long records = 0;      // records that break it, over all runs
};

// The totals of the index.
struct IndexTotals {
  unsigned long runs = 0;    // rows with a run
  unsigned long failed = 0;  // rows without one
  unsigned long stopped = 0; // runs that stopped before the end of their return
  unsigned long clean = 0;
  unsigned long lines = 0, records = 0, errors = 0, warnings = 0;
};

// The row of a run that analyse_run read.  The time of the run is that of
// the information file; the country that of the recorded -g switch.
IndexRow index_row_of(const RunModel &model);
// A row without a run: outcome "not-run" or "unreadable" and the message.
IndexRow index_row_without_run(const std::string &directory, std::string_view outcome,
                               const std::string &message);

// The countries of a run in words, from the bits of RecordedRun::countries:
// "England", "England and Wales", ... "none" for no bit.
std::string countries_in_words(unsigned countries);

// The rules across institutions, by institutions then records, most first.
std::vector<AcrossRule> rules_across(const Index &index);
IndexTotals index_totals(const Index &index);

// A link to a file beside the page: "./" and the name with every byte but
// letters, digits and "-._~" percent-encoded, so that no name can be read
// as a fragment, a scheme or a path ("batch#1.html" is "./batch%231.html").
std::string relative_link(std::string_view file_name);

// The name of a run's page, "<institution>-<program>.html", with bytes that
// are not letters, digits, '-' or '_' written as '_', and "-2", "-3" ...
// added when taken already holds it.  The name is added to taken.
std::string run_page_name(std::string_view institution, std::string_view program,
                          std::set<std::string> &taken);

// The console table, at most 100 columns wide, with the totals.
void write_index_console(std::FILE *out, const Index &index);

// The views written to a file through a safe write ("-" is standard
// output).  False with problem set when the file cannot be written.
// With spreadsheet set the CSV's fields are guarded as the report's are
// with --spreadsheet (append_csv_value): no value is taken for a formula or
// shown as another number.
bool write_index_csv(const std::string &path, const Index &index, std::string &problem,
                     bool spreadsheet = false);
bool write_index_json(const std::string &path, const Index &index, std::string &problem);
bool write_index_html(const std::string &path, const Index &index, std::string &problem);

} // namespace vora_report

// report_workbook.cpp - the --xlsx workbook of one run (report_workbook.h).
//
// Every key, code, date and value of the return is a text cell, so that a
// spreadsheet keeps 0001234567890 and 010.0 as the return holds them;
// counts, line numbers and rule numbers are numbers.
#include "report_workbook.h"

#include <cstdio>

#include "analyse.h"
#include "model_json.h"
#include "workbook.h"

namespace vora_report {

namespace {

using vora_workbook::Table;

// Adds one row with the name in the first column and the value in the second, for the two-column
// tables (Summary and Totals). A string value picks this overload and stays a text cell; an
// integer count picks the one below.
void fact(Table &t, std::string_view name, std::string_view value) {
  t.next_row();
  t.text(name);
  t.text(value);
}

// The count goes through double, which is exact for whole numbers up to 2^53.
void fact(Table &t, std::string_view name, unsigned long long value) {
  t.next_row();
  t.text(name);
  t.number(static_cast<double>(value));
}

// Writes one fact a row and leaves out a fact the run does not have, so the number of rows varies.
// The table is returned because write_run_workbook() may add one more row after the Errors sheet
// is written; the reference must therefore stay valid while further tables are made.
Table &write_summary_sheet(vora_workbook::Workbook &book, const RunModel &model) {
  Table &t = book.table("Summary", {{"Fact", 18}, {"Value", 70}});
  fact(t, "Program", model.code + " (" + model.record_name + " record)");
  fact(t, "Directory", model.directory_path);
  if (!model.run_time.empty())
    fact(t, "Run", model.run_time);
  // Switches, country and format are known only from a recorded command line; without one the
  // three rows are absent, not filled with defaults.
  if (model.has_command_line) {
    fact(t, "Switches", model.switches_text);
    fact(t, "Country", country_words(model.run.country));
    fact(t, "Format", format_word(model.run.input_format));
  }
  fact(t, "Data file", model.data_path.empty() ? std::string("(not recorded)") : model.data_path);
  if (!model.institution.empty())
    fact(t, "Institution", model.institution);
  // The run's own counts come first; the number of validated lines stands in for them only when
  // they are missing. With neither, no row is written here.
  if (model.has_counts) {
    fact(t, "Records", model.records);
    fact(t, "Errors", model.errors);
    fact(t, "Warnings", model.warnings);
    // Tests whether a checksum is present, not its value, so a checksum of 0 still gets its row.
    if (model.checksum)
      fact(t, "Checksum", *model.checksum);
  } else if (model.validated_lines) {
    fact(t, "Lines validated", *model.validated_lines);
  }
  fact(t, "Outcome", std::string(outcome_word(model.outcome)) + ": " + model.outcome_text);
  // These four counts are written whether or not the run's own counts above were found.
  fact(t, "Error lines", model.error_lines);
  fact(t, "Warning lines", model.warning_lines);
  fact(t, "Records in error", model.error_records);
  fact(t, "Structure errors", model.structure_count);
  if (model.since.present) {
    fact(t, "Since", "the run of " + model.since.run_time);
    fact(t, "Fixed since", model.since.fixed);
    fact(t, "Removed since", model.since.removed);
    fact(t, "New since", model.since.added);
    fact(t, "Still open", model.since.open);
  }
  if (model.data_changed)
    fact(t, "Data", model.data_note);
  return t;
}

// The errors, one row each; returns the rows a full sheet left out, or -1
// when the report cannot be read again.
long long write_errors_sheet(vora_workbook::Workbook &book, const RunModel &model,
                             std::string &problem) {
  // The cells below are written by position, so the columns here and the calls in the callback
  // must keep the same order.
  Table &t = book.table("Errors", {{"Line", 9},
                                   {"Key", 22},
                                   {"Field no", 9},
                                   {"Field", 10},
                                   {"Rule", 8},
                                   {"Severity", 9},
                                   {"Message", 40},
                                   {"Value", 24}});
  // The rows are written as the report is read, without collecting the errors first. The views in
  // an ErrorLine live only until the next line is read, so its cells have to be written inside the
  // callback.
  const bool read = for_each_error(
      model,
      [&](const ErrorLine &e) {
        // On a full sheet the row's cells are skipped but reading goes on, so that dropped() ends
        // up with the number of all rows left out.
        if (!t.next_row())
          return;
        t.number(static_cast<double>(e.line));
        t.text(e.key);
        t.number(e.field_no);
        t.text(e.field);
        t.number(e.rule);
        t.number(e.severity);
        // The model's short message for the rule is preferred, since the report's own message
        // column is empty when the run had no -x; that column serves when the model has no text
        // for the rule.
        const RuleModel *rule = model.find_rule(e.rule);
        t.text(rule != nullptr && !rule->short_text.empty() ? std::string_view(rule->short_text)
                                                            : e.message);
        // A value over kValueCap was already cut by the reader: one of 5000 bytes shows its first
        // 4096 and then " [cut: 5000 bytes in all]".
        t.text(e.value);
      },
      problem);
  // 0 means that every error has its row; -1 is kept apart from it, and problem then says why the
  // reading failed.
  return read ? static_cast<long long>(t.dropped()) : -1;
}

void write_rules_sheet(vora_workbook::Workbook &book, const RunModel &model) {
  Table &t = book.table("Rules", {{"Rule", 8},
                                  {"Severity", 9},
                                  {"Field no", 9},
                                  {"Field", 10},
                                  {"Records", 10},
                                  {"Short message", 34},
                                  {"Long message", 90}});
  for (const RuleModel *r : rules_by_records(model)) {
    t.next_row();
    t.number(r->rule);
    t.number(r->severity);
    // skip() leaves the cell empty but still moves past its column; without it the field name
    // would land under "Field no".
    if (r->field_no > 0)
      t.number(r->field_no);
    else
      t.skip();
    t.text(r->field);
    t.number(static_cast<double>(r->records));
    t.text(r->short_text);
    t.text(r->long_text);
  }
}

// Writes one row for each pair of rule and value, repeating the rule and field so that a row can
// be understood after sorting or filtering. A rule with three values gives three rows, a rule with
// none gives no row.
void write_values_sheet(vora_workbook::Workbook &book, const RunModel &model) {
  Table &t = book.table(
      "Values", {{"Rule", 8}, {"Field", 10}, {"Value", 24}, {"Records", 10}, {"Did you mean", 14}});
  for (const RuleModel *r : rules_by_records(model)) {
    for (const ValueCount &v : r->values) {
      t.next_row();
      t.number(r->rule);
      t.text(r->field);
      t.text(v.value);
      t.number(static_cast<double>(v.count));
      t.text(v.suggestion);
    }
  }
}

void write_structure_sheet(vora_workbook::Workbook &book, const RunModel &model) {
  Table &t = book.table("Structure", {{"Line", 9},
                                      {"Position", 9},
                                      {"Field no", 9},
                                      {"Field", 10},
                                      {"Error", 30},
                                      {"Fix", 60},
                                      {"Text", 40}});
  for (const StructureError &s : model.structure) {
    t.next_row();
    t.number(static_cast<double>(s.line));
    // Position and field number count from 1, so 0 means not known and becomes an empty cell.
    if (s.position > 0)
      t.number(s.position);
    else
      t.skip();
    if (s.field_no > 0)
      t.number(s.field_no);
    else
      t.skip();
    t.text(s.field);
    t.text(s.text);
    t.text(s.fix);
    t.text(s.context);
  }
}

void write_runs_sheet(vora_workbook::Workbook &book, const Index &index) {
  std::vector<vora_workbook::Column> columns = {
      {"Institution", 12}, {"Program", 9},    {"Record", 9},   {"Country", 12},
      {"Run", 17},         {"Lines", 10},     {"Records", 10}, {"Errors", 10},
      {"Warnings", 10},    {"Outcome", 16},   {"Top rule", 9}, {"Outcome text", 50},
      {"Data file", 30},   {"Directory", 30}, {"Notes", 40}};
  // The extra columns follow the fixed ones in the order of index.extra_columns; the loop at the
  // end of each row walks the same list, which keeps cells under their headings.
  for (const IndexColumn &c : index.extra_columns)
    columns.push_back({c.heading, c.numeric ? 12.0 : 30.0});
  Table &t = book.table("Runs", columns);
  for (const IndexRow &row : index.rows) {
    t.next_row();
    t.text(row.institution);
    t.text(row.program);
    t.text(row.record);
    t.text(row.country);
    t.text(row.run_time);
    // A row without a run gets four empty cells for its counts, so that it cannot be taken for a
    // run that counted 0 errors.
    if (row.has_run) {
      t.number(static_cast<double>(row.lines));
      t.number(static_cast<double>(row.records));
      t.number(static_cast<double>(row.errors));
      t.number(static_cast<double>(row.warnings));
    } else {
      for (int k = 0; k < 4; ++k)
        t.skip();
    }
    t.text(row.outcome);
    if (row.top_rule != 0)
      t.number(row.top_rule);
    else
      t.skip();
    t.text(row.outcome_text);
    t.text(row.data_file);
    t.text(row.directory);
    // Joins the notes into one cell: "a" and "b" become "a; b", and no notes give an empty text.
    std::string notes;
    for (const std::string &n : row.notes)
      notes += (notes.empty() ? "" : "; ") + n;
    t.text(notes);
    for (const IndexColumn &c : index.extra_columns) {
      // A row may lack a key that other rows have; it then gets an empty text cell, which keeps
      // the later columns in place.
      const auto found = row.extra.find(c.key);
      const std::string cell = found != row.extra.end() ? found->second : std::string();
      double value = 0;
      // A cell of a numeric column becomes a number only if a number can be read from it: "12.5"
      // is written as 12.5, while "-" stays text.
      if (c.numeric && !cell.empty() && std::sscanf(cell.c_str(), "%lf", &value) == 1)
        t.number(value);
      else
        t.text(cell);
    }
  }
}

void write_across_sheet(vora_workbook::Workbook &book, const Index &index) {
  Table &t = book.table("Rules across", {{"Program", 9},
                                         {"Rule", 8},
                                         {"Severity", 9},
                                         {"Field", 10},
                                         {"Institutions", 12},
                                         {"Records", 10},
                                         {"Short message", 40}});
  for (const AcrossRule &r : rules_across(index)) {
    t.next_row();
    t.text(r.program);
    t.number(r.rule);
    t.number(r.severity);
    t.text(r.field);
    t.number(static_cast<double>(r.institutions));
    t.number(static_cast<double>(r.records));
    t.text(r.short_text);
  }
}

void write_totals_sheet(vora_workbook::Workbook &book, const Index &index) {
  const IndexTotals totals = index_totals(index);
  Table &t = book.table("Totals", {{"Total", 18}, {"Value", 14}});
  fact(t, "Runs", totals.runs);
  fact(t, "Could not run", totals.failed);
  fact(t, "Stopped early", totals.stopped);
  fact(t, "Clean", totals.clean);
  fact(t, "Lines", totals.lines);
  fact(t, "Records", totals.records);
  fact(t, "Errors", totals.errors);
  fact(t, "Warnings", totals.warnings);
}

} // namespace

// The sheets are written only after open() succeeds, and commit() comes last, once all three are
// filled. A failure to open gets the workbook's name put before its message; commit()'s message is
// passed on as it is.
bool write_index_workbook(const std::string &name, const Index &index, std::string &problem) {
  vora_workbook::Workbook book;
  if (!book.open(problem)) {
    problem = name + ": " + problem;
    return false;
  }
  write_runs_sheet(book, index);
  write_across_sheet(book, index);
  write_totals_sheet(book, index);
  return book.commit(name, problem);
}

bool write_run_workbook(const RunModel &model, const std::string &name, std::string &problem) {
  vora_workbook::Workbook book;
  if (!book.open(problem)) {
    problem = name + ": " + problem;
    return false;
  }
  Table &summary = write_summary_sheet(book, model);
  // A report that cannot be read again ends the work before commit(), with problem as the reading
  // left it.
  const long long left_out = write_errors_sheet(book, model, problem);
  if (left_out < 0)
    return false;
  // This count is known only once the Errors sheet is done, so it becomes the last row of Summary;
  // when nothing was left out there is no such row.
  if (left_out > 0)
    fact(summary, "Errors left out", static_cast<unsigned long long>(left_out));
  write_rules_sheet(book, model);
  write_values_sheet(book, model);
  write_structure_sheet(book, model);
  return book.commit(name, problem);
}

} // namespace vora_report

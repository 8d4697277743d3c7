// error_rows.h - one reported rule as a row of the outputs: the columns of
// an error row, named and ordered once, and the writers of a row as CSV
// (the --csv file) and as JSON (a member of "errors" in the --json document
// and the page's island).  Each writer walks the same columns; what it adds
// of its own is the CSV's kind and the JSON's keys and new mark.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model_json.h"
#include "report_reader.h"
#include "run_model.h"

namespace vora_report {

// How a column's cell is made from a reported line.
enum class CellKind {
  number,     // a whole number of the line
  name,       // text of the run's own (a field's name)
  data,       // text of the data file (a key, a value): a spreadsheet's guard as for values
  short_text, // the rule's short message, else the message of the report line
  long_text,  // the rule's long message (the page's rows leave it out)
};

struct ErrorColumn {
  const char *name;
  CellKind kind;
  long long (*number)(const ErrorLine &);      // for CellKind::number
  std::string_view (*text)(const ErrorLine &); // for name and data
};

// The columns of an error row, in the order every output writes them:
// line, key, field_no, field, rule, severity, short, long, value.
extern const ErrorColumn kErrorColumns[9];

// The CSV heading: the columns, then kind; with its CR LF.
std::string csv_error_heading();

// Appends one CSV row of a reported rule, of kind "rule", with its CR LF;
// guard as for append_csv_field.
void append_csv_error_row(std::string &out, const ErrorLine &e, const RuleTexts *t, bool guard);

// Appends one member of "errors" as JSON text.  The page's rows leave out
// the long message, which its rules table holds.  row is the row's index
// in the report's order, for its keys and whether it is new.
void append_json_row(std::string &out, const ErrorLine &e, const RuleTexts *t, bool page,
                     const RunModel &model, size_t row);

} // namespace vora_report

// record_cases.h - the case tables of a record's rules, and running their
// rows through the record's validators in process.
//
// A record's tests give a base record that breaks no rule, the valid-entry
// lists it is checked against, and one table per field: each row changes the
// base record in a field or two (and perhaps the country switches and the
// ignore list) and names every rule that the whole line then breaks, in field
// order.  The tests that every record shares (tests/records/) run each row in
// every input format it can be written in.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vora/layout.h"

namespace vora_test {

// One changed field of the base record.
struct Edit {
  int field;         // 0-based field index
  std::string value; // the field's new text
};

// One row of a field's case table.
struct Case {
  std::string name;             // what the line shows
  std::vector<Edit> edits;      // applied in order to the base record
  std::vector<int> expected;    // rules reported for the whole line, in field order
  std::vector<int> countries{}; // country switches on (1 to 4)
  std::vector<int> ignored{};   // rules ignored with -j
};

// The case table of one field.
struct FieldCases {
  int field;               // 0-based index of the field whose rules the rows exercise
  std::vector<Case> cases; // the rows
};

// The values of a record, in field order.
using Values = std::vector<std::string>;

// Everything the shared tests need of a record.
struct RecordCases {
  const vora::RecordSet &(*record)(); // the record's rule set
  Values base;                        // a record that breaks no rule
  void (*install_lists)();            // sets the fixture's valid-entry lists
  std::vector<FieldCases> tables;     // one table per field, in field order
};

// The record under test; each record's test program defines it.
const RecordCases &record_cases();

// The ways a record is written as a line.
enum class LineForm {
  comma,  // comma-separated
  quoted, // comma-separated, every value in double quotes
  tab,    // tab-separated
  fixed,  // fixed-length columns
};
// The input format (1, 2 or 3) in which a form is read.
int format_of(LineForm form);
// The form's name, for messages.
const char *form_name(LineForm form);

// Binds the record under test (once per process), resets the run settings
// and installs its fixture lists.
void prepare_record();

// The base record with edits applied in order.
Values edited(const std::vector<Edit> &edits);
// a followed by b: edit groups are combined this way.
std::vector<Edit> with(std::vector<Edit> a, const std::vector<Edit> &b);
// The values as a line of the given form.
std::string make_line(const Values &values, LineForm form);
// The forms in which the values can be written without changing them: the
// delimited ones when no value holds a separator or a quote, fixed-length
// only when each value fits its column and has no trailing white space.
std::vector<LineForm> forms_for(const Values &values);

// Resets the run settings and sets the case's country switches and ignored
// rules.
void apply_switches(const Case &c);

// Every row of every table, with the index of its field.
struct Row {
  int field;     // the table's field
  int index;     // the row's place in its table
  const Case *c; // the row
};
std::vector<Row> all_rows();
// Shows a row by its field and case name in test listings.
void PrintTo(const Row &row, std::ostream *out);

// The catalogue entry of a rule as the record was built (before any run
// changed its severity), or null when the catalogue does not hold it.
const vora::RuleDef *catalogue_entry(int rule);

} // namespace vora_test

// record_cases.cpp - building a record's case rows as lines, and the state
// that running them needs.
#include "record_cases.h"

#include <cstring>

#include "line_harness.h"
#include "vora/settings.h"

namespace vora_test {

namespace {

// The fixed-length column width of field i of the record under test.
size_t width(size_t i) {
  return static_cast<size_t>(record_cases().record().layout[i].width);
}

// The empty check has to come first, because back() needs a character. strchr also matches its
// terminating NUL, so a value that ends in '\0' counts as trailing space too.
bool trailing_space(const std::string &v) {
  return !v.empty() && std::strchr(" \t\n\v\f\r", v.back()) != nullptr;
}

} // namespace

int format_of(LineForm form) {
  switch (form) {
  case LineForm::comma:
  case LineForm::quoted:
    return 1;
  case LineForm::tab:
    return 2;
  case LineForm::fixed:
    return 3;
  }
  return 1;
}

const char *form_name(LineForm form) {
  switch (form) {
  case LineForm::comma:
    return "comma-separated";
  case LineForm::quoted:
    return "quoted";
  case LineForm::tab:
    return "tab-separated";
  case LineForm::fixed:
    return "fixed-length";
  }
  return "";
}

void prepare_record() {
  static bool bound = false;
  const RecordCases &r = record_cases();
  if (!bound) {
    // The harness remembers the fixed-length columns when it binds, and
    // delimited lines overwrite them, so the record is bound once.
    catalogue_entry(0); // keeps the catalogue as it was built
    bind_test_record(r.record());
    bound = true;
  }
  reset_settings();
  r.install_lists();
}

Values edited(const std::vector<Edit> &edits) {
  // Works on a copy, so the shared base record stays unchanged between cases. When two edits name
  // the same field, the later one wins.
  Values v = record_cases().base;
  for (const Edit &e : edits)
    v[e.field] = e.value;
  return v;
}

std::vector<Edit> with(std::vector<Edit> a, const std::vector<Edit> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string make_line(const Values &values, LineForm form) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (form == LineForm::fixed) {
      line += values[i];
      // The value must fit its column: the subtraction is unsigned, so a wider value would wrap
      // round to a huge count. With a width of 5, "ab" gets three spaces.
      line.append(width(i) - values[i].size(), ' ');
      continue;
    }
    if (i > 0)
      line += form == LineForm::tab ? '\t' : ',';
    line += form == LineForm::quoted ? '"' + values[i] + '"' : values[i];
  }
  return line;
}

std::vector<LineForm> forms_for(const Values &values) {
  bool comma = true, tab = true, fixed = true;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string &v = values[i];
    // A comma or a double quote rules out both comma forms, since make_line does not double quotes
    // inside a value. A tab rules out only the tab form, so "A,B" can still be written with tabs.
    comma = comma && v.find_first_of(",\"") == std::string::npos;
    tab = tab && v.find('\t') == std::string::npos;
    // Trailing white space could not be told from the padding that make_line adds.
    fixed = fixed && v.size() <= width(i) && !trailing_space(v);
  }
  std::vector<LineForm> forms;
  if (comma) {
    forms.push_back(LineForm::comma);
    forms.push_back(LineForm::quoted);
  }
  if (tab)
    forms.push_back(LineForm::tab);
  if (fixed)
    forms.push_back(LineForm::fixed);
  return forms;
}

void apply_switches(const Case &c) {
  // Clears what the previous case switched on; the valid-entry lists belong to the layout and stay
  // installed.
  reset_settings();
  vora::RunSettings &s = vora::run_settings();
  for (int k : c.countries)
    s.country[k] = 1;
  for (int rule : c.ignored)
    s.ignored_rules[s.ignored_rule_count++] = rule;
}

std::vector<Row> all_rows() {
  std::vector<Row> rows;
  // Rows point into these tables rather than copying the cases, so the tables must stay in place
  // while rows are in use.
  for (const FieldCases &t : record_cases().tables) {
    for (size_t k = 0; k < t.cases.size(); ++k)
      rows.push_back({t.field, static_cast<int>(k), &t.cases[k]});
  }
  return rows;
}

void PrintTo(const Row &row, std::ostream *out) {
  *out << record_cases().record().layout[row.field].name << " \"" << row.c->name << "\"";
}

const vora::RuleDef *catalogue_entry(int rule) {
  // Copied once, on the first call, which must come before any run that alters the catalogue;
  // prepare_record makes that call early. The vector is not changed afterwards, so returned
  // pointers stay valid.
  static const std::vector<vora::RuleDef> built = [] {
    const vora::RecordSet &set = record_cases().record();
    return std::vector<vora::RuleDef>(set.rules, set.rules + set.profile->rule_count);
  }();
  for (const vora::RuleDef &d : built) {
    if (d.rule_no == rule)
      return &d;
  }
  return nullptr;
}

} // namespace vora_test

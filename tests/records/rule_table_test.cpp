// rule_table_test.cpp - runs every row of a record's case tables through its
// validators in each form the row can be written in, and checks that the
// tables reach every rule of the catalogue.  Compiled into each record's
// test program, which gives the record (record_cases()).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "line_harness.h"
#include "line_tokens.h"
#include "record_cases.h"
#include "report.h"
#include "vora/engine.h"
#include "vora/line_scanner.h"

namespace vora_test {

namespace {

std::string describe(const std::vector<int> &rules) {
  std::ostringstream out;
  out << "{";
  for (size_t k = 0; k < rules.size(); ++k)
    out << (k ? ", " : "") << rules[k];
  out << "}";
  return out.str();
}

std::string row_name(const testing::TestParamInfo<Row> &info) {
  std::string name = record_cases().record().layout[info.param.field].name;
  name += "_" + std::to_string(info.param.index) + "_";
  for (char ch : info.param.c->name)
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class RuleTable : public testing::TestWithParam<Row> {
protected:
  void SetUp() override { prepare_record(); }
};

// The whole line reports exactly the row's rules, in field order, in every
// form; each reported rule comes from the validator of the field that the
// catalogue gives it, with the catalogue's level, and a field that reports
// nothing leaves the level at 0 whatever it was before.
TEST_P(RuleTable, ReportsExactlyTheRowsRules) {
  const Case &c = *GetParam().c;
  const vora::RecordSet &set = record_cases().record();
  const Values values = edited(c.edits);
  const std::vector<LineForm> forms = forms_for(values);
  ASSERT_FALSE(forms.empty()) << c.name;
  for (LineForm form : forms) {
    apply_switches(c);
    const std::string line = make_line(values, form);
    const int format = format_of(form);
    SCOPED_TRACE("case \"" + c.name + "\", " + form_name(form) + ": " + line);
    EXPECT_EQ(describe(rules_reported(line, format)), describe(c.expected));
    for (int f = 0; f < set.profile->field_count; ++f) {
      vora::current_severity = 55;
      const int rule = field_result(line, f, format);
      const unsigned level = vora::current_severity;
      if (rule == 0) {
        EXPECT_EQ(level, 0u) << "field " << set.layout[f].name;
        continue;
      }
      const vora::RuleDef *entry = catalogue_entry(rule);
      ASSERT_NE(entry, nullptr) << "rule " << rule << " from field " << set.layout[f].name;
      EXPECT_EQ(entry->field_no, f + 1) << "rule " << rule << " from field " << set.layout[f].name;
      EXPECT_EQ(level, static_cast<unsigned>(entry->severity)) << "rule " << rule;
    }
  }
}

// What validating every field of a line wrote and counted.
struct Outcome {
  std::string report;         // the report lines
  unsigned long errors = 0;   // the error count it added
  unsigned long warnings = 0; // the warning count it added
};

// Validates every field of the line, as a run that validates them all does,
// either through the record's one call or through its layout's validators
// one by one, and returns what it wrote and counted.  The catalogue's hit
// counts are left as they were.
Outcome validate_whole_line(const std::string &line, int format, bool one_call) {
  vora::RecordSet &bound = vora::LineTokenAccess::record_slot(vora::thread_scanner());
  const vora::LineValidator kept = bound.validate_fields;
  if (!one_call)
    bound.validate_fields = nullptr;
  const std::vector<vora::RuleDef> catalogue(bound.rules, bound.rules + bound.profile->rule_count);
  FILE *report = std::tmpfile();
  vora::output_files().report = report;
  vora::RunCounters &counters = vora::run_counters();
  counters = vora::RunCounters{};
  counters.line_no = 7;
  load_line(line, format);
  vora::validate_every_field(bound.profile->field_count, bound.rules);
  Outcome out{"", counters.error_count, counters.warning_count};
  std::rewind(report);
  for (int ch; (ch = std::fgetc(report)) != EOF;)
    out.report += static_cast<char>(ch);
  std::fclose(report);
  vora::output_files().report = nullptr;
  std::copy(catalogue.begin(), catalogue.end(), bound.rules);
  bound.validate_fields = kept;
  return out;
}

// The record's one call validates every field as its layout's validators do
// one by one: the same report lines (each naming its field) in the same
// order, and the same counts.
TEST_P(RuleTable, OneCallReportsAsTheValidatorsOneByOne) {
  const Case &c = *GetParam().c;
  ASSERT_NE(record_cases().record().validate_fields, nullptr);
  const Values values = edited(c.edits);
  for (LineForm form : forms_for(values)) {
    apply_switches(c);
    vora::run_settings().warning_level = 0; // warnings are written too
    const std::string line = make_line(values, form);
    const int format = format_of(form);
    SCOPED_TRACE("case \"" + c.name + "\", " + form_name(form) + ": " + line);
    const Outcome one_call = validate_whole_line(line, format, true);
    const Outcome one_by_one = validate_whole_line(line, format, false);
    EXPECT_EQ(one_call.report, one_by_one.report);
    EXPECT_EQ(one_call.errors, one_by_one.errors);
    EXPECT_EQ(one_call.warnings, one_by_one.warnings);
    // A row that breaks a rule writes it.
    EXPECT_EQ(one_call.report.empty(), c.expected.empty()) << one_call.report;
  }
}

INSTANTIATE_TEST_SUITE_P(Record, RuleTable, testing::ValuesIn(all_rows()), row_name);

// Every field has a table, and the tables together reach every rule of the
// catalogue and no other number.
TEST(RuleTableCoverage, TablesReachEveryCatalogueRule) {
  const vora::RecordSet &set = record_cases().record();
  std::set<int> reached;
  std::set<int> fields_with_rows;
  for (const Row &row : all_rows()) {
    fields_with_rows.insert(row.field);
    reached.insert(row.c->expected.begin(), row.c->expected.end());
  }
  std::set<int> catalogue;
  for (int k = 0; k < set.profile->rule_count; ++k)
    catalogue.insert(set.rules[k].rule_no);

  std::vector<int> missing, unknown;
  std::set_difference(catalogue.begin(), catalogue.end(), reached.begin(), reached.end(),
                      std::back_inserter(missing));
  std::set_difference(reached.begin(), reached.end(), catalogue.begin(), catalogue.end(),
                      std::back_inserter(unknown));
  EXPECT_TRUE(missing.empty()) << "rules no row reaches: " << describe(missing);
  EXPECT_TRUE(unknown.empty()) << "rules outside the catalogue: " << describe(unknown);
  EXPECT_EQ(static_cast<int>(fields_with_rows.size()), set.profile->field_count)
      << "every field has a table";
}

// Within each field's table, every rule of that field is reached by one of
// its own rows (a rule met only as a side effect in another field's table
// does not count).
TEST(RuleTableCoverage, EachFieldTableReachesItsFieldsRules) {
  const vora::RecordSet &set = record_cases().record();
  for (const FieldCases &t : record_cases().tables) {
    std::set<int> reached;
    for (const Case &c : t.cases)
      reached.insert(c.expected.begin(), c.expected.end());
    for (int k = 0; k < set.profile->rule_count; ++k) {
      if (set.rules[k].field_no == t.field + 1) {
        EXPECT_TRUE(reached.count(set.rules[k].rule_no))
            << set.layout[t.field].name << " table misses rule " << set.rules[k].rule_no;
      }
    }
  }
}

} // namespace

} // namespace vora_test

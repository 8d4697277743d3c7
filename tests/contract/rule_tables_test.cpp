// rule_tables_test.cpp - runs every row of the contract record's case tables
// through the 32 validators in each input format the row can be written in,
// and checks that the tables reach every rule of the catalogue.
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "contract_cases.h"
#include "line_harness.h"
#include "vora/engine.h"

namespace contract_test {

namespace {

// One row of one field's table.
struct Row {
  int field;
  int index;
  const Case *c;
};

// Shows a row by its field and case name in test listings.
void PrintTo(const Row &row, std::ostream *out) {
  *out << contract_record().layout[row.field].name << " \"" << row.c->name << "\"";
}

std::vector<Row> all_rows() {
  std::vector<Row> rows;
  for (const auto *tables : {&cases_fields_1_16(), &cases_fields_17_32()}) {
    for (const FieldCases &t : *tables) {
      for (size_t k = 0; k < t.cases.size(); ++k)
        rows.push_back({t.field, static_cast<int>(k), &t.cases[k]});
    }
  }
  return rows;
}

// The level that the record gives a rule: 9 for the SALREF warning, else 99.
unsigned level_of(int rule) {
  return rule == 24980 ? 9u : 99u;
}

// The 1-based field that reports a rule, from the catalogue; 0 if none.
int field_of(int rule) {
  const vora::RecordSet &set = contract_record();
  for (int k = 0; k < set.profile->rule_count; ++k) {
    if (set.rules[k].rule_no == rule)
      return set.rules[k].field_no;
  }
  return 0;
}

std::string describe(const std::vector<int> &rules) {
  std::ostringstream out;
  out << "{";
  for (size_t k = 0; k < rules.size(); ++k)
    out << (k ? ", " : "") << rules[k];
  out << "}";
  return out.str();
}

std::string row_name(const testing::TestParamInfo<Row> &info) {
  std::string name = contract_record().layout[info.param.field].name;
  name += "_" + std::to_string(info.param.index) + "_";
  for (char ch : info.param.c->name)
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class RuleTable : public ContractLineTest, public testing::WithParamInterface<Row> {};

// The whole line reports exactly the row's rules, in field order, in every
// format; each reported rule comes from the validator of its own field with
// the rule's level, and a field that reports nothing leaves the level at 0.
TEST_P(RuleTable, ReportsExactlyTheRowsRules) {
  const Case &c = *GetParam().c;
  const Values values = edited(c.edits);
  const std::vector<int> formats = formats_for(values);
  ASSERT_FALSE(formats.empty()) << c.name;
  for (int format : formats) {
    vora_test::reset_settings();
    apply_switches(c);
    const std::string line = make_line(values, format);
    SCOPED_TRACE("case \"" + c.name + "\", format " + std::to_string(format) + ": " + line);
    EXPECT_EQ(describe(vora_test::rules_reported(line, format)), describe(c.expected));
    for (int f = 0; f < contract::kFieldCount; ++f) {
      const int rule = vora_test::field_result(line, f, format);
      const unsigned level = vora::current_severity;
      if (rule == 0) {
        EXPECT_EQ(level, 0u) << "field " << f + 1;
        continue;
      }
      EXPECT_EQ(field_of(rule), f + 1) << "rule " << rule << " from field " << f + 1;
      EXPECT_EQ(level, level_of(rule)) << "rule " << rule;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Contract, RuleTable, testing::ValuesIn(all_rows()), row_name);

// Every table belongs to the field whose rules its rows break: a row's
// rules of that field appear in it, and the tables together reach every rule
// of the catalogue and no other.
TEST(RuleTableCoverage, TablesReachEveryCatalogueRule) {
  std::set<int> reached;
  std::set<int> fields_with_rows;
  for (const Row &row : all_rows()) {
    fields_with_rows.insert(row.field);
    reached.insert(row.c->expected.begin(), row.c->expected.end());
  }
  std::set<int> catalogue;
  const vora::RecordSet &set = contract_record();
  for (int k = 0; k < set.profile->rule_count; ++k)
    catalogue.insert(set.rules[k].rule_no);

  std::vector<int> missing, unknown;
  std::set_difference(catalogue.begin(), catalogue.end(), reached.begin(), reached.end(),
                      std::back_inserter(missing));
  std::set_difference(reached.begin(), reached.end(), catalogue.begin(), catalogue.end(),
                      std::back_inserter(unknown));
  EXPECT_TRUE(missing.empty()) << "rules no row reaches: " << describe(missing);
  EXPECT_TRUE(unknown.empty()) << "rules outside the catalogue: " << describe(unknown);
  EXPECT_EQ(static_cast<int>(fields_with_rows.size()), contract::kFieldCount)
      << "every field has a table";
}

// Within each field's table, every rule of that field is reached by one of
// its own rows (a rule met only as a side effect in another field's table
// does not count).
TEST(RuleTableCoverage, EachFieldTableReachesItsFieldsRules) {
  const vora::RecordSet &set = contract_record();
  for (const auto *tables : {&cases_fields_1_16(), &cases_fields_17_32()}) {
    for (const FieldCases &t : *tables) {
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
}

} // namespace

} // namespace contract_test

// rule_list_test.cpp - the kit's rule list of a record (kit/<code>rl.csv)
// names each rule of the catalogue once, with the field and the severity
// that the catalogue gives it and that the validators return it with.
// Compiled into each record's test program, which gives the record
// (record_cases()).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "line_harness.h"
#include "record_cases.h"
#include "vora/engine.h"

namespace vora_test {

namespace {

// The first three columns of a line of a rule list.
struct ListedRule {
  int line;          // 1-based line of the file
  int rule;          // Rule
  std::string field; // Field, by name
  int severity;      // Severity
};

// The rows of the rule list at path, after its header line.  A row whose
// first three columns are not a number, a name and a number fails the test.
std::vector<ListedRule> read_rule_list(const std::string &path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<ListedRule> rows;
  std::string text;
  std::getline(in, text); // Rule,Field,Severity,Short,"Long"
  for (int line = 2; std::getline(in, text); ++line) {
    const size_t a = text.find(',');
    const size_t b = a == std::string::npos ? a : text.find(',', a + 1);
    const size_t c = b == std::string::npos ? b : text.find(',', b + 1);
    if (c == std::string::npos) {
      ADD_FAILURE() << path << " line " << line << ": fewer than four columns";
      continue;
    }
    try {
      rows.push_back({line, std::stoi(text.substr(0, a)), text.substr(a + 1, b - a - 1),
                      std::stoi(text.substr(b + 1, c - b - 1))});
    } catch (const std::exception &) {
      ADD_FAILURE() << path << " line " << line << ": no rule number or severity";
    }
  }
  return rows;
}

// The field and level with which the validators return a rule.
struct Returned {
  int field;      // 0-based
  unsigned level; // current_severity after the validator
};

// Every rule that a validator returns on some row of the case tables, in the
// row's first form.
std::map<int, Returned> rules_returned() {
  const vora::RecordSet &set = record_cases().record();
  std::map<int, Returned> returned;
  for (const Row &row : all_rows()) {
    const Values values = edited(row.c->edits);
    const std::vector<LineForm> forms = forms_for(values);
    if (forms.empty())
      continue;
    apply_switches(*row.c);
    const std::string line = make_line(values, forms[0]);
    for (int f = 0; f < set.profile->field_count; ++f) {
      const int rule = field_result(line, f, format_of(forms[0]));
      if (rule == 0)
        continue;
      const Returned now{f, vora::current_severity};
      const auto [it, added] = returned.emplace(rule, now);
      EXPECT_TRUE(added || (it->second.field == f && it->second.level == now.level))
          << "rule " << rule << " returned by two fields or with two levels";
    }
  }
  return returned;
}

TEST(RuleList, EveryRowAgreesWithTheCatalogueAndTheValidators) {
  prepare_record();
  const vora::RecordSet &set = record_cases().record();
  const std::string path = std::string(VORA_SOURCE_DIR) + "/kit/" + set.profile->rule_list_file;
  const std::vector<ListedRule> rows = read_rule_list(path);
  const std::map<int, Returned> returned = rules_returned();
  EXPECT_EQ(static_cast<int>(rows.size()), set.profile->rule_count) << path;

  std::set<int> listed;
  for (const ListedRule &row : rows) {
    SCOPED_TRACE(path + " line " + std::to_string(row.line) + ", rule " + std::to_string(row.rule));
    EXPECT_TRUE(listed.insert(row.rule).second) << "listed twice";
    const vora::RuleDef *entry = catalogue_entry(row.rule);
    ASSERT_NE(entry, nullptr) << "not in the catalogue";
    EXPECT_EQ(row.field, set.layout[entry->field_no - 1].name) << "catalogue field";
    EXPECT_EQ(row.severity, entry->severity) << "catalogue severity";
    const auto it = returned.find(row.rule);
    ASSERT_NE(it, returned.end()) << "no row of the case tables makes a validator return it";
    EXPECT_EQ(row.field, set.layout[it->second.field].name) << "field whose validator returns it";
    EXPECT_EQ(static_cast<unsigned>(row.severity), it->second.level) << "level it is returned with";
  }
  for (int k = 0; k < set.profile->rule_count; ++k)
    EXPECT_TRUE(listed.count(set.rules[k].rule_no))
        << "rule " << set.rules[k].rule_no << " of the catalogue is not listed";
}

} // namespace

} // namespace vora_test

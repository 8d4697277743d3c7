// contract_cases.h - the fixture of the contract record's rule tests: a base
// record that breaks no rule, the valid-entry lists it is checked against,
// the rows of the per-field case tables, and building one record as a line in
// each input format.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "contract.h"

namespace contract_test {

// One changed field of the base record.
struct Edit {
  int field;         // 0-based field index
  std::string value; // the field's new text
};

// One row of a field's case table: a line made from the base record by a
// few edits, the switches of the run, and the exact rules that the 32
// validators report for the whole line, in field order.
struct Case {
  std::string name;             // what the line shows
  std::vector<Edit> edits;      // applied in order to the base record
  std::vector<int> expected;    // rules reported, in field order
  std::vector<int> countries{}; // country switches on (1 to 4)
  std::vector<int> ignored{};   // rules ignored with -j
};

// The case table of one field.
struct FieldCases {
  int field;               // 0-based index of the field whose rules the rows exercise
  std::vector<Case> cases; // the rows
};

// The tables of fields 1 to 16 and of fields 17 to 32.
const std::vector<FieldCases> &cases_fields_1_16();
const std::vector<FieldCases> &cases_fields_17_32();

// The 32 values of the base record, in field order.
using Values = std::vector<std::string>;
const Values &base_values();
// The base record with edits applied in order.
Values edited(const std::vector<Edit> &edits);
// a followed by b: edit groups are combined this way.
std::vector<Edit> with(std::vector<Edit> a, const std::vector<Edit> &b);

// Edit groups that make a line of a kind that breaks no rule:
// RECID 81147 with TERMS "3" (and MOEMP and SMPH to match);
std::vector<Edit> terms_3_line();
// RECID 81947 with CONTID, STARTCON and ENDCON as that variant needs them and
// TCHWLH "X" (with the England switch on it still breaks 25443);
std::vector<Edit> variant_81947_line();
// ACT1 "1", so that all three activities are other activities, with
// ACEMPFUN, TCHWLH and GRADE as fill values;
std::vector<Edit> other_activities_line();
// the second or third triple filled with activity 1 in cost centre 10, the
// proportion shared 50/50 with CCPROP1.
std::vector<Edit> second_triple_line();
std::vector<Edit> third_triple_line();

// The record as a line: 1 comma-separated, 2 tab-separated, 3 fixed-length.
std::string make_line(const Values &values, int format);
// The record as a comma-separated line with every value in double quotes.
std::string make_quoted_line(const Values &values);
// The input formats in which the values can be written without changing them:
// the fixed-length format only when each value fits its column and has no
// trailing white space, the delimited ones when no value holds a separator.
std::vector<int> formats_for(const Values &values);

// Sets the case's country switches and ignored rules on top of the defaults.
void apply_switches(const Case &c);

// Loads the valid-entry lists of the fixture (once, before the first test).
void install_fixture_lists();

// Every test starts from the default run settings.
class ContractLineTest : public testing::Test {
protected:
  void SetUp() override;
};

} // namespace contract_test

// record_test.cpp - the contract record's constant objects (layout, rule
// catalogue, profile, rules version) and the behaviours of whole lines that
// no single field's table shows: the 126-character fixed-length line, one
// record in every input format, a missing valid-entry list, the warning level
// of rule 24980.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "contract_cases.h"
#include "line_harness.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/rules.h"
#include "vora/settings.h"

namespace contract_test {

using namespace contract;
using vora_test::LineForm;
using vora_test::make_line;

namespace {

struct FieldShape {
  const char *name;
  int type_code;
  int width;
  int position;
};

// The layout in record order: name, type code, width, fixed-length column.
constexpr FieldShape shapes[] = {
    {"RECID", 1, 5, 0},      {"INSTID", 1, 4, 5},    {"CAMPID", 1, 1, 9},
    {"STAFFID", 1, 13, 10},  {"CONTID", 1, 20, 23},  {"TERMS", 1, 1, 43},
    {"MOEMP", 1, 1, 44},     {"ACEMPFUN", 1, 1, 45}, {"CONFTE", 0, 5, 46},
    {"TCHWLH", 1, 1, 51},    {"GRADE", 1, 2, 52},    {"SMPH", 1, 1, 54},
    {"SOBS", 1, 2, 55},      {"PSCAG", 1, 5, 57},    {"SSOBS", 1, 2, 62},
    {"SPOINT", 1, 3, 64},    {"SALREF", 1, 7, 67},   {"NHSCON", 1, 1, 74},
    {"NHSCONGR", 1, 2, 75},  {"HSPEC", 1, 2, 77},    {"HEIJOINT", 1, 4, 79},
    {"STARTCON", 1, 8, 83},  {"ENDCON", 1, 8, 91},   {"ACT1", 1, 2, 99},
    {"CCENTRE1", 0, 2, 101}, {"CCPROP1", 0, 5, 103}, {"ACT2", 1, 2, 108},
    {"CCENTRE2", 1, 2, 110}, {"CCPROP2", 1, 5, 112}, {"ACT3", 1, 2, 117},
    {"CCENTRE3", 1, 2, 119}, {"CCPROP3", 1, 5, 121},
};

// The catalogue in summary order: field number and rule number.
constexpr int catalogue_order[][2] = {
    {1, 24938},  {1, 24939},  {1, 25443},  {1, 24937},  {2, 24940},  {3, 24941},  {4, 24942},
    {4, 24943},  {4, 24944},  {4, 24946},  {4, 24945},  {5, 24947},  {5, 26794},  {6, 24949},
    {6, 24948},  {7, 24950},  {7, 24951},  {8, 24952},  {8, 25438},  {8, 24953},  {9, 24959},
    {9, 24958},  {9, 24957},  {9, 24955},  {10, 24961}, {10, 24962}, {10, 24960}, {10, 25439},
    {11, 24963}, {11, 25390}, {11, 24964}, {12, 25440}, {12, 24965}, {12, 25391}, {13, 24966},
    {13, 25392}, {14, 24969}, {14, 24967}, {14, 25393}, {14, 24968}, {15, 24970}, {15, 25394},
    {15, 24971}, {16, 25441}, {16, 24972}, {17, 25442}, {17, 24980}, {17, 24979}, {17, 24976},
    {18, 24982}, {18, 24981}, {19, 24984}, {19, 24983}, {20, 24986}, {20, 24985}, {21, 24987},
    {22, 24989}, {22, 24991}, {22, 26795}, {23, 26796}, {23, 24992}, {23, 24994}, {23, 25435},
    {24, 24995}, {25, 24997}, {25, 24999}, {26, 25000}, {26, 26793}, {27, 25002}, {28, 25005},
    {28, 25006}, {28, 25004}, {28, 25003}, {29, 25008}, {29, 25009}, {29, 25007}, {30, 25010},
    {31, 25011}, {31, 25012}, {31, 25013}, {31, 25014}, {32, 25015}, {32, 25016}, {32, 25017},
};

class ContractRecord : public testing::Test {
protected:
  void SetUp() override { vora_test::prepare_record(); }
};

TEST_F(ContractRecord, LayoutHasTheFieldsInRecordOrder) {
  // A fixed-length line puts the columns of the table back in place after
  // the delimited lines of other tests have moved them.
  ASSERT_EQ(vora_test::load_line(make_line(vora_test::record_cases().base, LineForm::fixed), 3),
            kFieldCount);
  const vora::RecordSet &set = contract_record();
  ASSERT_EQ(set.profile->field_count, kFieldCount);
  int next_column = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    const vora::FLD &f = set.layout[i];
    SCOPED_TRACE(shapes[i].name);
    EXPECT_EQ(f.field_no, i + 1);
    EXPECT_STREQ(f.name, shapes[i].name);
    EXPECT_EQ(f.type_code, shapes[i].type_code);
    EXPECT_EQ(f.width, shapes[i].width);
    EXPECT_EQ(f.column, shapes[i].position);
    EXPECT_EQ(f.column, next_column) << "columns are contiguous";
    next_column += f.width;
    EXPECT_EQ(f.dump_flag, 1);
    EXPECT_NE(f.validator, nullptr);
    EXPECT_EQ(f.skip, 0);
  }
  EXPECT_EQ(next_column, set.profile->record_length);
}

TEST_F(ContractRecord, CatalogueStandsInSummaryOrderWithItsLevels) {
  const vora::RecordSet &set = contract_record();
  ASSERT_EQ(set.profile->rule_count, static_cast<int>(std::size(catalogue_order)));
  for (int k = 0; k < set.profile->rule_count; ++k) {
    const vora::RuleDef &r = set.rules[k];
    SCOPED_TRACE("entry " + std::to_string(k));
    EXPECT_EQ(r.field_no, catalogue_order[k][0]);
    EXPECT_EQ(r.rule_no, catalogue_order[k][1]);
    EXPECT_EQ(r.severity, r.rule_no == 24980 ? 9 : 99);
    EXPECT_EQ(r.hit_count, 0u);
    if (k > 0) {
      EXPECT_LE(set.rules[k - 1].field_no, r.field_no) << "a field's rules stand together";
    }
  }
}

TEST_F(ContractRecord, ProfileAndVersionBlock) {
  const vora::RecordProfile &p = *contract_record().profile;
  EXPECT_EQ(p.record_type_no, 47);
  EXPECT_STREQ(p.code, "81047");
  EXPECT_EQ(p.record_length, 126);
  EXPECT_EQ(p.field_count, 32);
  EXPECT_EQ(p.rule_count, 84);
  EXPECT_STREQ(p.valid_entries_file, "81047va.csv");
  EXPECT_STREQ(p.error_file, "81047.err");
  EXPECT_STREQ(p.catalogue_file, "81047.bin");
  EXPECT_STREQ(p.errors_suffix, ".ERRORS");
  EXPECT_STREQ(p.warnings_suffix, ".WARNINGS");
  EXPECT_STREQ(p.summary_suffix, ".SUMMARY");
  EXPECT_STREQ(p.inf_suffix, ".INF");
  EXPECT_STREQ(p.rule_list_file, "81047rl.csv");
  EXPECT_EQ(p.key_field, 3);
  EXPECT_EQ(p.secondary_key_fields[0], 1);
  EXPECT_EQ(p.secondary_key_fields[1], 1);
  EXPECT_STREQ(p.reference_dir, "../");

  const vora::RulesVersion &v = *contract_record().version;
  EXPECT_EQ(v.load_postcodes, 1);
  EXPECT_EQ(v.load_subject_codes, 1);
  EXPECT_STREQ(v.rules_version, "1.7");
  EXPECT_STREQ(v.date_written, "2004-10-04 11:39:40");
}

// A fixed-length line of exactly 126 characters fills all 32 fields; the
// last proportion ends at column 126 and takes part in the sum.
TEST_F(ContractRecord, FixedLengthLineOf126Characters) {
  Values v = edited(third_triple_line());
  std::string line = make_line(v, LineForm::fixed);
  ASSERT_EQ(line.size(), 126u);
  ASSERT_EQ(line.substr(121), "050.0");
  EXPECT_EQ(vora_test::load_line(line, 3), kFieldCount);
  EXPECT_EQ(vora::field_text(CCPROP3), "050.0");
  EXPECT_EQ(vora::field_text(RECID), "81047");
  EXPECT_TRUE(vora_test::rules_reported(line, 3).empty());

  line.back() = '1'; // 050.1: the sum 100.1 still lies within the bounds
  EXPECT_TRUE(vora_test::rules_reported(line, 3).empty());
  line.replace(121, 5, "051.0");
  EXPECT_EQ(vora_test::rules_reported(line, 3), std::vector<int>{26793});
}

// One record gives the same rules comma-separated (plain or with every value
// quoted), tab-separated and in fixed-length columns.
TEST_F(ContractRecord, SameRecordSameRulesInEveryFormat) {
  const struct {
    const char *name;
    std::vector<Edit> edits;
    std::vector<int> expected;
  } records[] = {
      {"base record", {}, {}},
      {"several fields broken",
       {{INSTID, "0003"},
        {STAFFID, "0310010000013"},
        {SALREF, "0012345"},
        {ENDCON, "20040801"},
        {CCENTRE3, "10"}},
       {24940, 24945, 25441, 25442, 24994, 25013, 25017}},
      {"blank fields", {{CAMPID, ""}, {ACT1, ""}, {CCPROP1, ""}}, {24941, 24995, 25000}},
  };
  for (const auto &r : records) {
    SCOPED_TRACE(r.name);
    const Values v = edited(r.edits);
    EXPECT_EQ(vora_test::rules_reported(make_line(v, LineForm::comma), 1), r.expected) << "comma";
    EXPECT_EQ(vora_test::rules_reported(make_line(v, LineForm::quoted), 1), r.expected) << "quoted";
    EXPECT_EQ(vora_test::rules_reported(make_line(v, LineForm::tab), 2), r.expected) << "tab";
    EXPECT_EQ(vora_test::rules_reported(make_line(v, LineForm::fixed), 3), r.expected) << "fixed";
  }
}

// A field that the valid-entries file does not mention breaks its list rule
// whatever its value.
TEST_F(ContractRecord, EmptyListBreaksTheListRuleForEveryValue) {
  vora::ValidEntryList &terms = contract_record().layout[TERMS].valid_entries;
  const vora::ValidEntryList loaded = terms;
  terms = vora::ValidEntryList{};
  for (const char *value : {"1", "2", "3"}) {
    Values v = vora_test::record_cases().base;
    v[TERMS] = value;
    EXPECT_EQ(vora_test::field_result(make_line(v, LineForm::comma), TERMS), 24948)
        << "TERMS " << value;
  }
  terms = loaded;
  EXPECT_EQ(
      vora_test::field_result(make_line(vora_test::record_cases().base, LineForm::comma), TERMS),
      0);
}

// Rule 24980 is the record's one warning: its validator leaves level 9; a
// field validated after it starts again from level 0.
TEST_F(ContractRecord, SalrefZeroIsAWarningOfLevel9) {
  Values v = vora_test::record_cases().base;
  v[SPOINT] = "XXX";
  v[SALREF] = "0000000";
  const std::string line = make_line(v, LineForm::comma);
  EXPECT_EQ(vora_test::field_result(line, SALREF), 24980);
  EXPECT_EQ(vora::current_severity, 9u);
  EXPECT_EQ(vora_test::field_result(line, NHSCON), 0);
  EXPECT_EQ(vora::current_severity, 0u);
  v[SALREF] = "0300001";
  EXPECT_EQ(vora_test::field_result(make_line(v, LineForm::comma), SALREF), 24979);
  EXPECT_EQ(vora::current_severity, 99u);
}

// The ignore list holds several rules at once; each is passed over, and the
// tests go on with the field's next rule.
TEST_F(ContractRecord, SeveralIgnoredRulesInOneField) {
  Values v = vora_test::record_cases().base;
  v[STAFFID] = "0X10050000013"; // breaks 24942, 24943 and 24945
  const std::string line = make_line(v, LineForm::comma);
  EXPECT_EQ(vora_test::field_result(line, STAFFID), 24942);
  vora::RunSettings &s = vora::run_settings();
  s.ignored_rules[s.ignored_rule_count++] = 24942;
  EXPECT_EQ(vora_test::field_result(line, STAFFID), 24943);
  s.ignored_rules[s.ignored_rule_count++] = 24943;
  EXPECT_EQ(vora_test::field_result(line, STAFFID), 24945);
  s.ignored_rules[s.ignored_rule_count++] = 24945;
  EXPECT_EQ(vora_test::field_result(line, STAFFID), 0);
  EXPECT_EQ(vora::current_severity, 0u);
}

// The institution table that STAFFID characters 3 to 6 are looked up in.
TEST(InstitutionCodes, HoldsTheListedCodesOnly) {
  for (const char *code :
       {"1001", "1002", "1004", "1006", "1092", "1094", "1165", "1167", "1202", "3001"})
    EXPECT_TRUE(vora::in_code_table(code, vora::institution_codes)) << code;
  for (const char *code :
       {"1005", "1093", "1130", "1166", "1000", "1203", "3000", "3002", "0001", "100", "10011", ""})
    EXPECT_FALSE(vora::in_code_table(code, vora::institution_codes)) << code;
}

} // namespace

} // namespace contract_test

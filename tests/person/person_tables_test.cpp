// person_tables_test.cpp - the constant objects of the person record: the
// layout table, the rule catalogue, the record profile and the rules version
// block, against the record's published tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "person.h"

namespace {

// Compares the constant objects reached through person_record() with literal copies kept here, so
// a changed width, rule or file name fails with the value that differs. Each test fetches the
// record set for itself and walks one part of it: the layout, the rules, or the profile with its
// version block. Entries are matched by position, not looked up by name or number, so order is
// part of what is checked.
struct Column {
  std::string_view name;
  int type_code;
  int width;
};

// Entry i stands for field i + 1: STAFFID at index 2 must be field 3. ETHNIC is the one column
// with type code 0.
constexpr Column kColumns[] = {
    {"RECID", 1, 5},   {"INSTID", 1, 4},   {"STAFFID", 1, 13}, {"BIRTHDTE", 1, 8},
    {"GENDER", 1, 1},  {"NATION", 1, 4},   {"ETHNIC", 0, 2},   {"NATID1", 1, 1},
    {"NATID2", 1, 1},  {"DISABLED", 1, 1}, {"DATEFHEI", 1, 8}, {"PREVEMP", 1, 2},
    {"PREVHEI", 1, 4}, {"HQHELD", 1, 2},   {"ACCDIS1", 1, 4},  {"ACCDIS2", 1, 4},
    {"REGBODY", 1, 2}, {"ABLWELSH", 1, 1}, {"DATELEFT", 1, 8}, {"LEDEST", 1, 2},
    {"RESACT", 1, 1},  {"UOA", 1, 3},      {"TOTSAL", 1, 7},
};

TEST(PersonTables, LayoutHasTheRecordsColumns) {
  const vora::RecordSet &set = person_record();
  // A different count ends the test here, because the loop below indexes the layout up to 23
  // whatever the profile says.
  ASSERT_EQ(set.profile->field_count, 23);
  ASSERT_EQ(std::size(kColumns), 23u);
  int total = 0;
  for (int i = 0; i < 23; ++i) {
    const vora::FLD &f = set.layout[i];
    const Column &want = kColumns[i];
    EXPECT_EQ(f.field_no, i + 1) << want.name;
    EXPECT_EQ(std::string_view(f.name), want.name) << "field " << i + 1;
    EXPECT_EQ(f.type_code, want.type_code) << want.name;
    EXPECT_EQ(f.width, want.width) << want.name;
    EXPECT_EQ(f.dump_flag, 1) << want.name;
    EXPECT_NE(f.validator, nullptr) << want.name;
    // Must stop the test on null, since the next check calls through this pointer; the validator
    // is only compared, so EXPECT is enough for it.
    ASSERT_NE(f.applies, nullptr) << want.name;
    EXPECT_EQ(f.applies(0), 1) << want.name;
    EXPECT_EQ(f.skip, 0) << want.name;
    total += f.width;
  }
  // The first four widths give 5 + 4 + 13 + 8 = 30 and all 23 give 88. The profile stores the
  // length as a number of its own, so a changed width needs both changed.
  EXPECT_EQ(total, 88);
  EXPECT_EQ(set.profile->record_length, 88);
}

// The catalogue in summary order: field number, rule, level.
TEST(PersonTables, CatalogueInSummaryOrder) {
  struct Entry {
    int field_no, rule_no, severity;
  };
  // Rule numbers do not rise within every field: field 7 has 24351 before 24349. Sorting this
  // table would break the match.
  constexpr Entry kCatalogue[] = {
      {1, 24335, 99},  {2, 24336, 99},  {3, 24337, 99},  {3, 24338, 99},  {3, 24339, 99},
      {3, 24340, 99},  {3, 24341, 99},  {4, 24342, 99},  {4, 24344, 99},  {4, 24345, 99},
      {5, 24347, 99},  {6, 24348, 99},  {7, 24351, 99},  {7, 24349, 99},  {7, 24350, 99},
      {8, 24352, 99},  {8, 24353, 99},  {8, 24354, 99},  {8, 24355, 99},  {9, 24356, 99},
      {9, 24357, 99},  {9, 24358, 99},  {10, 24359, 99}, {11, 24364, 99}, {11, 24363, 99},
      {11, 24361, 99}, {12, 24365, 99}, {12, 25436, 99}, {13, 25437, 99}, {13, 24366, 99},
      {14, 24367, 99}, {15, 24368, 99}, {15, 24369, 99}, {16, 24370, 99}, {16, 24371, 99},
      {16, 24372, 99}, {17, 24373, 99}, {18, 24374, 99}, {18, 24375, 99}, {19, 24377, 99},
      {19, 24378, 99}, {19, 24379, 99}, {19, 24376, 99}, {20, 24380, 98}, {21, 24382, 98},
      {22, 24383, 99}, {22, 24384, 99}, {23, 24385, 99}, {23, 25389, 99},
  };
  const vora::RecordSet &set = person_record();
  ASSERT_EQ(set.profile->rule_count, 49);
  for (int k = 0; k < 49; ++k) {
    const vora::RuleDef &d = set.rules[k];
    EXPECT_EQ(d.field_no, kCatalogue[k].field_no) << "entry " << k + 1;
    EXPECT_EQ(d.rule_no, kCatalogue[k].rule_no) << "entry " << k + 1;
    EXPECT_EQ(d.severity, kCatalogue[k].severity) << "entry " << k + 1;
    // Holds only while nothing run earlier in the process has left a count in the entry.
    EXPECT_EQ(d.hit_count, 0u) << "entry " << k + 1;
  }
}

TEST(PersonTables, ProfileAndVersion) {
  const vora::RecordProfile &p = *person_record().profile;
  EXPECT_EQ(p.record_type_no, 46);
  EXPECT_STREQ(p.code, "81046");
  EXPECT_STREQ(p.valid_entries_file, "81046va.csv");
  EXPECT_STREQ(p.error_file, "81046.err");
  EXPECT_STREQ(p.catalogue_file, "81046.bin");
  EXPECT_STREQ(p.errors_suffix, ".ERRORS");
  EXPECT_STREQ(p.rules_suffix, ".RULES");
  EXPECT_STREQ(p.warnings_suffix, ".WARNINGS");
  EXPECT_STREQ(p.summary_suffix, ".SUMMARY");
  EXPECT_STREQ(p.inf_suffix, ".INF");
  EXPECT_STREQ(p.rule_list_file, "81046rl.csv");
  EXPECT_EQ(p.key_field, 2);
  EXPECT_EQ(p.secondary_key_fields[0], 1);
  EXPECT_EQ(p.secondary_key_fields[1], 1);
  EXPECT_EQ(p.unused, 0);
  EXPECT_STREQ(p.reference_dir, "../");

  const vora::RulesVersion &v = *person_record().version;
  EXPECT_EQ(v.load_postcodes, 1);
  EXPECT_EQ(v.load_subject_codes, 1);
  EXPECT_STREQ(v.rules_version, "1.5");
  EXPECT_STREQ(v.date_written, "2004-09-21 16:26:06");
}

} // namespace

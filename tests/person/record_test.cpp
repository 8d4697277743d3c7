// record_test.cpp - the person record's constant objects (layout, rule
// catalogue, profile, rules version) and the behaviours of whole lines that
// no single field's table shows: the 88-character fixed-length line and a
// missing valid-entry list.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "line_harness.h"
#include "person.h"
#include "record_cases.h"
#include "vora/fields.h"

namespace {

// Checks the person record at two levels: its constant tables against literal copies, and whole
// lines against what the engine makes of them. The PersonTables tests only read the record set,
// while the PersonLines tests prepare the record first, then build a line, load it or collect its
// rules, and look at the result. The line tests take their widths and names from the same layout
// that the table tests pin down, so a layout error can show in both groups. Expected columns are
// matched to the layout by position.
struct Column {
  std::string_view name;
  int type_code;
  int width;
};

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
  // The three counts, here, in kColumns and in the loop, must change together when a column is
  // added; the two assertions keep the loop inside both tables.
  ASSERT_EQ(set.profile->field_count, 23);
  ASSERT_EQ(std::size(kColumns), 23u);
  int total = 0;
  for (int i = 0; i < 23; ++i) {
    const vora::FLD &f = set.layout[i];
    const Column &want = kColumns[i];
    EXPECT_EQ(f.field_no, i + 1) << want.name;
    // Wrapping the name in a string_view compares its characters; the field number is added to the
    // message because the name itself is what may be wrong.
    EXPECT_EQ(std::string_view(f.name), want.name) << "field " << i + 1;
    EXPECT_EQ(f.type_code, want.type_code) << want.name;
    EXPECT_EQ(f.width, want.width) << want.name;
    EXPECT_EQ(f.dump_flag, 1) << want.name;
    EXPECT_NE(f.validator, nullptr) << want.name;
    EXPECT_EQ(f.skip, 0) << want.name;
    total += f.width;
  }
  EXPECT_EQ(total, 88);
  EXPECT_EQ(set.profile->record_length, 88);
}

// The catalogue in summary order: field number, rule, level.
TEST(PersonTables, CatalogueInSummaryOrder) {
  struct Entry {
    int field_no, rule_no, severity;
  };
  // Severity is 99 except for the single rules of fields 20 and 21, which have 98. Position counts
  // as well: field 11 runs downwards, 24364, 24363, 24361.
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
  // The literal bound equals the number of entries in kCatalogue, so a new rule needs a new entry,
  // a new bound and a new expected rule_count. Messages count from 1, so k = 0 is reported as
  // entry 1.
  for (int k = 0; k < 49; ++k) {
    const vora::RuleDef &d = set.rules[k];
    EXPECT_EQ(d.field_no, kCatalogue[k].field_no) << "entry " << k + 1;
    EXPECT_EQ(d.rule_no, kCatalogue[k].rule_no) << "entry " << k + 1;
    EXPECT_EQ(d.severity, kCatalogue[k].severity) << "entry " << k + 1;
    EXPECT_EQ(d.hit_count, 0u) << "entry " << k + 1;
  }
}

TEST(PersonTables, ProfileAndVersion) {
  // Strings are compared by content with STREQ, since comparing the pointers would say nothing
  // about the text.
  const vora::RecordProfile &p = *person_record().profile;
  EXPECT_EQ(p.record_type_no, 46);
  EXPECT_STREQ(p.code, "81046");
  EXPECT_STREQ(p.valid_entries_file, "81046va.csv");
  EXPECT_STREQ(p.error_file, "81046.err");
  EXPECT_STREQ(p.catalogue_file, "81046.bin");
  EXPECT_STREQ(p.errors_suffix, ".ERRORS");
  EXPECT_STREQ(p.warnings_suffix, ".WARNINGS");
  EXPECT_STREQ(p.summary_suffix, ".SUMMARY");
  EXPECT_STREQ(p.inf_suffix, ".INF");
  EXPECT_STREQ(p.rule_list_file, "81046rl.csv");
  EXPECT_EQ(p.key_field, 2);
  EXPECT_EQ(p.secondary_key_fields[0], 1);
  EXPECT_EQ(p.secondary_key_fields[1], 1);
  EXPECT_STREQ(p.reference_dir, "../");

  const vora::RulesVersion &v = *person_record().version;
  EXPECT_EQ(v.load_postcodes, 1);
  EXPECT_EQ(v.load_subject_codes, 1);
  EXPECT_STREQ(v.rules_version, "1.5");
  EXPECT_STREQ(v.date_written, "2004-09-21 16:26:06");
}

using namespace person;
using vora_test::load_line;
using vora_test::make_line;
using vora_test::rules_reported;

class PersonLines : public ::testing::Test {
protected:
  // Runs before each test of the fixture, so neither test relies on the other having prepared the
  // record.
  void SetUp() override { vora_test::prepare_record(); }
};

// A fixed-length line of exactly 88 characters fills all 23 columns; each
// field reads its own column and TOTSAL ends at column 88.
TEST_F(PersonLines, FixedLineFillsEveryColumn) {
  const vora::RecordSet &set = person_record();
  std::string line;
  // Gives each field its own letter, repeated to its width: RECID is AAAAA, INSTID is BBBB, and
  // TOTSAL, at index 22, is seven Ws in columns 82 to 88. A field read one column off would pick
  // up a neighbour's letter.
  for (int i = 0; i < kFieldCount; ++i)
    line += std::string(static_cast<size_t>(set.layout[i].width), static_cast<char>('A' + i));
  ASSERT_EQ(line.size(), 88u);
  // The return value is the number of fields filled: 23 for the whole line, and 22 once the cut
  // leaves TOTSAL six of its seven characters.
  EXPECT_EQ(load_line(line, 3), kFieldCount);
  for (int i = 0; i < kFieldCount; ++i) {
    const std::string want(static_cast<size_t>(set.layout[i].width), static_cast<char>('A' + i));
    EXPECT_EQ(vora::field_text(i), want) << set.layout[i].name;
  }
  // One character short: TOTSAL is no longer a full field.
  EXPECT_EQ(load_line(line.substr(0, 87), 3), kFieldCount - 1);
}

// A field whose list the valid-entries file never filled fails every value.
TEST_F(PersonLines, EmptyListFailsEveryValue) {
  // Replaces the list after SetUp has prepared the record; in the other order the preparation
  // could fill it again.
  vora_test::set_valid_entries("GENDER", {});
  for (const char *value : {"1", "2", ""}) {
    // Starts again from the base values on each turn, so GENDER is the only value that differs
    // from them.
    vora_test::Values v = vora_test::record_cases().base;
    v[GENDER] = value;
    // The whole list of rules is compared, so the base values must raise nothing themselves. The
    // empty value is expected to fail with 24347 just as 1 and 2 do; it is not passed over as
    // absent.
    EXPECT_EQ(rules_reported(make_line(v, vora_test::LineForm::comma), 1), std::vector<int>{24347})
        << value;
  }
}

} // namespace

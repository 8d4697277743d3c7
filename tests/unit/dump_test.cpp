// dump_test.cpp - the cells of the field dump mode: "#" for fields that are
// hidden under -g5, "$" for a field with an error, dates
// as dd/mm/yyyy, everything else padded to its width.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "dump.h"
#include "line_harness.h"
#include "vora/settings.h"

namespace {

using namespace vora;

int no_rule() {
  return 0;
}

FLD layout[] = {
    {1, "RECID", 1, 5, 0, 1, no_rule, {}, 0},   {2, "WHEN", 3, 8, 5, 1, no_rule, {}, 0},
    {3, "HIDDEN", 1, 4, 13, 0, no_rule, {}, 0}, {4, "OPTION", 1, 3, 17, 1, no_rule, {}, 0},
    {5, "NAME", 1, 6, 20, 1, no_rule, {}, 0},
};
RuleDef rules[] = {{1, 1, 99, 0}};
RecordProfile profile = {
    1,           "81001",   26,          5,          1,      "81001va.csv", "81001.err",
    "81001.bin", ".ERRORS", ".WARNINGS", ".SUMMARY", ".INF", "81001rl.csv", 0,
    {1, 1},      "../"};
const RulesVersion version = {0, 0, "1.0", "2004-01-01 00:00:00"};

// The cells of every field of line, flag set for the fields in flagged.
std::string dump_line(const std::string &line, const std::string &flagged = "") {
  vora_test::load_line(line, 1);
  FILE *f = std::tmpfile();
  for (int i = 0; i < 5; ++i)
    dump_field(flagged.find(static_cast<char>('1' + i)) != std::string::npos ? 1 : 0, i, f);
  std::rewind(f);
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  return std::string(buf, n);
}

class DumpCells : public ::testing::Test {
protected:
  void SetUp() override { vora_test::bind_test_record({layout, rules, &profile, &version}); }
};

TEST_F(DumpCells, RecordOfTheOwnTypeShowsEveryField) {
  // The third character of RECID is "0": every field applies.
  EXPECT_EQ(dump_line("81001,20040201,abcd,xyz,Smith"), "81001"
                                                        "01/02/2004"
                                                        "abcd"
                                                        "xyz"
                                                        "Smith ");
  EXPECT_EQ(dump_line("81001,99999999,ab,x,TooLongName"), "81001"
                                                          "31/12/9999"
                                                          "ab  "
                                                          "x  "
                                                          "TooLon");
  EXPECT_EQ(dump_line("81001,2004-02-01,,,"), "81001"
                                              "          "
                                              "    "
                                              "   "
                                              "      ");
  EXPECT_EQ(dump_line("81001,1/2/2004,ab,x,S", "25"), "81001"
                                                      "$$$$$$$$"
                                                      "ab  "
                                                      "x  "
                                                      "$$$$$$");
}

TEST_F(DumpCells, HiddenFieldsShowHashesWhateverTheRecordType) {
  // Another record type: every field still applies, so a flagged field
  // shows its error mask and no field is hidden.
  EXPECT_EQ(dump_line("81101,01/02/2004,ab,x,S", "4"), "81101"
                                                       "01/02/2004"
                                                       "ab  "
                                                       "$$$"
                                                       "S     ");
  run_settings().country[5] = 1;
  EXPECT_EQ(dump_line("81001,01/02/2004,ab,x,S", "3"), "81001"
                                                       "01/02/2004"
                                                       "####"
                                                       "x  "
                                                       "S     ");
}

TEST(DumpText, FillAndPadding) {
  EXPECT_EQ(fill_text('#', 0), "");
  EXPECT_EQ(fill_text('$', 3), "$$$");
  EXPECT_EQ(fill_text('$', 100000).size(), 4095u);
}

} // namespace

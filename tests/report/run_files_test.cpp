// run_files_test.cpp - the report reads a recorded command line with the
// programs' own parser and a rule list with the programs' own split.
#include "run_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_support.h"

namespace report_test {
namespace {

using vora::InputFormat;

struct RecordedCase {
  const char *name;
  std::vector<std::string> words;
  std::string data_file;
  InputFormat format;
  unsigned long error_limit;
  unsigned warning_level;
  bool explain;
  bool country6;
  bool field_dump;
};

// clang-format off
const RecordedCase kRecordedCases[] = {
    {"Defaults", {"81047", "data.csv"},
     "data.csv", InputFormat::comma, 1000, 10, false, false, false},
    {"EitherCase", {"81047", "-TT", "-E0", "-W0", "-X", "-L6", "data.csv"},
     "data.csv", InputFormat::tab, 0, 0, true, true, false},
    {"ValuesAsTheProgramsReadThem", {"81047", "-e 12x", "-w+3", "-tfixed", "d"},
     "d", InputFormat::fixed, 12, 3, false, false, false},
    {"DumpMode", {"81047", "-f1", "d"},
     "d", InputFormat::comma, 1000, 10, false, false, true},
    // The programs refuse a line at its first faulty word: nothing after it
    // took effect.
    {"StopsAtAFault", {"81047", "d", "-i33", "-x", "-tt"},
     "d", InputFormat::comma, 1000, 10, false, false, false},
    {"SecondDataFile", {"81047", "d", "e", "-x"},
     "d", InputFormat::comma, 1000, 10, false, false, false},
};
// clang-format on

TEST(RecordedCommandLine, ReadAsTheProgramsReadIt) {
  for (const RecordedCase &c : kRecordedCases) {
    const vora_report::RecordedRun run = vora_report::interpret_command_line(c.words, 32);
    EXPECT_EQ(run.words, c.words) << c.name;
    EXPECT_EQ(run.data_file, c.data_file) << c.name;
    EXPECT_EQ(run.input_format, c.format) << c.name;
    EXPECT_EQ(run.error_limit, c.error_limit) << c.name;
    EXPECT_EQ(run.layout.warning_level, c.warning_level) << c.name;
    EXPECT_EQ(run.layout.explain, c.explain) << c.name;
    EXPECT_EQ(run.country6, c.country6) << c.name;
    EXPECT_EQ(run.field_dump, c.field_dump) << c.name;
  }
}

TEST(RecordedCommandLine, WordsFromTheInformationFile) {
  const ScratchDir dir;
  dir.write("81047.INF", "[Args]\r\nArg001=-x\r\nnArgs=2\r\nArg000=81047\r\n\r\n"
                         "[Main]\r\nNumberOfRecords=3\r\n\r\n"
                         "[args]\r\nArg000=81046\r\nArg002=extra\r\n\r\n");
  vora::SettingsFile inf;
  ASSERT_TRUE(inf.read((dir.path() + "/81047.INF").c_str()));
  // The section that stands last answers, as the programs read it; nArgs
  // is not there, so the words run as far as the keys.
  EXPECT_EQ(vora_report::recorded_words(inf), (std::vector<std::string>{"81046"}));
  EXPECT_FALSE(inf.read((dir.path() + "/none.INF").c_str()));
  EXPECT_FALSE(std::ifstream(dir.path() + "/none.INF").good()) << "a read created the file";
}

TEST(RuleListFile, RulesAsTheProgramsReadThem) {
  const ScratchDir dir;
  dir.write("81047rl.csv", "24943,HEADER,1,never read,\"x\"\n"
                           "  24943,STAFFID,99,Bad code,\"The code, in full.\"\r\n"
                           "Note,not a rule\n"
                           "24944,STAFFID,9,No long\n"
                           "24945,CONTID,\"1\",Short,\"Cut " +
                               std::string(1100, 'z') + "\"\n");
  std::vector<vora_report::RuleListEntry> rules;
  ASSERT_TRUE(vora_report::read_rule_list(dir.path() + "/81047rl.csv", rules));
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].rule, 24943);
  EXPECT_EQ(rules[0].field, "STAFFID");
  EXPECT_EQ(rules[0].severity, 99);
  EXPECT_EQ(rules[0].short_text, "Bad code");
  EXPECT_EQ(rules[0].long_text, "The code, in full.");
  EXPECT_EQ(rules[1].rule, 24944);
  EXPECT_EQ(rules[1].short_text, "No long");
  EXPECT_EQ(rules[1].long_text, "");
  EXPECT_EQ(rules[2].severity, 0); // "1" in quotes is no number
  EXPECT_EQ(rules[2].long_text.size(), 1023u - std::string("24945,CONTID,\"1\",Short,\"").size());
  EXPECT_FALSE(vora_report::read_rule_list(dir.path() + "/none.csv", rules));
}

} // namespace
} // namespace report_test

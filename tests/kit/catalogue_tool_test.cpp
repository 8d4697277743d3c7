// catalogue_tool_test.cpp - the catalogue compiler: the kit's rule lists
// build into catalogues of the documented format and dump back whole, and
// every kind of malformed rule list is refused with its file and line and
// without touching the target.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

uint32_t be32(const std::string &bytes, size_t at) {
  auto b = [&](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

class KitRuleList : public ::testing::TestWithParam<const char *> {};

// The catalogue holds every rule of the list in order, with its short
// message NUL-padded to 32 bytes, and dump prints them back.
TEST_P(KitRuleList, BuildsAndDumpsEveryRule) {
  const std::string code = GetParam();
  const std::vector<RuleListLine> rules = read_rule_list(source_path("kit/" + code + "rl.csv"));
  ASSERT_EQ(rules.size(), code == "81047" ? 84u : 49u);
  ScratchDir dir;
  RunResult built =
      run_program(bin_path("vora-catalogue"),
                  {"build", source_path("kit/" + code + "rl.csv"), "out.bin"}, dir.path());
  ASSERT_EQ(built.status, 0) << built.err;

  const std::string bytes = dir.read("out.bin");
  const size_t n = rules.size();
  ASSERT_EQ(bytes.size(), 4 + 36 * n);
  EXPECT_EQ(be32(bytes, 0), n);
  std::string dumped = std::to_string(n) + " messages\n";
  for (size_t k = 0; k < n; ++k) {
    EXPECT_EQ(be32(bytes, 4 + 4 * k), rules[k].rule) << "entry " << k;
    const std::string slot = bytes.substr(4 + 4 * n + 32 * k, 32);
    const std::string padded =
        rules[k].short_message + std::string(32 - rules[k].short_message.size(), '\0');
    EXPECT_EQ(slot, padded) << "rule " << rules[k].rule;
    dumped += std::to_string(rules[k].rule) + " " + rules[k].short_message + "\n";
  }

  RunResult dump = run_program(bin_path("vora-catalogue"), {"dump", "out.bin"}, dir.path());
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, dumped);
  EXPECT_EQ(dump.err, "");
}

// The catalogue that the build put into build/kit is the one of the list.
TEST_P(KitRuleList, BuildTreeCatalogueIsCurrent) {
  const std::string code = GetParam();
  ScratchDir dir;
  RunResult built =
      run_program(bin_path("vora-catalogue"),
                  {"build", source_path("kit/" + code + "rl.csv"), "out.bin"}, dir.path());
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(read_text(build_path("kit/" + code + ".bin")), dir.read("out.bin"));
}

// Every line ends with the closing quote, so the programs' reading of the
// long message (second character after the fourth comma up to the last
// one) gives the text without its quotes; check agrees.
TEST_P(KitRuleList, LongMessagesReadCleanly) {
  const std::string code = GetParam();
  for (const RuleListLine &r : read_rule_list(source_path("kit/" + code + "rl.csv"))) {
    EXPECT_FALSE(r.long_message.empty()) << r.rule;
    EXPECT_EQ(r.long_message.find('"'), std::string::npos) << r.rule;
    EXPECT_NE(r.long_message.back(), ' ') << r.rule;
    EXPECT_TRUE(r.severity == "99" || r.severity == "98" || r.severity == "9") << r.rule;
  }
  ScratchDir dir;
  RunResult checked = run_program(bin_path("vora-catalogue"),
                                  {"check", source_path("kit/" + code + "rl.csv")}, dir.path());
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
}

INSTANTIATE_TEST_SUITE_P(Kit, KitRuleList, ::testing::Values("81047", "81046"),
                         [](const auto &info) { return std::string("rl") + info.param; });

// A malformed rule list: the fault is named with file and line, the status
// is 1, and the target keeps its old content with no temporary file left.
struct BadList {
  const char *name;
  std::string content;
  int line;         // the line the message must name
  const char *text; // part of the message
};

const std::string kHeader = "Rule,Field,Severity,Short,Long\n";
const std::string kGood1 = "24937,RECID,99,RECID not in list,\"Not listed, check it.\"\n";
const std::string kGood2 = "24940,INSTID,99,INSTID not in list,\"Not listed.\"\n";

const BadList kBadLists[] = {
    {"ShortMessageTooLong",
     kHeader + kGood1 + "24940,INSTID,99,INSTID is not in the list of code,\"x\"\n", 3,
     "the short message has 33 characters; at most 32"},
    {"MissingColumn", kHeader + "24937,RECID,99,\"no short message\"\n", 2, "missing column"},
    {"RuleNotANumber", kHeader + kGood1 + "2494O,INSTID,99,INSTID not in list,\"x\"\n", 3,
     "rule number '2494O' is not a number"},
    {"EmptyRuleNumber", kHeader + ",INSTID,99,INSTID not in list,\"x\"\n", 2,
     "rule number '' is not a number"},
    {"RuleTooLarge", kHeader + "4294967296,INSTID,99,Big,\"x\"\n", 2, "too large"},
    {"DuplicateRule", kHeader + kGood1 + kGood2 + "24937,RECID,99,Again,\"x\"\n", 4,
     "rule 24937 is given twice; it was given first on line 2"},
    {"SeverityNotANumber", kHeader + "24937,RECID,high,RECID not in list,\"x\"\n", 2,
     "severity 'high' is not a number"},
    {"LongMessageUnquoted", kHeader + "24937,RECID,99,RECID not in list,Not listed\n", 2,
     "enclosed in double quotes"},
    {"BlankAfterClosingQuote", kHeader + kGood1 + "24940,INSTID,99,INSTID x,\"Not listed.\" \n", 3,
     "remove the blanks after it"},
    {"CarriageReturn", kHeader + "24937,RECID,99,RECID not in list,\"x\"\r\n", 2,
     "carriage return"},
    {"EmptyLineInside", kHeader + kGood1 + "\n" + kGood2, 3, "empty line"},
    {"NoHeader", kGood1 + kGood2, 1, "the first line is a header"},
    {"EmptyShortMessage", kHeader + "24937,RECID,99,,\"x\"\n", 2, "the short message"},
    {"OnlyHeader", kHeader, 0, "no rules after the header line"},
};

void PrintTo(const BadList &c, std::ostream *os) {
  *os << c.name;
}

class BadRuleList : public ::testing::TestWithParam<BadList> {};

TEST_P(BadRuleList, IsRefusedAndNothingIsWritten) {
  const BadList &c = GetParam();
  ScratchDir dir;
  dir.write("bad.csv", c.content);
  dir.write("out.bin", "old catalogue");
  const std::string where =
      c.line > 0 ? "bad.csv:" + std::to_string(c.line) + ": " : std::string("bad.csv: ");

  RunResult built =
      run_program(bin_path("vora-catalogue"), {"build", "bad.csv", "out.bin"}, dir.path());
  EXPECT_EQ(built.status, 1);
  EXPECT_NE(built.err.find(where), std::string::npos) << built.err;
  EXPECT_NE(built.err.find(c.text), std::string::npos) << built.err;
  EXPECT_EQ(dir.read("out.bin"), "old catalogue");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"bad.csv", "out.bin"}));

  RunResult checked = run_program(bin_path("vora-catalogue"), {"check", "bad.csv"}, dir.path());
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find(where), std::string::npos) << checked.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, BadRuleList, ::testing::ValuesIn(kBadLists),
                         [](const auto &info) { return std::string(info.param.name); });

// check goes on after the first fault and names every faulty line.
TEST(CatalogueCheck, ReportsEveryFaultyLine) {
  ScratchDir dir;
  dir.write("two.csv", kHeader + "x1,RECID,99,A,\"a\"\n" + kGood1 +
                           "24940,INSTID,99,This short message is far too long to fit,\"b\"\n");
  RunResult r = run_program(bin_path("vora-catalogue"), {"check", "two.csv"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("two.csv:2: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("two.csv:4: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("two.csv:3: "), std::string::npos) << r.err;
}

// A message of exactly 32 characters fills its slot without a NUL; a list
// without a final line feed keeps its last rule.
TEST(CatalogueBuild, FullWidthMessageAndNoFinalLineFeed) {
  ScratchDir dir;
  const std::string full(32, 'M');
  dir.write("l.csv", kHeader + "1,F,99," + full + ",\"long\"\n2,F,9,Last,\"long\"");
  RunResult r = run_program(bin_path("vora-catalogue"), {"build", "l.csv", "c.bin"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = dir.read("c.bin");
  ASSERT_EQ(bytes.size(), 4u + 2 * 36);
  EXPECT_EQ(bytes.substr(12, 32), full);
  EXPECT_EQ(bytes.substr(44, 32), "Last" + std::string(28, '\0'));
  RunResult d = run_program(bin_path("vora-catalogue"), {"dump", "c.bin"}, dir.path());
  EXPECT_EQ(d.out, "2 messages\n1 " + full + "\n2 Last\n");
}

// dump shows what the programs would use of a damaged catalogue and says
// what is wrong with it.
TEST(CatalogueDump, DamagedFiles) {
  ScratchDir dir;
  // Two entries announced, the second message cut short.
  std::string cut =
      std::string("\0\0\0\2\0\0\0\7\0\0\0\10", 12) + "Seven" + std::string(27, '\0') + "Eig";
  dir.write("cut.bin", cut);
  RunResult r = run_program(bin_path("vora-catalogue"), {"dump", "cut.bin"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2 messages\n7 Seven\n");
  EXPECT_NE(r.err.find("only the 1 complete entries"), std::string::npos) << r.err;

  dir.write("tiny.bin", std::string("\0\0", 2));
  r = run_program(bin_path("vora-catalogue"), {"dump", "tiny.bin"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("too short"), std::string::npos) << r.err;

  dir.write("empty.bin", std::string("\0\0\0\0", 4));
  r = run_program(bin_path("vora-catalogue"), {"dump", "empty.bin"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 messages\n");

  // The same rule twice: both shown, and a note that the first one counts.
  dir.write("twice.bin", std::string("\0\0\0\2\0\0\0\5\0\0\0\5", 12) + "First" +
                             std::string(27, '\0') + "Second" + std::string(26, '\0'));
  r = run_program(bin_path("vora-catalogue"), {"dump", "twice.bin"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2 messages\n5 First\n5 Second\n");
  EXPECT_NE(r.err.find("rule 5 stands twice"), std::string::npos) << r.err;
}

TEST(CatalogueCommandLine, UnknownCommandsAndMissingFiles) {
  ScratchDir dir;
  const std::vector<std::vector<std::string>> usage = {
      {}, {"build", "only-one.csv"}, {"compile", "a", "b"}, {"dump"}};
  for (const auto &args : usage) {
    RunResult r = run_program(bin_path("vora-catalogue"), args, dir.path());
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_NE(r.err.find("Usage: vora-catalogue"), std::string::npos);
  }
  RunResult r = run_program(bin_path("vora-catalogue"), {"build", "none.csv", "o.bin"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("none.csv: cannot read the file"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("o.bin"));
}

} // namespace
} // namespace vora_test

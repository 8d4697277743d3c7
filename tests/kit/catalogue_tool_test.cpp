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

// Runs `vora catalogue args...` in dir.
RunResult catalogue(const std::vector<std::string> &args, const std::string &dir) {
  std::vector<std::string> line = {"catalogue"};
  line.insert(line.end(), args.begin(), args.end());
  return run_vora(line, dir);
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
      catalogue({"build", source_path("kit/" + code + "rl.csv"), "out.bin"}, dir.path());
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

  RunResult dump = catalogue({"dump", "out.bin"}, dir.path());
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, dumped);
  EXPECT_EQ(dump.err, "");
}

// The catalogue that the build put into build/kit is the one of the list.
TEST_P(KitRuleList, BuildTreeCatalogueIsCurrent) {
  const std::string code = GetParam();
  ScratchDir dir;
  RunResult built =
      catalogue({"build", source_path("kit/" + code + "rl.csv"), "out.bin"}, dir.path());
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
  RunResult checked = catalogue({"check", source_path("kit/" + code + "rl.csv")}, dir.path());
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

  RunResult built = catalogue({"build", "bad.csv", "out.bin"}, dir.path());
  EXPECT_EQ(built.status, 1);
  EXPECT_NE(built.err.find(where), std::string::npos) << built.err;
  EXPECT_NE(built.err.find(c.text), std::string::npos) << built.err;
  EXPECT_EQ(dir.read("out.bin"), "old catalogue");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"bad.csv", "out.bin"}));

  RunResult checked = catalogue({"check", "bad.csv"}, dir.path());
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
  RunResult r = catalogue({"check", "two.csv"}, dir.path());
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
  RunResult r = catalogue({"build", "l.csv", "c.bin"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = dir.read("c.bin");
  ASSERT_EQ(bytes.size(), 4u + 2 * 36);
  EXPECT_EQ(bytes.substr(12, 32), full);
  EXPECT_EQ(bytes.substr(44, 32), "Last" + std::string(28, '\0'));
  RunResult d = catalogue({"dump", "c.bin"}, dir.path());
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
  RunResult r = catalogue({"dump", "cut.bin"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2 messages\n7 Seven\n");
  EXPECT_NE(r.err.find("only the 1 complete entries"), std::string::npos) << r.err;

  dir.write("tiny.bin", std::string("\0\0", 2));
  r = catalogue({"dump", "tiny.bin"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("too short"), std::string::npos) << r.err;

  dir.write("empty.bin", std::string("\0\0\0\0", 4));
  r = catalogue({"dump", "empty.bin"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 messages\n");

  // The same rule twice: both shown, and a note that the first one counts.
  dir.write("twice.bin", std::string("\0\0\0\2\0\0\0\5\0\0\0\5", 12) + "First" +
                             std::string(27, '\0') + "Second" + std::string(26, '\0'));
  r = catalogue({"dump", "twice.bin"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2 messages\n5 First\n5 Second\n");
  EXPECT_NE(r.err.find("rule 5 stands twice"), std::string::npos) << r.err;
}

TEST(CatalogueCommandLine, RefusedLinesAndMissingFiles) {
  ScratchDir dir;
  struct Refused {
    std::vector<std::string> args;
    const char *reason;
  };
  for (const Refused &c : {
           Refused{{}, "no action given"},
           Refused{{"build", "only-one.csv"}, "build needs a rule list and the catalogue"},
           Refused{{"compile", "a", "b"}, "unknown action 'compile'"},
           Refused{{"dump"}, "dump needs one file"},
           Refused{{"check", "a.csv", "b.csv"}, "check needs one file"},
           Refused{{"check", "--record", "81048", "a.csv"}, "--record needs 81047 or 81046"},
           Refused{{"check", "a.csv", "--record"}, "option '--record' needs a value"},
           Refused{{"dump", "--record", "81047", "a.bin"},
                   "dump reads a catalogue, which names no record"},
           Refused{{"check", "--strict", "a.csv"}, "unknown option '--strict'"},
       }) {
    RunResult r = catalogue(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.reason;
    EXPECT_EQ(r.err.rfind(std::string("vora catalogue: ") + c.reason, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: vora catalogue build"), std::string::npos) << r.err;
  }
  RunResult r = catalogue({"build", "none.csv", "o.bin"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("none.csv: cannot read the file"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("o.bin"));
}

// With --record, the list is held against the program's own catalogue.
// Each case changes the kit's list of 81047 in one way; the message names
// the file and, for a line of the list, the line.
struct ProgramMismatch {
  const char *name;
  std::string (*change)(const std::string &list); // the kit's list, changed
  std::string where;                              // "rl.csv:N: " or "rl.csv: "
  const char *text;
};

// The kit's list of 81047 with the line of rule changed by edit (empty: the
// line dropped).
std::string with_rule_line(const std::string &list, const std::string &rule,
                           std::string (*edit)(const std::string &line)) {
  std::string out;
  for (const std::string &line : split_lines(list)) {
    if (line.rfind(rule + ",", 0) != 0) {
      out += line + "\n";
      continue;
    }
    const std::string changed = edit(line);
    if (!changed.empty())
      out += changed + "\n";
  }
  return out;
}

// The line number of rule in the kit's list of 81047.
int line_of(const std::string &rule) {
  const std::vector<std::string> lines = split_lines(read_text(source_path("kit/81047rl.csv")));
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind(rule + ",", 0) == 0)
      return static_cast<int>(k + 1);
  }
  return 0;
}

const ProgramMismatch kMismatches[] = {
    {"RuleMissing",
     [](const std::string &l) {
       return with_rule_line(l, "24950", [](const std::string &) { return std::string(); });
     },
     "rl.csv: ", "rule 24950 of 81047 (field MOEMP, severity 99) is missing"},
    {"RuleUnknown",
     [](const std::string &l) { return l + "12345,MOEMP,99,Not a rule,\"Long text.\"\n"; },
     "rl.csv:86: ", "rule 12345 is not a rule of 81047"},
    {"OtherField",
     [](const std::string &l) {
       return with_rule_line(l, "24950", [](const std::string &line) {
         return line.substr(0, 6) + "TERMS" + line.substr(line.find(',', 6));
       });
     },
     "rl.csv:" + std::to_string(line_of("24950")) + ": ",
     "rule 24950 is reported on field MOEMP by 81047, not on TERMS"},
    {"OtherSeverity",
     [](const std::string &l) {
       return with_rule_line(l, "24950", [](const std::string &line) {
         const size_t second = line.find(',', 6);
         const size_t third = line.find(',', second + 1);
         return line.substr(0, second + 1) + "9" + line.substr(third);
       });
     },
     "rl.csv:" + std::to_string(line_of("24950")) + ": ",
     "rule 24950 has severity 99 in 81047, not 9"},
};

void PrintTo(const ProgramMismatch &c, std::ostream *os) {
  *os << c.name;
}

class CatalogueAgainstProgram : public ::testing::TestWithParam<ProgramMismatch> {};

TEST_P(CatalogueAgainstProgram, IsAFaultOnlyWithRecord) {
  const ProgramMismatch &c = GetParam();
  ScratchDir dir;
  dir.write("rl.csv", c.change(read_text(source_path("kit/81047rl.csv"))));
  RunResult plain = catalogue({"check", "rl.csv"}, dir.path());
  EXPECT_EQ(plain.status, 0) << plain.err;

  for (const char *record : {"81047", "contract"}) {
    RunResult checked = catalogue({"check", "--record", record, "rl.csv"}, dir.path());
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.err.find(c.where + c.text), std::string::npos) << checked.err;
  }
  RunResult built = catalogue({"build", "rl.csv", "--record=81047", "out.bin"}, dir.path());
  EXPECT_EQ(built.status, 1);
  EXPECT_NE(built.err.find(c.text), std::string::npos) << built.err;
  EXPECT_FALSE(dir.exists("out.bin"));
}

INSTANTIATE_TEST_SUITE_P(Lists, CatalogueAgainstProgram, ::testing::ValuesIn(kMismatches),
                         [](const auto &info) { return std::string(info.param.name); });

// The kit's lists agree with their programs, and not with the other one.
TEST(CatalogueAgainstProgram, KitListsAgreeWithTheirPrograms) {
  ScratchDir dir;
  for (const std::string code : {"81047", "81046"}) {
    RunResult r =
        catalogue({"check", "--record", code, source_path("kit/" + code + "rl.csv")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no faults, the rules of " + code), std::string::npos) << r.out;
  }
  RunResult crossed =
      catalogue({"check", "--record", "81046", source_path("kit/81047rl.csv")}, dir.path());
  EXPECT_EQ(crossed.status, 1);
}

} // namespace
} // namespace vora_test

// generator_test.cpp - the sample-data generator: the same arguments give
// the same return; its valid records pass the programs with the kit's
// lists; and each record that --errors breaks is reported with exactly the
// rule that --answers names for it.
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// Standard output of the result is the generated return itself; callers that run it through a
// program must first write it to a file.
RunResult generate(const std::vector<std::string> &args, const std::string &dir) {
  std::vector<std::string> line = {"gen"};
  line.insert(line.end(), args.begin(), args.end());
  return run_vora(line, dir);
}

// Keeps empty fields, so a line always gives one field more than it has separators: "a,,b" gives
// "a", "" and "b", and an empty line gives one empty field. Quotes have no special meaning here.
std::vector<std::string> split_on(const std::string &line, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = line.find(sep, start);
    // For the last field at is npos, and npos - start is still large enough for substr to take the
    // whole rest.
    out.push_back(line.substr(start, at - start));
    if (at == std::string::npos)
      return out;
    start = at + 1;
  }
}

// Field widths in record order: 32 fields that add up to the 126 characters checked in
// GeneratorShape. A changed width must keep the sum and record_length in step.
const std::vector<int> kContractWidths = {5, 4, 1, 13, 20, 1, 1, 1, 5, 1, 2, 1, 2, 5, 2, 3,
                                          7, 1, 2, 2,  4,  8, 8, 2, 2, 5, 2, 2, 5, 2, 2, 5};
// The same for the person record: 23 fields, 88 characters together.
const std::vector<int> kPersonWidths = {5, 4, 13, 8, 1, 4, 2, 1, 1, 1, 8, 2,
                                        4, 2, 4,  4, 2, 1, 8, 2, 1, 3, 7};

// Cuts a fixed-width line into fields and drops their trailing blanks, so that they compare equal
// to the csv and tab fields. The line must be as long as the widths together; substr throws if a
// field starts beyond the end. Callers check the length first.
std::vector<std::string> split_fixed(const std::string &line, const std::vector<int> &widths) {
  std::vector<std::string> out;
  size_t at = 0;
  for (int w : widths) {
    std::string f = line.substr(at, static_cast<size_t>(w));
    // For a field of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole field is erased.
    f.erase(f.find_last_not_of(' ') + 1);
    out.push_back(f);
    at += static_cast<size_t>(w);
  }
  return out;
}

// Reads lines of the form "LINE RULE" into a map from line number to rule. A line named twice
// leaves only its last rule, which is why ErrorShareIsExact compares the size of the map with the
// number of lines. A line without a blank makes substr throw.
std::map<unsigned long, uint32_t> read_answers(const std::string &text) {
  std::map<unsigned long, uint32_t> answers;
  for (const std::string &l : split_lines(text)) {
    const size_t space = l.find(' ');
    answers[std::stoul(l.substr(0, space))] = static_cast<uint32_t>(std::stoul(l.substr(space)));
  }
  return answers;
}

class GeneratorShape : public ::testing::TestWithParam<const char *> {};

// Deterministic for a seed, another seed another return; every format has
// the record's shape; the three formats carry the same values.
TEST_P(GeneratorShape, DeterministicAndSameValuesInEveryFormat) {
  const std::string kind = GetParam();
  const std::vector<int> &widths = kind == "contract" ? kContractWidths : kPersonWidths;
  const size_t record_length = kind == "contract" ? 126 : 88;
  ScratchDir dir;
  std::map<std::string, std::vector<std::vector<std::string>>> values;
  for (const std::string format : {"csv", "tab", "fixed"}) {
    // A tenth of the records is broken here, so the comparison across formats covers broken values
    // as well as valid ones.
    const std::vector<std::string> args = {kind,       "--lines", "400",      "--seed", "5",
                                           "--errors", "10",      "--format", format};
    RunResult first = generate(args, dir.path());
    RunResult again = generate(args, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, again.out) << format;
    std::vector<std::string> other_seed = args;
    // Index 4 is the value after "--seed"; it has to move along if arguments are inserted before
    // it.
    other_seed[4] = "6";
    EXPECT_NE(generate(other_seed, dir.path()).out, first.out) << format;

    const std::vector<std::string> lines = split_lines(first.out);
    ASSERT_EQ(lines.size(), 400u) << format;
    for (const std::string &l : lines) {
      if (format == "fixed") {
        // This must stop the test before split_fixed runs, which relies on the full record length.
        ASSERT_EQ(l.size(), record_length) << l;
        values[format].push_back(split_fixed(l, widths));
      } else {
        values[format].push_back(split_on(l, format == "csv" ? ',' : '\t'));
        ASSERT_EQ(values[format].back().size(), widths.size()) << l;
      }
    }
  }
  // Whole tables are compared, so the formats must agree in every record and field, and in their
  // order. This can hold for fixed only because split_fixed removes the padding.
  EXPECT_EQ(values["csv"], values["tab"]);
  EXPECT_EQ(values["csv"], values["fixed"]);
}

// --errors P breaks exactly P per cent of the records (rounded), each once,
// and never the institution identifier of line 1, which names the control
// file.
TEST_P(GeneratorShape, ErrorShareIsExact) {
  const std::string kind = GetParam();
  const std::string code = code_of(kind);
  std::set<uint32_t> known;
  for (const RuleListLine &r : read_rule_list(source_path("kit/" + code + "rl.csv")))
    known.insert(r.rule);
  ScratchDir dir;
  struct Share {
    const char *percent;
    size_t expected;
  };
  // Out of 1000 records, 2.5 per cent is 25. The two small shares pin the rounding: 0.04 per cent
  // is 0.4 of a record and gives none, 0.05 per cent is 0.5 and gives one.
  for (const Share s :
       {Share{"0", 0}, Share{"2.5", 25}, Share{"0.04", 0}, Share{"0.05", 1}, Share{"100", 1000}}) {
    RunResult r = generate({kind, "--lines", "1000", "--errors", s.percent, "--answers", "a.txt"},
                           dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = split_lines(dir.read("a.txt"));
    EXPECT_EQ(lines.size(), s.expected) << s.percent;
    const std::map<unsigned long, uint32_t> answers = read_answers(dir.read("a.txt"));
    EXPECT_EQ(answers.size(), lines.size()) << "a line named twice, " << s.percent;
    for (const auto &[line, rule] : answers) {
      EXPECT_GE(line, 1u);
      EXPECT_LE(line, 1000u);
      EXPECT_TRUE(known.count(rule)) << rule;
    }
  }
  const uint32_t institution_rule = kind == "contract" ? 24940 : 24336;
  for (int seed = 1; seed <= 60; ++seed) {
    generate({kind, "--lines", "1", "--errors", "100", "--seed", std::to_string(seed), "--answers",
              "a.txt"},
             dir.path());
    const std::map<unsigned long, uint32_t> answers = read_answers(dir.read("a.txt"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers.begin()->second, institution_rule) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GeneratorShape, ::testing::Values("contract", "person"));

// A return run through its program with the kit's lists.
struct ProgramCase {
  std::string kind;
  std::string format; // csv, tab or fixed
  int country;        // 0: no country switch
};

// Also serves as the test name, so it is built from letters, digits and underscores only, as in
// "contract_csv_country0".
std::string case_name(const ProgramCase &c) {
  return c.kind + "_" + c.format + "_country" + std::to_string(c.country);
}

// googletest finds this by argument-dependent lookup and prints the case name in failures instead
// of the bytes of the struct.
void PrintTo(const ProgramCase &c, std::ostream *os) {
  *os << case_name(c);
}

// Two record types, three formats and five country settings make 30 cases, each of which runs
// through both GeneratedReturn tests.
std::vector<ProgramCase> all_cases() {
  std::vector<ProgramCase> cases;
  for (const char *kind : {"contract", "person"})
    for (const char *format : {"csv", "tab", "fixed"})
      for (int country = 0; country <= 4; ++country)
        cases.push_back({kind, format, country});
  return cases;
}

// What the program found stands next to what the generator says it broke, so that the tests can
// compare report with answers.
struct Validated {
  RunResult run;
  std::vector<ReportLine> report;
  std::map<unsigned long, uint32_t> answers;
};

// Generates a return, saves the generator's output as return.txt and runs the matching program on
// it in the same directory. The kit's files must be laid out before the program runs. The scratch
// directory is local to this function, so report and answers are read into the result before it
// returns.
Validated generate_and_validate(const ProgramCase &c, const std::string &errors,
                                const std::string &lines) {
  ScratchDir dir;
  const std::string code = code_of(c.kind);
  lay_out_kit(dir, code);
  std::vector<std::string> gen = {c.kind, "--lines",  lines,    "--errors",  errors,       "--seed",
                                  "20",   "--format", c.format, "--answers", "answers.txt"};
  std::vector<std::string> args = {"return.txt", "-q", "-x", "-e0"};
  // The -t switch must name the format that --format asked for, just as -g below must name the
  // country given to --country; otherwise the program would judge a valid return by the wrong
  // rules.
  args.push_back(c.format == "csv" ? "-tc" : c.format == "tab" ? "-tt" : "-tf");
  if (c.country != 0) {
    gen.push_back("--country");
    gen.push_back(std::to_string(c.country));
    args.push_back("-g" + std::to_string(c.country));
  }
  RunResult g = generate(gen, dir.path());
  // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
  // cannot be used in a function that returns one. After a failure here the run goes on.
  EXPECT_EQ(g.status, 0) << g.err;
  dir.write("return.txt", g.out);
  Validated v;
  v.run = run_program(code, args, dir.path());
  v.report = read_report(dir.read(code + ".err"));
  v.answers = read_answers(dir.read("answers.txt"));
  return v;
}

class GeneratedReturn : public ::testing::TestWithParam<ProgramCase> {};

// A return without --errors passes every rule: status 1, no report line.
TEST_P(GeneratedReturn, CleanReturnPasses) {
  const Validated v = generate_and_validate(GetParam(), "0", "3000");
  EXPECT_EQ(v.run.status, 1) << v.run.err;
  // The line feed in front makes 0 the whole number: without it "10 Errors in " would match too.
  EXPECT_NE(v.run.out.find("\n0 Errors in "), std::string::npos) << v.run.out;
  for (const ReportLine &r : v.report)
    ADD_FAILURE() << "line " << r.line << " " << r.name << " broke rule " << r.rule << " <"
                  << r.data << ">";
}

// With every record broken, each line is reported once, with its rule and
// the rule's short message from the kit's catalogue.
TEST_P(GeneratedReturn, EachBrokenRecordBreaksExactlyItsRule) {
  const ProgramCase &c = GetParam();
  std::map<uint32_t, std::string> short_messages;
  for (const RuleListLine &r : read_rule_list(source_path("kit/" + code_of(c.kind) + "rl.csv")))
    short_messages[r.rule] = r.short_message;
  const Validated v = generate_and_validate(c, "100", "1500");
  // The status is 0 when errors were reported and 1 for a clean return, as CleanReturnPasses
  // expects; this is the reverse of the usual shell convention.
  EXPECT_EQ(v.run.status, 0) << v.run.err;
  ASSERT_EQ(v.answers.size(), 1500u);
  // Entries come into being only through push_back, so a line found in this map has at least one
  // report, and a line not found had none.
  std::map<unsigned long, std::vector<ReportLine>> by_line;
  for (const ReportLine &r : v.report)
    by_line[r.line].push_back(r);
  for (const auto &[line, rule] : v.answers) {
    const auto found = by_line.find(line);
    if (found == by_line.end()) {
      // Not fatal, so one run lists every broken record that went unreported. A record with more
      // than one report does end the test, at the ASSERT below.
      ADD_FAILURE() << "line " << line << ": rule " << rule << " was not reported";
      continue;
    }
    ASSERT_EQ(found->second.size(), 1u)
        << "line " << line << " (rule " << rule << ") broke more rules, the second "
        << found->second.back().rule;
    EXPECT_EQ(found->second[0].rule, rule) << "line " << line;
    EXPECT_EQ(found->second[0].message, short_messages[rule]) << "rule " << rule;
  }
}

INSTANTIATE_TEST_SUITE_P(Returns, GeneratedReturn, ::testing::ValuesIn(all_cases()),
                         [](const auto &info) { return case_name(info.param); });

// A refused line writes nothing on standard output, the reason and the
// synopsis on standard error, and ends with status 2.
struct RefusedLine {
  // The arguments follow "gen" on the command line; reason is the beginning of the message after
  // "vora gen: ", and may stop short of its end.
  std::vector<std::string> args;
  const char *reason;
};

void PrintTo(const RefusedLine &c, std::ostream *os) {
  for (const std::string &a : c.args)
    *os << a << " ";
}

class GeneratorRefuses : public ::testing::TestWithParam<RefusedLine> {};

TEST_P(GeneratorRefuses, NamesTheFault) {
  ScratchDir dir;
  RunResult r = generate(GetParam().args, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 tests for a prefix, so the reason must be the first thing on standard
  // error. The usage text must then start on a line of its own.
  EXPECT_EQ(r.err.rfind(std::string("vora gen: ") + GetParam().reason, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\nusage: vora gen contract|person --lines N"), std::string::npos) << r.err;
}

// The large values sit just past a limit: 4294967296 is 2^32 and 18446744073709551616 is 2^64, one
// more than 32 and 64 unsigned bits can hold. Test names come from the index, so a case inserted
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, GeneratorRefuses,
    ::testing::Values(
        RefusedLine{{}, "no record type given"},
        RefusedLine{{"staff", "--lines", "3"}, "unknown record type 'staff'"},
        RefusedLine{{"contract", "person", "--lines", "3"}, "one record type only"},
        RefusedLine{{"contract"}, "--lines is required"},
        RefusedLine{{"contract", "--lines"}, "option '--lines' needs a value"},
        RefusedLine{{"contract", "--lines", "-1"}, "--lines needs a whole number"},
        RefusedLine{{"contract", "--lines", "ten"}, "--lines needs a whole number"},
        RefusedLine{{"contract", "--lines", "+3"}, "--lines needs a whole number"},
        RefusedLine{{"contract", "--lines", "4294967296"}, "--lines needs a whole number"},
        RefusedLine{{"contract", "--lines", "3", "--errors", "101"}, "--errors needs a per cent"},
        RefusedLine{{"contract", "--lines", "3", "--errors", "5%"}, "--errors needs a per cent"},
        RefusedLine{{"contract", "--lines", "3", "--errors", "nan"}, "--errors needs a per cent"},
        RefusedLine{{"contract", "--lines", "3", "--format", "xml"}, "--format needs csv"},
        RefusedLine{{"contract", "--lines", "3", "--country", "5"}, "--country needs 1, 2, 3"},
        RefusedLine{{"contract", "--lines", "3", "--country", "0"}, "--country needs 1, 2, 3"},
        RefusedLine{{"person", "--lines", "3", "--seed", "x"}, "--seed needs a whole number"},
        RefusedLine{{"person", "--lines", "3", "--seed", "18446744073709551616"},
                    "--seed needs a whole number"},
        RefusedLine{{"person", "--lines", "3", "--colour", "red"}, "unknown option '--colour'"},
        RefusedLine{{"person", "--lines=3", "--colour=red"}, "unknown option '--colour'"},
        RefusedLine{{"person", "-x", "--lines", "3"}, "unknown option '-x'"},
        RefusedLine{{"person", "--lines", "3", "--answers", ""}, "--answers needs a file name"},
        RefusedLine{{"contract", "--lines", "3", "--institution", "1005"},
                    "--institution needs one of the kit's institution codes"},
        RefusedLine{{"person", "--lines", "3", "--institution", ""},
                    "--institution needs one of the kit's institution codes"},
        RefusedLine{{"person", "--lines", "3", "--institution", "10010"},
                    "--institution needs one of the kit's institution codes"},
        RefusedLine{{"person", "--staff-from", "c.csv", "--institution", "1002"},
                    "--staff-from takes the institution of the contract return"},
        // After "--" even --help is an operand.
        RefusedLine{{"person", "--l=3", "--e", "1", "--", "--help"},
                    "one record type only, not also '--help'"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// --help wins wherever it stands before "--", even on a line with a fault,
// and unique abbreviations of the long options are taken.
TEST(GeneratorCommandLine, HelpAnywhereAndAbbreviations) {
  ScratchDir dir;
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--help"}, {"contract", "--lines", "ten", "--help"}, {"--he"}}) {
    RunResult r = generate(args, dir.path());
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_EQ(r.out.rfind("usage: vora gen contract|person", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--country K"), std::string::npos) << r.out;
    // Holds for the line with "--lines ten" too: help suppresses the complaint about the bad value
    // altogether.
    EXPECT_EQ(r.err, "");
  }
  // Both ways of giving a value are tried with a shortened name: "--li 3" as two arguments and
  // "--se=9" as one.
  RunResult a = generate({"person", "--li", "3", "--se=9"}, dir.path());
  RunResult b = generate({"person", "--lines", "3", "--seed", "9"}, dir.path());
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
}

// The help puts each --country value next to the switch it matches.
TEST(GeneratorCommandLine, HelpNamesTheCountrySwitches) {
  ScratchDir dir;
  const std::string help = generate({"--help"}, dir.path()).out;
  for (const char *pair :
       {"1 England (-g1)", "2 Scotland (-g2)", "3 Wales (-g3)", "4 Northern Ireland (-g4)"})
    EXPECT_NE(help.find(pair), std::string::npos) << pair;
}

// The institution codes that the help offers for --institution.
std::vector<std::string> offered_institutions() {
  ScratchDir dir;
  const std::string help = generate({"--help"}, dir.path()).out;
  // The two blanks after CODE pick out the option's own help entry, and "; drawn" ends the list of
  // codes. If the entry's wording changes, find returns npos and substr throws, so the test fails
  // instead of seeing no codes.
  std::string text = help.substr(help.find("--institution CODE  "));
  text = text.substr(0, text.find("; drawn"));
  std::vector<std::string> codes;
  // Takes four characters from each digit found and resumes behind them, so a code is not read
  // again from its second digit. In "1111, 2222" the codes are taken at 0 and 6.
  for (size_t at = text.find_first_of("0123456789"); at != std::string::npos;
       at = text.find_first_of("0123456789", at + 4))
    codes.push_back(text.substr(at, 4));
  return codes;
}

// Each code the help offers makes a return of that institution, valid for
// its program: INSTID on every line, the code inside every STAFFID that
// carries one.  The code drawn by the seed, given, changes nothing.
TEST(GeneratorInstitution, EveryOfferedCodeMakesAValidReturnOfIt) {
  const std::vector<std::string> codes = offered_institutions();
  ASSERT_EQ(codes.size(), 11u) << "the help lists the kit's codes";
  for (const char *kind : {"contract", "person"}) {
    ScratchDir dir;
    const std::string code = code_of(kind);
    lay_out_kit(dir, code);
    // Columns of INSTID and STAFFID. They match the width tables above, where INSTID is 4 wide at
    // index 1 and STAFFID 13 wide at index 3 or 2.
    const int instid = 1, staffid = std::string(kind) == "contract" ? 3 : 2; // 0-based
    for (const std::string &inst : codes) {
      RunResult g =
          generate({kind, "--lines", "150", "--seed", "4", "--country", "1", "--institution", inst},
                   dir.path());
      ASSERT_EQ(g.status, 0) << inst << ": " << g.err;
      for (const std::string &line : split_lines(g.out)) {
        const std::vector<std::string> f = split_on(line, ',');
        ASSERT_EQ(f[static_cast<size_t>(instid)], inst) << kind << " " << line;
        // Characters 3 to 6 of STAFFID are the place of the institution code. Values starting with
        // "00" there are accepted as identifiers that carry no code.
        const std::string in_id = f[static_cast<size_t>(staffid)].substr(2, 4);
        EXPECT_TRUE(in_id == inst || in_id.rfind("00", 0) == 0) << kind << " " << line;
      }
      dir.write("return.txt", g.out);
      RunResult run = run_program(code, {"return.txt", "-q", "-x", "-g1"}, dir.path());
      // Status 1 means that the program found no errors; the report file is printed if it did.
      EXPECT_EQ(run.status, 1) << kind << " " << inst << ": " << dir.read(code + ".err");
    }
    const RunResult drawn = generate({kind, "--lines", "40", "--seed", "8"}, dir.path());
    const std::string own = split_on(split_lines(drawn.out).at(0), ',').at(1);
    EXPECT_EQ(
        generate({kind, "--lines", "40", "--seed", "8", "--institution", own}, dir.path()).out,
        drawn.out)
        << kind;
    // Picks a code that is certain to differ from the drawn one, to show that --institution does
    // have an effect.
    const std::string other = own == codes[0] ? codes[1] : codes[0];
    EXPECT_NE(
        generate({kind, "--lines", "40", "--seed", "8", "--institution", other}, dir.path()).out,
        drawn.out)
        << kind;
  }
}

TEST(GeneratorCommandLine, ZeroLinesAndEqualsForm) {
  ScratchDir dir;
  // Zero is a valid count: it gives an empty return and status 0, unlike the negative number that
  // GeneratorRefuses expects to be turned down.
  RunResult none = generate({"person", "--lines", "0"}, dir.path());
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  RunResult a = generate({"person", "--lines=3", "--seed=9"}, dir.path());
  RunResult b = generate({"person", "--lines", "3", "--seed", "9"}, dir.path());
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(split_lines(a.out).size(), 3u);
}

} // namespace
} // namespace vora_test

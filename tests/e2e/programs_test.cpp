// programs_test.cpp - end-to-end runs of the two programs on the kit's
// sample reference files: the same records in the three input formats, the
// warning-level rule, the rules summary of the dump mode, the person
// record's level-98 rules.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// Field widths of the two records, for writing fixed-length lines.
const std::vector<int> kContractWidths = {5, 4, 1, 13, 20, 1, 1, 1, 5, 1, 2, 1, 2, 5, 2, 3,
                                          7, 1, 2, 2,  4,  8, 8, 2, 2, 5, 2, 2, 5, 2, 2, 5};
// One width per field in record order, so field n is entry n-1; the 23 widths add up to 88, the
// line length checked in the last test.
const std::vector<int> kPersonWidths = {5, 4, 13, 8, 1, 4, 2, 1, 1, 1, 8, 2,
                                        4, 2, 4,  4, 2, 1, 8, 2, 1, 3, 7};

// A contract and a person record that break no rule with the kit's lists.
const char kContract[] = "81047,1010,2,4410108773481,C0000000001,2,2,X,100.0,X,XX,2,01,100.0,01,"
                         "F42,XXXXXXX,X,XX,XX,XXXX,19770529,99991231,3C,19,100.0,XX,XX,XXXXX,XX,"
                         "XX,XXXXX";
const char kPerson[] = "81046,1006,2310061879609,19850407,2,2380,17,S,X,1,20031109,10,XXXX,04,"
                       "D200,A200,02,3,99991231,XX,3,XXX,9999999";

// Starts with one empty string so that back() is valid from the first character; an empty line
// thus gives one empty field, and a trailing comma gives an empty last field. Quotes have no
// special meaning.
std::vector<std::string> split(const std::string &line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::string join(const std::vector<std::string> &v, char sep) {
  std::string out;
  for (size_t k = 0; k < v.size(); ++k)
    out += (k ? std::string(1, sep) : "") + v[k];
  return out;
}

// record with the 1-based fields replaced.
std::string with(const char *record, std::vector<std::pair<int, std::string>> changes) {
  // Field numbers must lie between 1 and the record's field count, because the index is not
  // checked: field 4 becomes f[3].
  std::vector<std::string> f = split(record);
  for (auto &c : changes)
    f[c.first - 1] = c.second;
  return join(f, ',');
}

// Turns a comma-separated record into one fixed-length line without separators. widths needs an
// entry for every field of the record.
std::string as_fixed(const std::string &csv_line, const std::vector<int> &widths) {
  std::vector<std::string> f = split(csv_line);
  std::string out;
  for (size_t k = 0; k < f.size(); ++k) {
    std::string v = f[k];
    // Pads with spaces on the right and cuts a value that is too long, so the next field keeps its
    // offset: the 11 characters of C0000000001 get 9 spaces to fill 20.
    v.resize(static_cast<size_t>(widths[k]), ' ');
    out += v;
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so no report or dump carries over from another
// test. Within one test the runs share the directory.
class ProgramRun : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *f : {"81047va.csv", "81046va.csv", "81047rl.csv", "81046rl.csv"})
      dir.copy_from_source(std::string("kit/") + f, f);
    dir.copy_from_source("kit/veldcode.csv", "veldcode.csv");
    dir.copy_from_source("kit/postcode.csv", "postcode.csv");
    for (const char *f : {"81047.bin", "81046.bin"})
      copy_built(std::string("kit/") + f, f);
  }
  // Returns void because ASSERT_EQ needs it; a failed copy ends only this function, and SetUp goes
  // on with its loop.
  void copy_built(const std::string &relative, const std::string &name) {
    const std::string from = std::string(VORA_BUILD_DIR) + "/" + relative;
    ASSERT_EQ(::system(("cp '" + from + "' '" + dir.file(name) + "'").c_str()), 0) << from;
  }
  // Overwrites data.txt on each call and passes it as the first argument, before the options. A
  // report that is needed later must be read before the next run.
  RunResult run(const std::string &program, const std::vector<std::string> &lines,
                std::vector<std::string> args) {
    std::string data;
    for (auto &l : lines)
      data += l + "\n";
    dir.write("data.txt", data);
    args.insert(args.begin(), "data.txt");
    return run_program(program, args, dir.path());
  }
  ScratchDir dir;
};

TEST_F(ProgramRun, BannersNameTheRulesVersions) {
  RunResult c = run_program("81047", {}, dir.path());
  EXPECT_EQ(c.status, 255);
  const std::string head = "VORA Record Validation Program. \nValidation Rules Version 1.7\n"
                           "Date written: 2004-10-04 11:39:40\n";
  // Only the start is compared, so the program may print more after the banner when it gets no
  // arguments.
  EXPECT_EQ(c.err.substr(0, head.size()), head);
  RunResult p = run("81046", {kPerson}, {"-q"});
  EXPECT_EQ(p.err, "VORA Record Validation Program\n81046.\nValidation Rules Version 1.5\n"
                   "Date written: 2004-09-21 16:26:06\n");
  // A record that breaks no rule ends with status 1; in these tests status 0 goes with runs that
  // found errors.
  EXPECT_EQ(p.status, 1);
}

TEST_F(ProgramRun, ContractRecordsGiveTheSameReportInEveryFormat) {
  const std::vector<std::string> lines = {
      kContract,
      with(kContract, {{4, "4410108773482"}, {16, "I93"}}),
      with(kContract, {{9, "050.0"}, {23, "20030101"}}),
      with(kContract, {{26, "050.0"}, {29, "049.6"}, {28, "19"}, {27, "3C"}}),
  };
  RunResult csv = run("81047", lines, {"-q", "-x"});
  // Kept now, because the two runs below write the same file name and are compared with this text.
  const std::string report = dir.read("81047.err");
  std::vector<std::string> tabbed, fixed;
  for (auto &l : lines) {
    tabbed.push_back(join(split(l), '\t'));
    fixed.push_back(as_fixed(l, kContractWidths));
    // Stops before the run if a value or width is off, since one wrong width would shift all later
    // fields.
    ASSERT_EQ(fixed.back().size(), 126u);
  }
  RunResult tab = run("81047", tabbed, {"-q", "-x", "-tt"});
  EXPECT_EQ(dir.read("81047.err"), report);
  RunResult fix = run("81047", fixed, {"-q", "-x", "-tf"});
  EXPECT_EQ(dir.read("81047.err"), report);
  for (const RunResult *r : {&csv, &tab, &fix})
    EXPECT_EQ(r->status, 0);
  for (const char *rule : {"024945", "024972", "024959", "026793"})
    EXPECT_NE(report.find(rule), std::string::npos) << rule << "\n" << report;
  // Four errors in total and four rules looked for above: each is reported once and no other error
  // is counted.
  EXPECT_NE(csv.out.find("4 Errors in 81047.err"), std::string::npos) << csv.out;
}

TEST_F(ProgramRun, WarningRuleIsWrittenAndCountedFromLevelNine) {
  const std::string zero_salary = with(kContract, {{16, "XXX"}, {17, "0000000"}});
  RunResult r = run("81047", {zero_salary}, {"-q"});
  // The status stays 1 with and without -w9, so a warning alone does not count as an error here.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("81047.err").find("024980"), std::string::npos);
  EXPECT_NE(r.out.find("0 Warnings in 81047.err"), std::string::npos);
  r = run("81047", {zero_salary}, {"-q", "-w9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(dir.read("81047.err").find("017 SALREF   024980 0009  <0000000>"), std::string::npos);
  EXPECT_NE(r.out.find("1 Warnings in 81047.err"), std::string::npos);
}

TEST_F(ProgramRun, DumpSummaryListsRulesInCatalogueOrder) {
  const std::string centre_fill = with(kContract, {{27, "1"}, {28, "XX"}});
  const std::string act_fill = with(kContract, {{28, "19"}});
  const std::string zero_salary = with(kContract, {{16, "XXX"}, {17, "0000000"}});
  RunResult r = run("81047", {centre_fill, act_fill, zero_salary, zero_salary, zero_salary},
                    {"-f9", "-odump.txt"});
  EXPECT_EQ(r.status, 0);
  const std::string summary = dir.read("00000009.SUMMARY");
  const size_t centre = summary.find("Field : 028 CCENTRE2\n====================\n");
  const size_t r25005 = summary.find("\nRule 25005 ( Error ) : Count of Records = 1\n");
  const size_t r25006 = summary.find("\nRule 25006 ( Error ) : Count of Records = 1\n");
  // These must be assertions: npos is the largest size_t, so a missing text could still pass the
  // order checks below.
  ASSERT_NE(centre, std::string::npos) << summary;
  ASSERT_NE(r25005, std::string::npos) << summary;
  ASSERT_NE(r25006, std::string::npos) << summary;
  EXPECT_LT(centre, r25005);
  EXPECT_LT(r25005, r25006);
  // The warning rule is listed although -w9 is not given, and its count of 3 comes from the three
  // zero_salary records.
  EXPECT_NE(summary.find("\n\nField : 017 SALREF\n====================\n\nRule 24980 (Warning) : "
                         "Count of Records = 3\n"),
            std::string::npos)
      << summary;
  // Every dump line is the prefix and the 126 characters of the record.
  const std::string dump = dir.read("dump.txt");
  // The first line is 13 characters of prefix, 126 of record and the newline. Fields 1 to 27 take
  // 110 characters, so field 28 sits at offsets 110 and 111, where the dump shows $$ in place of
  // the record's XX.
  EXPECT_EQ(dump.substr(0, 13 + 127),
            "0000009000001" + as_fixed(centre_fill, kContractWidths).substr(0, 110) + "$$" +
                as_fixed(centre_fill, kContractWidths).substr(112) + "\n");
}

TEST_F(ProgramRun, PersonLevelNinetyEightRulesCountAsErrors) {
  // The unchanged second record must add nothing, so the count stays at 1 error.
  RunResult r = run("81046", {with(kPerson, {{20, "ZZ"}}), kPerson}, {"-q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(dir.read("81046.err").find("020 LEDEST   024380 0098  <ZZ>"), std::string::npos);
  EXPECT_NE(r.out.find("1 Errors in 81046.err"), std::string::npos);
  const std::string fixed = as_fixed(kPerson, kPersonWidths);
  ASSERT_EQ(fixed.size(), 88u);
  // The clean record in fixed-length form must also give status 1; misread columns would be likely
  // to break a rule and change it.
  r = run("81046", {fixed}, {"-q", "-tf"});
  EXPECT_EQ(r.status, 1);
}

} // namespace
} // namespace vora_test

// check_test.cpp - `vora check` from real files, as a data officer runs it:
// clean returns and returns with errors of both records and all three
// formats, exports damaged in ways --fix repairs and in ways it cannot, an
// empty file, a run stopped at the error limit; each with its exit status,
// console and files.  Then the runs that follow one another: a change
// shown as "since", an unchanged return not run again, the country
// recorded by vora init and by vora check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check_support.h"

namespace check_test {
namespace {

namespace fs = std::filesystem;
using vora_test::read_text;
using vora_test::run_vora;

std::string clean_contracts() {
  return generated("contract", 300, 0, 1);
}
std::string contracts_with_errors() {
  return generated("contract", 300, 5, 1);
}
std::string semicolons() {
  std::string text = clean_contracts();
  for (char &c : text)
    c = c == ',' ? ';' : c;
  return text + "\n";
}
std::string with_bom() {
  return "\xEF\xBB\xBF" + clean_contracts();
}
// Every STAFFID as a spreadsheet writes a long number.
std::string scientific_keys() {
  std::string out;
  for (const std::string &line : vora_test::split_lines(clean_contracts())) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    fields[3] = "4.61E+12";
    for (size_t k = 0; k < fields.size(); ++k)
      out += (k ? "," : "") + fields[k];
    out += "\n";
  }
  return out;
}
std::string not_a_return() {
  return "Dear colleague,\nplease find the staff return attached.\n";
}
std::string people() {
  return generated("person", 200, 3, 3);
}
std::string tab_contracts() {
  return generated("contract", 200, 2, 1, {"--format", "tab"});
}
std::string fixed_contracts() {
  return generated("contract", 200, 2, 1, {"--format", "fixed"});
}
std::string empty_file() {
  return "";
}

// One export, the check of it and what it must give.
struct CheckCase {
  const char *name;
  std::string (*make)();
  const char *file;              // the export's name
  std::vector<std::string> args; // after the file
  int status;
  std::vector<std::string> has; // in standard output and error together
  std::vector<std::string> has_not;
  const char *program;                 // the working directory's program; "" none made
  char delimiter;                      // of the institution in line 1; 0 fixed columns
  std::vector<std::string> files;      // in the working directory
  std::vector<std::string> absent;     // not in the working directory
  std::string (*repaired)() = nullptr; // what the repaired copy holds, byte for byte
};

void PrintTo(const CheckCase &c, std::ostream *out) {
  *out << c.name;
}

const std::vector<std::string> kRunFiles = {"81047.err", "81047.INF", "report.html",
                                            ".vora/country"};

const CheckCase kCases[] = {
    {"Clean",
     clean_contracts,
     "contracts.csv",
     {"--country", "1"},
     0,
     {"contract record (81047), comma-separated, 300 lines", "Run: 81047 contracts.csv -x -g1",
      "clean: no errors", "Country     England, -g1"},
     {"Warning", "vora inspect finds"},
     "81047",
     ',',
     kRunFiles,
     {}},
    {"WithErrors",
     contracts_with_errors,
     "contracts.csv",
     {"--country", "1"},
     1,
     {"errors found: 15 errors on 15 records of 300", "Rules by records", "Page: vora-check/"},
     {"Warning"},
     "81047",
     ',',
     kRunFiles,
     {}},
    {"NoCountry",
     contracts_with_errors,
     "contracts.csv",
     {},
     1,
     {"Warning: no country switch", "vora check contracts.csv --country K",
      "Run: 81047 contracts.csv -x\n", "Country     none"},
     {"-g1"},
     "81047",
     ',',
     {"81047.err", "report.html"},
     {".vora/country"}},
    {"SemicolonsFixed",
     semicolons,
     "export.csv",
     {"--country", "1", "--fix"},
     0,
     {"[delimiter]", "[empty-lines]", "Repaired copy: vora-check/", "export-fixed.csv",
      "Run: 81047 export-fixed.csv -x -g1", "clean: no errors"},
     {"To repair it"},
     "81047",
     ';',
     {"81047.err", "export.csv", "export-fixed.csv", "export-fixed-changes.csv", "report.html"},
     {},
     clean_contracts},
    {"SemicolonsNotRun",
     semicolons,
     "export.csv",
     {"--country", "1"},
     2,
     {"[delimiter]", "To repair it: vora check export.csv --fix",
      "vora fix export.csv -o export-fixed.csv", "cannot validate the file as it is"},
     {"Run: ", "Page: "},
     "81047",
     ';',
     {},
     {"81047.err", "export-fixed.csv", "report.html"}},
    {"ByteOrderMarkFixed",
     with_bom,
     "bom.csv",
     {"--country", "1", "--fix"},
     0,
     {"[bom]", "Run: 81047 bom-fixed.csv -x -g1", "clean: no errors"},
     {},
     "81047",
     ',',
     {"bom-fixed.csv", "81047.err"},
     {},
     clean_contracts},
    {"ScientificKeysCannotBeRepaired",
     scientific_keys,
     "keys.csv",
     {"--country", "1", "--fix"},
     2,
     {"scientific notation", "re-export the column as text",
      "cannot validate the file as it is: the export needs to be made again"},
     {"Repaired copy", "Run: "},
     "81047",
     ',',
     {},
     {"keys-fixed.csv", "81047.err"}},
    {"NotAReturn",
     not_a_return,
     "letter.txt",
     {"--country", "1"},
     2,
     {"no line has the RECID of a contract (81047) or person (81046) record"},
     {"Working directory", "Run: "},
     "",
     ',',
     {},
     {}},
    {"Person",
     people,
     "people.csv",
     {"--country", "3"},
     1,
     {"person record (81046), comma-separated, 200 lines", "Run: 81046 people.csv -x -g3",
      "errors found:", "Country     Wales, -g3"},
     {"Warning"},
     "81046",
     ',',
     {"81046.err", "81046.INF", "report.html"},
     {}},
    {"TabSeparated",
     tab_contracts,
     "contracts.tsv",
     {"--country", "1"},
     1,
     {"tab-separated, 200 lines", "Run: 81047 contracts.tsv -tt -x -g1", "errors found: 4 errors"},
     {},
     "81047",
     '\t',
     {"81047.err", "report.html"},
     {}},
    {"FixedLength",
     fixed_contracts,
     "contracts.txt",
     {"--country", "1"},
     1,
     {"fixed-length, 200 lines", "Run: 81047 contracts.txt -tf -x -g1", "errors found: 4 errors"},
     {},
     "81047",
     0,
     {"81047.err", "report.html"},
     {}},
    {"Empty",
     empty_file,
     "empty.csv",
     {"--country", "1"},
     2,
     {"empty.csv: the file is empty: there is no record to validate"},
     {"Working directory"},
     "",
     ',',
     {},
     {}},
    {"StoppedAtTheErrorLimit",
     contracts_with_errors,
     "contracts.csv",
     {"--country", "1", "--", "-e2"},
     2,
     {"Run: 81047 contracts.csv -x -g1 -e2", "stopped at the error limit (2 errors)"},
     {},
     "81047",
     ',',
     {"81047.err", "report.html"},
     {}},
};

class CheckFile : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckFile, GivesItsStatusConsoleAndFiles) {
  const CheckCase &c = GetParam();
  ScratchDir top;
  const std::string bytes = c.make();
  top.write(c.file, bytes);
  std::vector<std::string> args = {"check", c.file};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult r = run_vora(args, top.path());
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.status, c.status) << all;
  for (const std::string &text : c.has)
    EXPECT_NE(all.find(text), std::string::npos) << "no '" << text << "' in:\n" << all;
  for (const std::string &text : c.has_not)
    EXPECT_EQ(all.find(text), std::string::npos) << "'" << text << "' in:\n" << all;
  // The export is only read.
  EXPECT_EQ(top.read(c.file), bytes);
  // The first line warns of a missing country, and only then.
  const bool no_country = std::find(c.args.begin(), c.args.end(), "--country") == c.args.end();
  EXPECT_EQ(r.out.rfind("Warning: no country switch", 0) == 0, no_country) << r.out;

  const std::string dir = working_directory(r.out);
  if (*c.program == '\0') {
    EXPECT_EQ(dir, "");
    EXPECT_FALSE(top.exists("vora-check/veldcode.csv"));
    return;
  }
  const std::string institution =
      c.delimiter == 0 ? bytes.substr(5, 4) : first_line_field(bytes, c.delimiter, 1);
  EXPECT_EQ(dir, "vora-check/" + institution + "-" + c.program);
  for (const std::string &name : c.files)
    EXPECT_TRUE(fs::is_regular_file(top.file(dir + "/" + name))) << dir << "/" << name;
  for (const std::string &name : c.absent)
    EXPECT_FALSE(fs::exists(top.file(dir + "/" + name))) << dir << "/" << name;
  // The shared lists stand above the run's directory, as the programs look
  // for them.
  EXPECT_TRUE(top.exists("vora-check/veldcode.csv"));
  if (c.repaired != nullptr) {
    const std::string fixed = fs::path(c.file).stem().string() + "-fixed.csv";
    EXPECT_EQ(top.read(dir + "/" + fixed), c.repaired()) << fixed;
  }
  const std::string inf = top.read(dir + "/" + std::string(c.program) + ".INF");
  const std::string errors = inf_value(inf, "NumberOfErrors");
  if (c.status == 1 && !errors.empty() && errors != "0") {
    EXPECT_NE(all.find("errors found: " + errors + " error"), std::string::npos) << all;
  }
  if (fs::exists(top.file(dir + "/report.html"))) {
    EXPECT_EQ(top.read(dir + "/report.html").rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(all.find("Page: " + dir + "/report.html"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CheckFile, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Lines of output that start with text.
bool has_line_starting(const std::string &out, const std::string &text) {
  for (const std::string &line : vora_test::split_lines(out)) {
    if (line.rfind(text, 0) == 0)
      return true;
  }
  return false;
}

// A second check of an unchanged return reports the last run; a check after
// a change runs again and says what changed since; the country given once
// is recorded for the working directory.
TEST(CheckAgain, UnchangedIsNotRunAgainAndAChangeShowsSince) {
  ScratchDir top;
  const std::string whole = contracts_with_errors();
  top.write("contracts.csv", whole);
  const RunResult first = run_vora({"check", "contracts.csv", "--country", "1"}, top.path());
  ASSERT_EQ(first.status, 1) << first.out << first.err;
  const std::string dir = working_directory(first.out);
  ASSERT_FALSE(dir.empty()) << first.out;
  EXPECT_EQ(top.read(dir + "/.vora/country"), "1\n");
  const std::string report = top.read(dir + "/81047.err");

  const RunResult again = run_vora({"check", "contracts.csv"}, top.path());
  EXPECT_EQ(again.status, 1) << again.out << again.err;
  EXPECT_TRUE(has_line_starting(again.out, "Not run again: contracts.csv has not changed"))
      << again.out;
  EXPECT_FALSE(has_line_starting(again.out, "Run: ")) << again.out;
  EXPECT_FALSE(has_line_starting(again.out, "Warning")) << again.out;
  EXPECT_EQ(top.read(dir + "/81047.err"), report);

  // The first half of the return: the errors of the second half went with
  // their records, which the history counts as removed, not fixed.
  std::string half;
  const std::vector<std::string> lines = vora_test::split_lines(whole);
  for (size_t k = 0; k < lines.size() / 2; ++k)
    half += lines[k] + "\n";
  top.write("contracts.csv", half);
  const RunResult changed = run_vora({"check", "contracts.csv"}, top.path());
  EXPECT_TRUE(has_line_starting(changed.out, "Run: 81047 contracts.csv -x -g1")) << changed.out;
  EXPECT_NE(changed.out.find("  Since       the run of "), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find(" removed with their records, 0 new, "), std::string::npos)
      << changed.out;
  EXPECT_EQ(top.read(dir + "/contracts.csv"), half);

  // Another country is a new command: the return runs again with it.
  const RunResult wales = run_vora({"check", "contracts.csv", "--country", "wales"}, top.path());
  EXPECT_TRUE(has_line_starting(wales.out, "Run: 81047 contracts.csv -x -g3")) << wales.out;
  EXPECT_EQ(top.read(dir + "/.vora/country"), "3\n");
}

// A return that stands in a working directory that vora init laid out is
// validated there, with the country that vora init recorded.
TEST(CheckInPlace, UsesTheWorkingDirectoryAndItsRecordedCountry) {
  ScratchDir top;
  const RunResult init =
      run_vora({"init", "returns", "--record", "person", "--country", "3"}, top.path());
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_NE(init.out.find("returns/person/.vora/country"), std::string::npos) << init.out;
  top.write("returns/person/people.csv", people());
  const RunResult r = run_vora({"check", "returns/person/people.csv"}, top.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(working_directory(r.out), "returns/person");
  EXPECT_NE(r.out.find("(where the return stands)"), std::string::npos) << r.out;
  EXPECT_TRUE(has_line_starting(r.out, "Run: 81046 people.csv -x -g3")) << r.out;
  EXPECT_FALSE(has_line_starting(r.out, "Warning")) << r.out;
  EXPECT_TRUE(top.exists("returns/person/81046.err"));
  EXPECT_TRUE(top.exists("returns/person/report.html"));
  EXPECT_FALSE(top.exists("vora-check"));
}

// A long return that the program reads as it stands runs beside the
// doctor, which reads its head: a fault further on is the run's to find,
// and the report names it.
TEST(CheckLongReturn, AFaultPastTheDoctorsHeadIsTheRunsToReport) {
  ScratchDir top;
  std::string data = generated("contract", 100500, 0, 1);
  size_t at = 0;
  for (int line = 1; line < 100200; ++line)
    at = data.find('\n', at) + 1;
  data[at + 7] = '\xE9'; // in INSTID of line 100,200
  top.write("long.csv", data);
  const RunResult r = run_vora({"check", "long.csv", "--country", "1"}, top.path());
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("long.csv: contract record (81047), comma-separated, 100,500 lines"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("vora inspect finds"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stopped by a data structure error at line 100,200"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("line 100,200, position 8, field 2 INSTID: illegal character 0xE9"),
            std::string::npos)
      << r.out;
}

// Both returns of an institution checked where vora init laid them out:
// the summary ends with their crosscheck, as vora report's does.
TEST(CheckInPlace, TheSecondReturnOfAPairIsCrosschecked) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "r", "--country", "1"}, top.path()).status, 0);
  const std::string contracts = clean_contracts();
  top.write("r/contract/c.csv", contracts);
  const RunResult staff =
      run_vora({"gen", "person", "--staff-from", top.file("r/contract/c.csv"), "--country", "1"},
               top.path());
  ASSERT_EQ(staff.status, 0) << staff.err;
  // One person left out: a contract without its person.
  top.write("r/person/p.csv", staff.out.substr(staff.out.find('\n') + 1));
  const RunResult first = run_vora({"check", "r/contract/c.csv"}, top.path());
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(first.out.find("Crosscheck with"), std::string::npos) << first.out;
  const RunResult second = run_vora({"check", "r/person/p.csv"}, top.path());
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("Crosscheck with r/contract: "), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("contract-without-person"), std::string::npos) << second.out;
}

// Several exports in one command: each its own working directory, and the
// highest status of them.
TEST(CheckSeveral, EachFileItsDirectoryAndTheHighestStatus) {
  ScratchDir top;
  top.write("clean.csv", clean_contracts());
  top.write("people.csv", people());
  top.write("empty.csv", "");
  const RunResult two =
      run_vora({"check", "clean.csv", "people.csv", "--country", "1"}, top.path());
  EXPECT_EQ(two.status, 1) << two.out << two.err;
  EXPECT_NE(two.out.find("Run: 81047 clean.csv -x -g1"), std::string::npos) << two.out;
  EXPECT_NE(two.out.find("Run: 81046 people.csv -x -g1"), std::string::npos) << two.out;
  const RunResult three =
      run_vora({"check", "clean.csv", "empty.csv", "people.csv", "--country", "1"}, top.path());
  EXPECT_EQ(three.status, 2) << three.out << three.err;
  EXPECT_NE(three.out.find("Not run again: people.csv"), std::string::npos) << three.out;
}

// Lines that vora check refuses, and the outputs it writes where asked.
struct RefusedLine {
  std::vector<std::string> args;
  std::string says;
};

void PrintTo(const RefusedLine &l, std::ostream *out) {
  for (const std::string &a : l.args)
    *out << a << " ";
}

class CheckRefuses : public ::testing::TestWithParam<RefusedLine> {};

TEST_P(CheckRefuses, NamesTheFaultAndRunsNothing) {
  ScratchDir top;
  top.write("a.csv", clean_contracts());
  top.write("b.csv", people());
  std::filesystem::create_directory(top.file("sub"));
  top.write("sub/81047rl.csv", clean_contracts());
  std::vector<std::string> args = {"check"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult r = run_vora(args, top.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_FALSE(top.exists("vora-check"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CheckRefuses,
    ::testing::Values(
        RefusedLine{{}, "vora check: no file given"},
        RefusedLine{{"a.csv", "--country", "7"}, "--country needs 1 to 4"},
        RefusedLine{{"a.csv", "b.csv", "--html", "x.html"}, "name the outputs of one"},
        RefusedLine{{"a.csv", "--", "b.csv"}, "only the program's switches"},
        RefusedLine{{"a.csv", "b.csv", "--xlsx", "a.xlsx"}, "name the outputs of one"},
        RefusedLine{{"a.csv", "--xlsx", "a.csv"}, "a.csv: is the file to check"},
        RefusedLine{{"missing.csv"}, "missing.csv"},
        RefusedLine{{"sub/81047rl.csv"}, "its name is that of a file the working"}));

TEST(CheckOutputs, WritesTheNamedPageCsvJsonAndWorkbook) {
  ScratchDir top;
  top.write("c.csv", contracts_with_errors());
  const RunResult r = run_vora({"check", "c.csv", "--country", "1", "--html", "page.html", "--csv",
                                "errors.csv", "--json", "run.json", "--xlsx", "run.xlsx"},
                               top.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Page: page.html"), std::string::npos) << r.out;
  EXPECT_EQ(top.read("page.html").rfind("<!DOCTYPE html>", 0), 0u);
  // One row per reported rule under the header.
  EXPECT_EQ(vora_test::split_lines(top.read("errors.csv")).size(), 1u + 15u);
  const Json doc = parse_json(top.read("run.json"));
  EXPECT_EQ(doc["run"]["errors"].value, 15);
  // A workbook is a zip archive (its cells are read back in the report's
  // workbook tests).
  EXPECT_EQ(top.read("run.xlsx").rfind("PK\x03\x04", 0), 0u);
}

} // namespace
} // namespace check_test

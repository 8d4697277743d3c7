// command_test.cpp - `vora crosscheck` as a user runs it: exit statuses,
// the console, the CSV and JSON files, working directories laid out by
// `vora init` and run by the programs, and bad command lines and inputs;
// and the lines a run stops on, against the programs themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>

#include "cross_support.h"

namespace cross_test {
namespace {

using vora_cross::kContract;
using vora_cross::Kind;
using vora_cross::kPerson;
using vora_test::run_program;
using vora_test::RunResult;

// The scratch directory is the program's working directory, so the arguments can be plain relative
// names such as person.txt, and the messages under test show those same short names.
RunResult vora(const ScratchDir &dir, const std::vector<std::string> &args) {
  return run_program(vora_test::bin_path("vora"), args, dir.path());
}

// The pair with one finding of each kind and a line left out, written as
// person.txt and contract.txt in the comma-separated format.
Pair pair_with_every_finding() {
  Pair p = generated_pair(Form::csv);
  p.contract[10] = p.contract[10].substr(0, 5) + ",9999" + p.contract[10].substr(10);
  p.contract.erase(p.contract.begin() + 8); // person 9 holds no contract
  p.person.erase(p.person.begin() + 6);     // contract 7 has no person
  p.contract.push_back(p.contract[4]);      // contract 5 twice
  p.person.push_back(p.person[2]);          // person 3 twice
  p.contract.push_back("");                 // a line a run stops on
  return p;
}

// Status 0 means that nothing was found. A lone warning or a lone line left out is enough for
// status 1. The three runs share one scratch directory, and each write_pair replaces the files of
// the run before.
TEST(Command, ExitStatusSaysWhetherAnythingWasFound) {
  const ScratchDir dir;
  write_pair(dir, generated_pair(Form::csv), Form::csv);
  RunResult r = vora(dir, {"crosscheck", "person.txt", "contract.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Errors on 0 lines, warnings on 0 lines, 0 lines left out."),
            std::string::npos)
      << r.out;

  Pair warned = generated_pair(Form::csv);
  // Dropping the last contract leaves every other line number alone and gives exactly one finding,
  // for the person who held it.
  warned.contract.pop_back(); // a person without contract: a warning is a finding
  write_pair(dir, warned, Form::csv);
  r = vora(dir, {"crosscheck", "person.txt", "contract.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Errors on 0 lines, warnings on 1 line, 0 lines left out."),
            std::string::npos)
      << r.out;

  Pair stopped = generated_pair(Form::csv);
  stopped.person.push_back(""); // a line left out is found too
  write_pair(dir, stopped, Form::csv);
  r = vora(dir, {"crosscheck", "person.txt", "contract.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("    person line 31: zero-length line\n"), std::string::npos) << r.out;
}

// The console shows the first three findings of a kind and says where
// the rest are.
TEST(Command, ConsoleCutsALongKindShort) {
  const ScratchDir dir;
  Pair p = generated_pair(Form::csv);
  // With no person lines left, each of the 30 contracts is a finding of the same kind, enough to
  // make the console shorten its list.
  p.person.clear();
  write_pair(dir, p, Form::csv);
  const RunResult r = vora(dir, {"crosscheck", "person.txt", "contract.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("contract-without-person       30 lines  "), std::string::npos) << r.out;
  // Three lines shown and 27 counted make the 30. The expected text runs on into the next kind's
  // heading, which pins that nothing else is printed after the count.
  EXPECT_NE(r.out.find("  contract line 3\n    ... and 27 more\nperson-without-contract"),
            std::string::npos)
      << r.out;
  // This pointer belongs to a console list that was cut. ConsoleCsvAndJsonShowTheSameFindings
  // checks that it stays away when every finding fits.
  EXPECT_NE(r.out.find("\n--csv, --json and --html list every finding.\n"), std::string::npos);
  // No person line: the institution is the contracts'.
  EXPECT_NE(r.out.find("Institution:     " + field_of(p.contract[0], kContract, Form::csv, 2) +
                       ", on 30 of 30 lines\n"),
            std::string::npos);
}

// A run without its sibling of the other record has no crosscheck line.
TEST(Command, ReportOfALoneRunSaysNothingOfACrosscheck) {
  const ScratchDir dir;
  // With --record contract, init lays out returns/contract without a person directory beside it,
  // which is the condition this test needs.
  ASSERT_EQ(vora(dir, {"init", "returns", "--record", "contract"}).status, 0);
  dir.write("returns/contract/contracts.csv", joined(generated_pair(Form::csv).contract));
  // The status of the validation run is not looked at; the report that follows reads what the run
  // left in its directory.
  run_program(vora_test::bin_path("81047"), {"contracts.csv", "-q"}, dir.file("returns/contract"));
  const RunResult r = vora(dir, {"report", "returns/contract"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("vora report: 81047 (contract record)\n  Directory   " + dir.path() +
                       "/returns/contract\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Crosscheck"), std::string::npos) << r.out;
}

TEST(Command, ConsoleCsvAndJsonShowTheSameFindings) {
  const ScratchDir dir;
  const Pair p = pair_with_every_finding();
  write_pair(dir, p, Form::csv);
  const RunResult r = vora(
      dir, {"crosscheck", "person.txt", "contract.txt", "--csv", "out.csv", "--json", "out.json"});
  EXPECT_EQ(r.status, 1) << r.err;
  // The keys are read from the generated lines instead of being written out here. field_of counts
  // fields from 1, and STAFFID is field 3 in a person line but field 4 in a contract line.
  const std::string staff3 = field_of(p.person[2], kPerson, Form::csv, 3);
  const std::string inst = field_of(p.person[2], kPerson, Form::csv, 2);
  const std::string staff10 = field_of(p.contract[9], kContract, Form::csv, 4);
  const std::string contract10 = field_of(p.contract[9], kContract, Form::csv, 5);
  // The summary adds up the kinds: two lines for the duplicate person, two for the duplicate
  // contract, one contract without person and one wrong institution make errors on 6 lines. The
  // person without contract is the one warning, and the empty line is counted apart.
  for (const std::string &expected : std::vector<std::string>{
           "duplicate-person               2 lines  ",
           "duplicate-contract             2 lines  ",
           "contract-without-person        1 lines  ",
           "person-without-contract        1 lines  ",
           "leading-zeros                  0 lines  ",
           "institution                    1 lines  ",
           "different-institutions         0 pair   ",
           "lines left out                 1 lines  ",
           "    STAFFID " + staff3 + "  person lines 3, 30  contract line 3\n",
           std::string("    INSTID 9999  contract line 10\n"),
           std::string("    contract line 31: zero-length line\n"),
           std::string("Errors on 6 lines, warnings on 1 line, 1 line left out."),
       })
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  // Every finding is on the console: no pointer to the files.
  EXPECT_EQ(r.out.find("list every finding"), std::string::npos) << r.out;

  const std::vector<std::string> rows = lines_of(dir.read("out.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "kind,severity,STAFFID,CONTID,INSTID,file,line,text");
  const std::set<std::string> set(rows.begin() + 1, rows.end());
  // A set drops repeated rows, so equal sizes prove that no finding was written twice. The header
  // row is left out on both sides of the comparison.
  EXPECT_EQ(set.size(), rows.size() - 1);
  for (const std::string &row : std::vector<std::string>{
           "duplicate-person,error," + staff3 + ",," + inst + ",person,3,",
           "duplicate-person,error," + staff3 + ",," + inst + ",person,30,",
           "institution,error," + staff10 + "," + contract10 + ",9999,contract,10,",
           std::string("structure-error,error,,,,contract,31,zero-length line"),
       })
    EXPECT_EQ(set.count(row), 1u) << row;
  // One row for each line a kind counts, with its count: dup-person 2,
  // dup-contract 2, contract-without-person 1, person-without-contract 1,
  // institution 1; and the line left out.
  std::map<std::string, unsigned long> per_kind;
  // Counting starts after the header, and the kind is the text before the first comma.
  for (size_t k = 1; k < rows.size(); ++k)
    ++per_kind[rows[k].substr(0, rows[k].find(','))];
  // The whole map is compared, so a row of an unexpected kind fails as well as a wrong count. The
  // total is 8 rows: 6 error lines, 1 warning line and 1 line left out.
  EXPECT_EQ(per_kind, (std::map<std::string, unsigned long>{{"duplicate-person", 2},
                                                            {"duplicate-contract", 2},
                                                            {"contract-without-person", 1},
                                                            {"person-without-contract", 1},
                                                            {"institution", 1},
                                                            {"structure-error", 1}}));
  // A contract line's row names its CONTID.
  for (size_t k = 1; k < rows.size(); ++k) {
    // Structure errors are passed over because such a row has its STAFFID, CONTID and INSTID
    // columns empty.
    if (rows[k].find(",contract,") != std::string::npos && !rows[k].starts_with("structure")) {
      EXPECT_EQ(rows[k].find(",,,contract,"), std::string::npos) << rows[k];
    }
  }

  const std::string json = dir.read("out.json");
  // These checks are plain text searches, so they also hold the JSON to this key order and to
  // having no blanks between tokens.
  EXPECT_NE(json.find("\"kind\":\"duplicate-contract\",\"severity\":\"error\",\"count\":2,\"unit\":"
                      "\"lines\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"file\":\"contract\",\"line\":31,\"text\":\"zero-length line\"}"),
            std::string::npos);
  EXPECT_NE(json.find("\"found\":true"), std::string::npos);
}

// The JSON of a real crosscheck against the schema in docs/, with a
// validator that must also refuse a document the schema forbids.
TEST(Command, JsonFollowsItsSchema) {
  const ScratchDir dir;
  write_pair(dir, pair_with_every_finding(), Form::csv);
  // Status 1 is the expected result here, since the pair has findings; a status of 2 would mean
  // that the command itself had failed.
  ASSERT_EQ(vora(dir, {"crosscheck", "person.txt", "contract.txt", "--json", "out.json"}).status,
            1);
  const std::string schema = std::string(VORA_SOURCE_DIR) + "/docs/vora-crosscheck.schema.json";
  const std::string checker = std::string(VORA_SOURCE_DIR) + "/tests/cross/schema_check.py";
  RunResult r = run_program("/usr/bin/python3", {checker, schema, "out.json"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string wrong = dir.read("out.json");
  // The closing quote in the search text keeps it from matching a longer kind name. The assertion
  // after it is needed because replace throws when it is given npos as a position.
  const size_t at = wrong.find("\"kind\":\"institution\"");
  ASSERT_NE(at, std::string::npos);
  // The text searched for is 20 characters long: 6 for the quoted key, 1 for the colon and 13 for
  // the quoted value. The replacement therefore swaps the value whole and leaves valid JSON that
  // only the schema can refuse.
  wrong.replace(at, 20, "\"kind\":\"institutions\"");
  dir.write("wrong.json", wrong);
  r = run_program("/usr/bin/python3", {checker, schema, "wrong.json"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // The checker must name the wrong value, so that a failure for some other reason, such as an
  // unreadable file, does not pass for a refusal.
  EXPECT_NE(r.err.find("institutions"), std::string::npos) << r.err;
}

// Working directories as `vora init` lays them out, validated by the
// programs in other formats: the crosscheck reads each return the run read.
TEST(Command, WorkingDirectoriesGiveTheirRunsReturns) {
  const ScratchDir dir;
  // Without --record, init lays out both directories, person and contract, side by side.
  ASSERT_EQ(vora(dir, {"init", "returns"}).status, 0);
  Pair p = generated_pair(Form::mixed);
  p.person.push_back(p.person[2]);
  dir.write("returns/person/staff.tab", joined(p.person));
  dir.write("returns/contract/contracts.txt", joined(p.contract));
  // The person side is tab-separated and the contract side fixed-length. The crosscheck below gets
  // no format option, so it can only split the files correctly by taking each format from the run
  // in that directory.
  run_program(vora_test::bin_path("81046"), {"staff.tab", "-tt", "-q"}, dir.file("returns/person"));
  run_program(vora_test::bin_path("81047"), {"contracts.txt", "-tf", "-q"},
              dir.file("returns/contract"));
  RunResult r = vora(dir, {"crosscheck", "returns/person", "returns/contract"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("returns/person/staff.tab (tab-separated), 31 lines"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("returns/contract/contracts.txt (fixed-length), 30 lines"),
            std::string::npos);
  EXPECT_NE(r.out.find("person lines 3, 31  contract line 3"), std::string::npos);

  vora_cross::PairCounts counts;
  std::string problem;
  // The same pair is now counted through the library call, without the command line, and must
  // agree with the console output above.
  ASSERT_TRUE(vora_cross::crosscheck_counts_for_directory_pair(
      dir.file("returns/person"), dir.file("returns/contract"), counts, problem))
      << problem;
  // The first slot is the duplicate-person count, 2 lines; the other kinds must stay at zero.
  EXPECT_EQ(counts.counts, (std::array<unsigned long, vora_cross::kKinds>{2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(counts.structure, 0u);
  // The second argument is the record of the directory that is passed in, and the result is the
  // directory of the other record. A trailing slash makes no difference, and a directory named
  // person that is passed as a contract directory has no sibling.
  EXPECT_EQ(vora_cross::sibling_directory(dir.file("returns/contract/"), "contract"),
            dir.file("returns/person"));
  EXPECT_EQ(vora_cross::sibling_directory(dir.file("returns/person"), "person"),
            dir.file("returns/contract"));
  EXPECT_EQ(vora_cross::sibling_directory(dir.file("returns/person"), "contract"), std::nullopt);

  // The report of either run gives the pair's counts.
  r = run_program(vora_test::bin_path("vora"), {"report", "--top", "0"},
                  dir.file("returns/contract"));
  EXPECT_EQ(r.status, 0) << r.err;
  // Run from inside the directory without naming one, report writes the sibling as ../person, so
  // the suggested command works as it stands from there. The next run starts one level higher and
  // names the same pair from that place.
  EXPECT_NE(r.out.find("\nCrosscheck with ../person: duplicate-person on 2 lines.\n"
                       "  vora crosscheck ../person . lists them.\n"),
            std::string::npos)
      << r.out;
  r = vora(dir, {"report", "returns/person", "--top", "0"});
  EXPECT_NE(r.out.find("\nCrosscheck with returns/contract: duplicate-person on 2 lines.\n"),
            std::string::npos)
      << r.out;

  // A format option names how a data file is split, not a directory.
  r = vora(dir, {"crosscheck", "returns/person", "returns/contract", "--contract-format", "fixed"});
  // The files are sound and have just been read, so status 2 can come only from the extra option.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("returns/contract: a working directory's return is read in the format"),
            std::string::npos)
      << r.err;
}

// One row for a parameterised test; the name also becomes the end of the test's name, so it must
// be unique in its table and hold only letters, digits or underscores. The gen table near the end
// of the file uses the same type.
struct BadLine {
  const char *name;
  std::vector<std::string> args;
  const char *message; // a part of standard error
};

// The names empty and fifo are made by the test body before each run, while missing.txt is
// deliberately never created. Each message is only the part that tells one failure from another.
const BadLine kBadLines[] = {
    {"NoReturns", {"crosscheck"}, "two returns are needed: PERSON CONTRACT"},
    {"OneReturn", {"crosscheck", "person.txt"}, "two returns are needed"},
    {"ThreeReturns", {"crosscheck", "person.txt", "contract.txt", "x"}, "not also 'x'"},
    {"UnknownFormat",
     {"crosscheck", "person.txt", "contract.txt", "--person-format", "xml"},
     "--person-format needs csv, tab or fixed, not 'xml'"},
    {"UnknownOption", {"crosscheck", "person.txt", "contract.txt", "--pdf", "x"}, "--pdf"},
    {"MissingFile", {"crosscheck", "missing.txt", "contract.txt"}, "missing.txt"},
    {"DirectoryWithoutRun",
     {"crosscheck", "empty", "contract.txt"},
     "empty: no information file 81046.INF: run 81046 there first"},
    {"Fifo", {"crosscheck", "person.txt", "fifo"}, "fifo: is not a regular file"},
    {"OutputOntoADirectory",
     {"crosscheck", "person.txt", "contract.txt", "--csv", "empty"},
     "empty"},
};

// GoogleTest finds this function through the argument's namespace and shows the row's name;
// without it, a failing parameter would be listed as raw bytes.
void PrintTo(const BadLine &c, std::ostream *out) {
  *out << c.name;
}

class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, EndsWithStatusTwoAndSaysWhy) {
  const BadLine &c = GetParam();
  const ScratchDir dir;
  write_pair(dir, generated_pair(Form::csv), Form::csv);
  // The empty directory serves two rows: as an input it has no run to read from, and as a --csv
  // target it cannot be opened as a file.
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
  // Opening a FIFO for reading waits until something writes to it, so the command has to refuse it
  // by its file type or this row would hang.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  const RunResult r = vora(dir, c.args);
  EXPECT_EQ(r.status, 2);
  // Standard output must stay empty even in the row whose inputs are good and whose --csv target
  // fails, so no report may be printed before that failure is known.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // A result of 0 from rfind with position 0 means that the message starts with the command's
  // name.
  EXPECT_EQ(r.err.rfind("vora crosscheck: ", 0), 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Lines, BadCommandLine, ::testing::ValuesIn(kBadLines),
                         [](const auto &info) { return std::string(info.param.name); });

// The lines that the crosscheck leaves out are the lines that a run of the
// program with -y reports as data structure errors, in each format.
TEST(StructureLines, AreTheLinesTheProgramStopsOn) {
  struct Format {
    const char *gen, *option;
    vora::InputFormat format;
  };
  for (const Format &f : {Format{"csv", "-tc", vora::InputFormat::comma},
                          Format{"tab", "-tt", vora::InputFormat::tab},
                          Format{"fixed", "-tf", vora::InputFormat::fixed}}) {
    const ScratchDir dir;
    ASSERT_EQ(vora(dir, {"init", "returns", "--record", "contract"}).status, 0);
    const std::string run_dir = dir.file("returns/contract");
    // The same seed gives the same records for each format, so the damage below falls on the same
    // lines every time.
    std::vector<std::string> lines = lines_of(
        vora(dir, {"gen", "contract", "--lines", "40", "--seed", "3", "--format", f.gen}).out);
    // Each damaged line has sound lines around it, and index k is line k + 1. The damage means
    // different things in different formats: a tab inside a line splits a field only in the
    // tab-separated form. The test therefore does not say which lines must fail, only that program
    // and crosscheck agree.
    lines[1] = "";
    lines[4] = lines[4].substr(0, 50);
    lines[7] = lines[7] + "\"";
    lines[9] = "\"" + lines[9];
    lines[12] = lines[12].substr(0, 20) + "\x02" + lines[12].substr(20);
    lines[15] = lines[15].substr(0, 8) + "\t" + lines[15].substr(8);
    lines[18] = "81947" + lines[18].substr(5, 20);
    lines[21] = lines[21] + "\x7F\r\r";
    // This line is too long to be read at once and arrives as two pieces, each counted as a line
    // of its own.
    lines[24] = std::string(4200, 'A');
    lines[27] = lines[27].substr(0, 10) + "\",\"" + lines[27].substr(10);
    dir.write("returns/contract/contracts.txt", joined(lines));
    run_program(vora_test::bin_path("81047"), {"contracts.txt", f.option, "-y", "-q"}, run_dir);
    std::set<unsigned long> stopped;
    std::istringstream err(dir.read("returns/contract/81047.err"));
    for (std::string line; std::getline(err, line);) {
      // The number starts 6 characters after the match, the length of " Line ", and stoul skips
      // leading blanks and ends at the first character that is not a digit.
      const size_t at = line.find(" Line ");
      if (at != std::string::npos && line.find("Data Structure Error", at) != std::string::npos)
        stopped.insert(std::stoul(line.substr(at + 6, 8)));
    }
    // Without this check, two empty sets would agree and the comparison below would prove nothing.
    ASSERT_FALSE(stopped.empty()) << f.gen;

    vora_cross::ReturnFile file;
    file.path = run_dir + "/contracts.txt";
    file.format = f.format;
    std::vector<vora_cross::StructureLine> left_out;
    std::set<unsigned long> keyed;
    std::string problem;
    // Each line goes one of two ways: its keys reach the callback, or it is added to left_out. The
    // callback keeps only the line number, since the test is about which lines get through.
    ASSERT_TRUE(vora_cross::for_each_key_line(
        file, vora_cli::kit_record(vora_cli::KitKind::contract),
        [&](unsigned long line, std::string_view, std::string_view, std::string_view) {
          keyed.insert(line);
        },
        &left_out, problem))
        << problem;
    std::set<unsigned long> named;
    for (const vora_cross::StructureLine &s : left_out)
      named.insert(s.line);
    EXPECT_EQ(named, stopped) << f.gen;
    // The 40 generated lines count as 41, and each must be either keyed or left out; a line lost
    // without a word would make the sum too small.
    EXPECT_EQ(named.size() + keyed.size(), 41u) << f.gen; // the long line is two pieces
  }
}

} // namespace
} // namespace cross_test

namespace cross_test {
namespace {

// vora gen person --staff-from: one valid person for each STAFFID of the
// contract return, in the order they first appear, none of whose breaks
// touches STAFFID or INSTID.
TEST(GenStaffFrom, WritesValidPersonsForExactlyTheStaff) {
  const ScratchDir dir;
  ASSERT_EQ(vora(dir, {"init", "returns", "--record", "person"}).status, 0);
  std::vector<std::string> contracts =
      lines_of(vora(dir, {"gen", "contract", "--lines", "300", "--seed", "12"}).out);
  // Line 2 becomes a second contract of the person of line 1.
  contracts[1] = with_field(contracts[1], kContract, Form::csv, 4,
                            field_of(contracts[0], kContract, Form::csv, 4));
  dir.write("c.csv", joined(contracts));
  const RunResult gen = vora(dir, {"gen", "person", "--staff-from", "c.csv", "--errors", "20",
                                   "--seed", "4", "--answers", "answers.txt"});
  ASSERT_EQ(gen.status, 0) << gen.err;
  const std::vector<std::string> persons = lines_of(gen.out);
  ASSERT_EQ(persons.size(), 299u);
  EXPECT_EQ(field_of(persons[0], kPerson, Form::csv, 3),
            field_of(contracts[0], kContract, Form::csv, 4));
  EXPECT_EQ(field_of(persons[1], kPerson, Form::csv, 3),
            field_of(contracts[2], kContract, Form::csv, 4));
  const std::vector<std::string> answers = lines_of(dir.read("answers.txt"));
  // A fifth of 299 records is 59.8, which comes out as 60 broken records.
  EXPECT_EQ(answers.size(), 60u);
  for (const std::string &a : answers) {
    // An answer line holds the record number, a blank and the rule number; the part before the
    // blank is used further down to collect the broken records.
    const int rule = std::stoi(a.substr(a.find(' ') + 1));
    EXPECT_TRUE(rule < 24336 || rule > 24341) << a; // the INSTID and STAFFID rules
  }
  // The program finds exactly the broken records, and the pair is clean.
  dir.write("returns/person/people.csv", gen.out);
  run_program(vora_test::bin_path("81046"), {"people.csv", "-q"}, dir.file("returns/person"));
  std::set<unsigned long> reported;
  std::istringstream err(dir.read("returns/person/81046.err"));
  for (std::string line; std::getline(err, line);) {
    // Only lines that begin with a digit report a record, with its number in the first 8 columns.
    // The cast is needed because isdigit is undefined for negative char values.
    if (line.size() > 8 && std::isdigit(static_cast<unsigned char>(line[0])))
      reported.insert(std::stoul(line.substr(0, 8)));
  }
  std::set<unsigned long> broken;
  for (const std::string &a : answers)
    broken.insert(std::stoul(a.substr(0, a.find(' '))));
  // Equality works both ways: no planted break goes unnoticed, and no record meant to be valid is
  // reported.
  EXPECT_EQ(reported, broken);
  const RunResult check = vora(dir, {"crosscheck", "returns/person", "c.csv"});
  // A directory and a plain file can be mixed in one crosscheck. The 60 broken records cause no
  // finding because their breaks leave STAFFID and INSTID alone.
  EXPECT_EQ(check.status, 0) << check.out;
}

const BadLine kBadGenLines[] = {
    {"ForContracts",
     {"gen", "contract", "--staff-from", "c.csv"},
     "--staff-from makes a person return"},
    {"WithLines", {"gen", "person", "--staff-from", "c.csv", "--lines", "5"}, "leave out --lines"},
    {"FormatAlone",
     {"gen", "person", "--lines", "5", "--staff-format", "tab"},
     "--staff-format goes with --staff-from"},
    {"UnknownFormat",
     {"gen", "person", "--staff-from", "c.csv", "--staff-format", "xls"},
     "--staff-format needs csv, tab or fixed, not 'xls'"},
    {"MissingContracts", {"gen", "person", "--staff-from", "missing.csv"}, "missing.csv"},
};

// A fixture class of its own keeps these rows apart from those of BadCommandLine: each TEST_P body
// runs for every row instantiated for its class.
class BadGenLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadGenLine, EndsWithStatusTwoAndWritesNothing) {
  const BadLine &c = GetParam();
  const ScratchDir dir;
  // A good c.csv is always present, so a row that names it can fail only for the reason it is
  // meant to show.
  dir.write("c.csv", joined(generated_pair(Form::csv).contract));
  const RunResult r = vora(dir, c.args);
  EXPECT_EQ(r.status, 2);
  // gen writes its records to standard output, so an empty output shows that it stopped before the
  // first record.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Lines, BadGenLine, ::testing::ValuesIn(kBadGenLines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace cross_test

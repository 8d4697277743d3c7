// reading_test.cpp - the crosscheck reading each return as the doctor reads
// it: the format and record it finds (and the pairs it refuses), two
// institutions named once, keys that match once padded with the command
// that pads them, a run that stopped, the same findings on every count of
// workers, and memory that stays within its bound whatever the keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "cross_support.h"
#include "doctor.h"

namespace cross_test {
namespace {

using vora_cross::Finding;
using vora_cross::kContract;
using vora_cross::Kind;
using vora_cross::kPerson;
using vora_cross::Result;
using vora_test::run_program;
using vora_test::RunResult;
using Lines = std::vector<unsigned long>;
using Counts = std::array<unsigned long, vora_cross::kKinds>;

constexpr int kInstid = 2;
constexpr int kPersonStaff = 3;
constexpr int kContractStaff = 4;

RunResult vora(const ScratchDir &dir, const std::vector<std::string> &args) {
  return run_program(vora_test::bin_path("vora"), args, dir.path());
}

Counts only(Kind kind, unsigned long n) {
  Counts c{};
  c[static_cast<size_t>(kind)] = n;
  return c;
}

// The rows of a crosscheck's CSV by kind.
std::map<std::string, unsigned long> rows_by_kind(const std::string &csv) {
  std::map<std::string, unsigned long> n;
  const std::vector<std::string> rows = lines_of(csv);
  for (size_t k = 1; k < rows.size(); ++k)
    ++n[rows[k].substr(0, rows[k].find(','))];
  return n;
}

// A pair that the crosscheck refuses, and what it says of each file.
struct Refusal {
  const char *name;
  std::vector<std::string> args;
  std::vector<const char *> said; // parts of standard error
};

const Refusal kRefusals[] = {
    {"Swapped",
     {"crosscheck", "contract.txt", "person.txt"},
     {"the person return contract.txt holds contract records (81047)",
      "the contract return person.txt holds person records (81046)", "the wrong way round"}},
    {"PersonTwice",
     {"crosscheck", "person.txt", "person.txt"},
     {"one file, person.txt, which holds person records (81046)"}},
    {"ContractTwice",
     {"crosscheck", "contract.txt", "./contract.txt"},
     {"one file, contract.txt, which holds contract records (81047)"}},
    {"OneFileByALink",
     {"crosscheck", "person.txt", "link.txt"},
     {"one file, person.txt, which holds person records (81046)"}},
    {"TwoPersonReturns",
     {"crosscheck", "person.txt", "copy.txt"},
     {"the contract return copy.txt holds person records (81046)"}},
    {"Semicolons",
     {"crosscheck", "person.txt", "semicolons.txt"},
     {"semicolons.txt: delimiter: fields separated by ';' or '|', which the programs do not "
      "read (here ';'); repair it first: vora fix semicolons.txt -o semicolons-fixed.txt"}},
    {"Utf16",
     {"crosscheck", "utf16.txt", "contract.txt"},
     {"utf16.txt: encoding: the file is written in UTF-16",
      "(here UTF-16 LE); repair it first: vora fix utf16.txt -o utf16-fixed.txt"}},
    {"BinaryData",
     {"crosscheck", "binary.dat", "contract.txt"},
     {"binary.dat: the doctor finds binary data", "vora inspect binary.dat"}},
};

void PrintTo(const Refusal &c, std::ostream *out) {
  *out << c.name;
}

class RefusedPair : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedPair, SaysWhatTheDoctorFindsEachFileToHold) {
  const Refusal &c = GetParam();
  const ScratchDir dir;
  const Pair &pair = generated_pair(Form::csv);
  write_pair(dir, pair, Form::csv);
  dir.write("copy.txt", joined(pair.person));
  ASSERT_EQ(::symlink("person.txt", dir.file("link.txt").c_str()), 0);
  std::string semicolons = joined(pair.contract);
  std::replace(semicolons.begin(), semicolons.end(), ',', ';');
  dir.write("semicolons.txt", semicolons);
  std::string binary;
  for (int k = 0; k < 4096; ++k)
    binary += static_cast<char>((k * 37) % 256);
  dir.write("binary.dat", binary);
  std::string utf16 = "\xFF\xFE";
  for (const char ch : joined(pair.person))
    utf16 += std::string(1, ch) + '\0';
  dir.write("utf16.txt", utf16);
  const RunResult r = vora(dir, c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  for (const char *part : c.said)
    EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Pairs, RefusedPair, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// Without options each file is read in the format the doctor finds; an
// option still decides.
TEST(DoctorsFormat, IsReadUnlessAnOptionSaysOtherwise) {
  const ScratchDir dir;
  write_pair(dir, generated_pair(Form::mixed), Form::mixed);
  RunResult r = vora(dir, {"crosscheck", "person.txt", "contract.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("person.txt (tab-separated), 30 lines"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("contract.txt (fixed-length), 30 lines"), std::string::npos) << r.out;

  r = vora(dir, {"crosscheck", "person.txt", "contract.txt", "--person-format", "csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("person.txt (comma-separated), 30 lines"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lines left out                30 lines"), std::string::npos) << r.out;
}

// Returns of two institutions: one finding, and each return's own odd
// INSTIDs against its own institution; no finding of unmatched staff.
TEST(TwoInstitutions, GiveOneFindingAndNoFlood) {
  Pair pair = generated_pair(Form::csv);
  const std::string person_inst = field_of(pair.person[0], kPerson, Form::csv, kInstid);
  const std::string contract_inst = person_inst == "1003" ? "1004" : "1003";
  for (std::string &line : pair.contract)
    line = with_field(line, kContract, Form::csv, kInstid, contract_inst);
  pair.person.erase(pair.person.begin() + 4); // a contract without its person, not named
  pair.contract[7] = with_field(pair.contract[7], kContract, Form::csv, kInstid, "1009");
  const ScratchDir dir;
  const Result r = check_pair(write_pair(dir, pair, Form::csv));
  Counts expected = only(Kind::different_institutions, 1);
  expected[static_cast<size_t>(Kind::institution)] = 1;
  EXPECT_EQ(r.counts, expected);
  const std::vector<Finding> found = r.findings();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, Kind::institution);
  EXPECT_EQ(found[0].instid, "1009");
  EXPECT_EQ(found[0].lines[kContract], Lines{8});
  EXPECT_EQ(found[1].kind, Kind::different_institutions);
  EXPECT_EQ(found[1].instid, person_inst);
  EXPECT_EQ(found[1].other_instid, contract_inst);
  EXPECT_EQ(r.institution, person_inst);

  const RunResult run = vora(dir, {"crosscheck", "person.txt", "contract.txt", "--csv", "x.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Institutions:    person return " + person_inst + ", contract return " +
                         contract_inst + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("different-institutions         1 pair "), std::string::npos) << run.out;
  EXPECT_EQ(
      rows_by_kind(dir.read("x.csv")),
      (std::map<std::string, unsigned long>{{"different-institutions", 1}, {"institution", 1}}));
}

// The pair with every STAFFID written with leading zeros.
Pair zero_padded_pair() {
  Pair pair = generated_pair(Form::csv);
  for (int side = 0; side < 2; ++side) {
    const int field = side == kPerson ? kPersonStaff : kContractStaff;
    for (std::string &line : side == kPerson ? pair.person : pair.contract)
      line = with_field(line, side, Form::csv, field,
                        "000000" + field_of(line, side, Form::csv, field).substr(6));
  }
  return pair;
}

// Keys that lost their zeros in one return: named leading-zeros (counted
// on that return's lines) with the doctor's command, which repairs them.
class LostZeros : public ::testing::TestWithParam<int> {};

TEST_P(LostZeros, AreNamedWithTheCommandThatPadsThem) {
  const int side = GetParam();
  const int other = 1 - side;
  Pair pair = zero_padded_pair();
  std::vector<std::string> &lines = side == kPerson ? pair.person : pair.contract;
  const int field = side == kPerson ? kPersonStaff : kContractStaff;
  Lines lost;
  for (size_t k = 1; k < lines.size(); k += 3) {
    std::string staff = field_of(lines[k], side, Form::csv, field);
    staff.erase(0, staff.find_first_not_of('0'));
    lines[k] = with_field(lines[k], side, Form::csv, field, staff);
    lost.push_back(k + 1);
  }
  const ScratchDir dir;
  const WrittenPair files = write_pair(dir, pair, Form::csv);
  const Result r = check_pair(files);
  EXPECT_EQ(r.counts, only(Kind::leading_zeros, lost.size()));
  const std::vector<Finding> found = r.findings();
  ASSERT_EQ(found.size(), lost.size());
  const std::string name = side == kPerson ? "person.txt" : "contract.txt";
  for (size_t k = 0; k < found.size(); ++k) {
    EXPECT_EQ(found[k].kind, Kind::leading_zeros);
    EXPECT_EQ(found[k].counted, side);
    EXPECT_EQ(found[k].lines[side], Lines{lost[k]});
    EXPECT_EQ(found[k].lines[other], Lines{lost[k]}); // the other return's line beside it
    EXPECT_NE(found[k].fix.find("--pad-zeros"), std::string::npos) << found[k].fix;
  }

  const RunResult run = vora(dir, {"crosscheck", "person.txt", "contract.txt", "--csv", "x.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(rows_by_kind(dir.read("x.csv")),
            (std::map<std::string, unsigned long>{{"leading-zeros", lost.size()}}));
  const std::string mark = "    repair: ";
  const size_t at = run.out.find(mark);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string command =
      run.out.substr(at + mark.size(), run.out.find('\n', at) - at - mark.size());
  EXPECT_EQ(command, "vora fix " + name + " -o " +
                         (side == kPerson ? "person-fixed.txt" : "contract-fixed.txt") +
                         " --pad-zeros");
  // The printed command, run as printed, makes the pair clean.
  const RunResult fixed = run_program(
      "/bin/sh", {"-c", "PATH=" + vora_test::bin_path("") + ":$PATH; " + command}, dir.path());
  EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
  const RunResult again =
      vora(dir, side == kPerson
                    ? std::vector<std::string>{"crosscheck", "person-fixed.txt", "contract.txt"}
                    : std::vector<std::string>{"crosscheck", "person.txt", "contract-fixed.txt"});
  EXPECT_EQ(again.status, 0) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Sides, LostZeros, ::testing::Values(kPerson, kContract),
                         [](const auto &info) {
                           return std::string(info.param == kPerson ? "Person" : "Contract");
                         });

// The printed repair is a command the shell runs as printed, whatever the
// file's name.
TEST(LostZeros, RepairRunsAsPrintedForAnyName) {
  Pair pair = zero_padded_pair();
  for (size_t k = 0; k < pair.contract.size(); k += 2) {
    std::string staff = field_of(pair.contract[k], kContract, Form::csv, kContractStaff);
    staff.erase(0, staff.find_first_not_of('0'));
    pair.contract[k] = with_field(pair.contract[k], kContract, Form::csv, kContractStaff, staff);
  }
  const ScratchDir dir;
  dir.write("person.txt", joined(pair.person));
  const std::string name = "it's [2024] contracts.txt";
  dir.write(name, joined(pair.contract));
  const RunResult run = vora(dir, {"crosscheck", "person.txt", name});
  EXPECT_EQ(run.status, 1);
  const std::string mark = "    repair: ";
  const size_t at = run.out.find(mark);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string command =
      run.out.substr(at + mark.size(), run.out.find('\n', at) - at - mark.size());
  const RunResult fixed = run_program(
      "/bin/sh", {"-c", "PATH=" + vora_test::bin_path("") + ":$PATH; " + command}, dir.path());
  EXPECT_EQ(fixed.status, 0) << command << "\n" << fixed.out << fixed.err;
  EXPECT_EQ(vora(dir, {"crosscheck", "person.txt", "it's [2024] contracts-fixed.txt"}).status, 0)
      << command;
}

// A return whose every STAFFID lost its zeros: the doctor names it too, and
// the crosscheck gives the command vora inspect gives.
TEST(LostZeros, EverywhereGiveTheCommandInspectGives) {
  Pair pair = zero_padded_pair();
  for (std::string &line : pair.contract) {
    std::string staff = field_of(line, kContract, Form::csv, kContractStaff);
    staff.erase(0, staff.find_first_not_of('0'));
    line = with_field(line, kContract, Form::csv, kContractStaff, staff);
  }
  const ScratchDir dir;
  const WrittenPair files = write_pair(dir, pair, Form::csv);
  vora_doctor::Inspection inspection;
  vora_doctor::InspectOptions options;
  std::string problem;
  ASSERT_TRUE(vora_doctor::inspect_file(files.contract.path, options, inspection, problem))
      << problem;
  std::string inspect_fix;
  for (const vora_doctor::Finding &f : inspection.findings)
    if (f.kind == "leading-zeros")
      inspect_fix = f.fix;
  ASSERT_NE(inspect_fix, "");
  const Result r = check_pair(files);
  EXPECT_EQ(r.counts, only(Kind::leading_zeros, kPairLines));
  const std::vector<Finding> found = r.findings();
  ASSERT_FALSE(found.empty());
  for (const Finding &f : found)
    EXPECT_EQ(f.fix, inspect_fix);
}

// An empty return is not a clean one: it is named empty, in the console
// and the JSON, and the status says something was found.
TEST(EmptyReturn, IsNamedEmpty) {
  const ScratchDir dir;
  write_pair(dir, generated_pair(Form::csv), Form::csv);
  dir.write("none.txt", "");
  const RunResult r = vora(dir, {"crosscheck", "person.txt", "none.txt", "--json", "x.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Contract return: none.txt (comma-separated), 0 lines, empty: the data "
                       "file holds no records: nothing to submit\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Person return:   person.txt (comma-separated), 30 lines, empty"),
            std::string::npos);
  const std::string json = dir.read("x.json");
  EXPECT_NE(json.find("\"file\":\"none.txt\",\"directory\":\"\",\"format\":\"csv\",\"lines\":0,"
                      "\"keyed\":0,\"page\":\"\",\"outcome\":\"empty\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"outcome\":\"records\""), std::string::npos);
}

// A working directory whose run stopped at a structure error records no
// command line: its report names the data file, and the doctor its format.
TEST(StoppedRun, IsReadFromItsDataFile) {
  const ScratchDir dir;
  ASSERT_EQ(vora(dir, {"init", "returns"}).status, 0);
  Pair pair = generated_pair(Form::mixed);
  pair.contract.insert(pair.contract.begin() + 12, "");
  dir.write("returns/person/staff.tab", joined(pair.person));
  dir.write("returns/contract/contracts.txt", joined(pair.contract));
  run_program(vora_test::bin_path("81046"), {"staff.tab", "-tt", "-q"}, dir.file("returns/person"));
  run_program(vora_test::bin_path("81047"), {"contracts.txt", "-tf", "-q"},
              dir.file("returns/contract"));
  ASSERT_EQ(dir.read("returns/contract/81047.INF").find("CommandLine"), std::string::npos);
  const RunResult r = vora(dir, {"crosscheck", "returns/person", "returns/contract"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("returns/contract/contracts.txt (fixed-length), 31 lines"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    contract line 13: zero-length line\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Errors on 0 lines, warnings on 0 lines, 1 line left out."),
            std::string::npos)
      << r.out;
}

// A large pair with findings spread over many blocks and partitions: the
// same findings, keys and lines on one thread as on many.
TEST(Workers, FindWhatOneThreadFinds) {
  const ScratchDir dir;
  std::vector<std::string> contracts =
      lines_of(vora(dir, {"gen", "contract", "--lines", "40000", "--seed", "17"}).out);
  dir.write("contract.txt", joined(contracts));
  std::vector<std::string> persons =
      lines_of(vora(dir, {"gen", "person", "--staff-from", "contract.txt", "--seed", "3"}).out);
  ASSERT_GT(persons.size(), 30000u);
  contracts.insert(contracts.begin() + 20000, contracts[39000]); // a duplicated contract
  contracts[33333] = "";                                         // a line left out
  contracts[25000] = with_field(contracts[25000], kContract, Form::csv, kInstid, "1009");
  persons.erase(persons.begin() + 15000); // a contract without its person
  persons.push_back(persons[100]);        // a duplicated person
  persons.push_back(with_field(persons[200], kPerson, Form::csv, kPersonStaff,
                               "9999999999999")); // a person without contract
  dir.write("contract.txt", joined(contracts));
  dir.write("person.txt", joined(persons));
  vora_cross::ReturnFile person, contract;
  person.path = dir.file("person.txt");
  contract.path = dir.file("contract.txt");
  std::vector<Result> results;
  for (const int workers : {1, 2, 7}) {
    Result r;
    std::string problem;
    ASSERT_TRUE(vora_cross::crosscheck(person, contract, r, problem, workers)) << problem;
    results.push_back(std::move(r));
  }
  const std::vector<Finding> first = results[0].findings();
  EXPECT_GE(first.size(), 5u);
  for (size_t k = 1; k < results.size(); ++k) {
    EXPECT_EQ(results[k].counts, results[0].counts);
    EXPECT_EQ(results[k].institution, results[0].institution);
    ASSERT_EQ(results[k].structure.size(), 1u);
    EXPECT_EQ(results[k].structure[0].line, 33334u);
    const std::vector<Finding> found = results[k].findings();
    ASSERT_EQ(found.size(), first.size());
    for (size_t f = 0; f < found.size(); ++f) {
      EXPECT_EQ(found[f].kind, first[f].kind) << f;
      EXPECT_EQ(found[f].staff, first[f].staff) << f;
      EXPECT_EQ(found[f].contract, first[f].contract) << f;
      EXPECT_EQ(found[f].instid, first[f].instid) << f;
      EXPECT_EQ(found[f].lines, first[f].lines) << f;
    }
  }
  // The command's outputs, byte for byte, on one thread and on the default.
  std::string outputs[2];
  for (int k = 0; k < 2; ++k) {
    const std::string tag = std::to_string(k);
    const RunResult run =
        run_program("/usr/bin/env",
                    {k == 0 ? "VORA_THREADS=1" : "VORA_THREADS=", vora_test::bin_path("vora"),
                     "crosscheck", "person.txt", "contract.txt", "--csv", "out" + tag + ".csv",
                     "--json", "out" + tag + ".json"},
                    dir.path());
    EXPECT_EQ(run.status, 1) << run.err;
    outputs[k] = run.out + dir.read("out" + tag + ".csv") + dir.read("out" + tag + ".json");
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_GT(outputs[0].size(), 1000u);
  // The keys read back are those of the lines.
  for (const Finding &f : first) {
    if (f.kind == Kind::duplicate_contract) {
      EXPECT_EQ(f.lines[kContract], (Lines{20001, 39002}));
      EXPECT_EQ(f.staff, field_of(contracts[20000], kContract, Form::csv, kContractStaff));
      EXPECT_EQ(f.contract, field_of(contracts[20000], kContract, Form::csv, 5));
    }
    if (f.kind == Kind::institution) {
      EXPECT_EQ(f.lines[kContract], Lines{25001});
    }
  }
}

// Lines longer than a piece, a carriage return and line feed astride a
// piece's end, a line longer than a block and a last line without its line
// end: the blocks cut where the programs' pieces end, whatever their size,
// and the lines are numbered as the programs number them.
TEST(Blocks, CutWhereThePiecesEnd) {
  const Pair &clean = generated_pair(Form::csv);
  std::vector<std::string> lines = clean.contract;
  lines.insert(lines.begin() + 5, std::string(5000, 'A'));
  lines.insert(lines.begin() + 10, std::string(4093, 'B') + "\r");
  lines.insert(lines.begin() + 12, std::string(4094, 'C') + "\r");
  lines.insert(lines.begin() + 15, std::string(4093, 'D') + "\rE");
  lines.insert(lines.begin() + 20, std::string(600000, 'F'));
  lines.insert(lines.begin() + 22, clean.contract[3] + "\r" + clean.contract[3]);
  std::string text = joined(lines) + clean.contract[0]; // a duplicate, no line end
  const ScratchDir dir;
  dir.write("person.txt", joined(clean.person));
  dir.write("contract.txt", text);

  // The lines as the programs' piece reader gives them.
  vora_cross::ReturnFile contract;
  contract.path = dir.file("contract.txt");
  std::vector<vora_cross::StructureLine> left_out;
  unsigned long keyed = 0, last = 0;
  std::string problem;
  ASSERT_TRUE(vora_cross::for_each_key_line(
      contract, vora_cli::kit_record(vora_cli::KitKind::contract),
      [&](unsigned long line, std::string_view, std::string_view, std::string_view) {
        ++keyed;
        last = line;
      },
      &left_out, problem))
      << problem;
  vora_cross::ReturnFile person;
  person.path = dir.file("person.txt");
  Result r;
  ASSERT_TRUE(vora_cross::crosscheck(person, contract, r, problem, 4)) << problem;
  EXPECT_EQ(r.keyed[kContract], keyed);
  EXPECT_EQ(r.lines[kContract], std::max(last, left_out.empty() ? 0 : left_out.back().line));
  ASSERT_EQ(r.structure.size(), left_out.size());
  for (size_t k = 0; k < left_out.size(); ++k) {
    EXPECT_EQ(r.structure[k].line, left_out[k].line) << k;
    EXPECT_EQ(r.structure[k].text, left_out[k].text) << k;
  }
  bool duplicate = false;
  for (const Finding &f : r.findings())
    if (f.kind == Kind::duplicate_contract && f.lines[kContract].back() == last) {
      duplicate = true;
      EXPECT_EQ(f.staff, field_of(clean.contract[0], kContract, Form::csv, kContractStaff));
    }
  EXPECT_TRUE(duplicate);

  // The command's document, byte for byte, for blocks of every size.
  std::string first;
  for (const char *bytes : {"", "4096", "5000", "70001"}) {
    for (const char *threads : {"1", "4"}) {
      const RunResult run =
          run_program("/usr/bin/env",
                      {std::string("VORA_BLOCK_BYTES=") + bytes,
                       std::string("VORA_THREADS=") + threads, vora_test::bin_path("vora"),
                       "crosscheck", "person.txt", "contract.txt", "--json", "out.json"},
                      dir.path());
      EXPECT_EQ(run.status, 1) << run.err;
      const std::string json = dir.read("out.json");
      if (first.empty())
        first = json;
      EXPECT_EQ(json, first) << bytes << " bytes, " << threads << " threads";
    }
  }
}

// The sanitizers' shadow memory and guard zones multiply a program's
// memory, so its bound is held only in an ordinary build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The peak memory of `vora args` run by itself, in bytes; -1 when it could
// not run or failed.  A small process starts it, as the peak of a process
// forked from this one would count this one's memory.
long peak_memory(const ScratchDir &dir, const std::vector<std::string> &args) {
  std::vector<std::string> words = {
      "-c",
      "import resource, subprocess, sys\n"
      "done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
      "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, done.returncode)\n",
      vora_test::bin_path("vora")};
  words.insert(words.end(), args.begin(), args.end());
  const RunResult r = run_program("/usr/bin/python3", words, dir.path());
  long kib = -1;
  int status = -1;
  if (r.status != 0 || std::sscanf(r.out.c_str(), "%ld %d", &kib, &status) != 2 || status > 1)
    return -1;
  return kib * 1024;
}

// Long keys and many INSTIDs: the keys are digests, so memory stays within
// 48 bytes a key and 32 MB.
TEST(Memory, StaysWithinItsBoundForLongAndVariedKeys) {
  if (kSanitized)
    GTEST_SKIP() << "memory is not measured in a sanitizer's build";
  constexpr unsigned long kLines = 100000;
  const ScratchDir dir;
  const std::vector<std::string> contracts = lines_of(
      vora(dir, {"gen", "contract", "--lines", std::to_string(kLines), "--seed", "5"}).out);
  dir.write("contract.txt", joined(contracts));
  const std::vector<std::string> persons =
      lines_of(vora(dir, {"gen", "person", "--staff-from", "contract.txt", "--seed", "6"}).out);
  ASSERT_EQ(contracts.size(), kLines);
  const long budget = static_cast<long>(48 * (contracts.size() + persons.size())) + (32L << 20);
  struct Case {
    const char *name;
    bool long_staff, varied_instid;
  };
  for (const Case &c : {Case{"long STAFFIDs", true, false}, Case{"varied INSTIDs", false, true}}) {
    std::string text;
    for (size_t k = 0; k < contracts.size(); ++k) {
      std::string line = contracts[k];
      if (c.long_staff)
        line = with_field(line, kContract, Form::csv, kContractStaff,
                          field_of(line, kContract, Form::csv, kContractStaff) +
                              std::string(137, '7'));
      if (c.varied_instid)
        line = with_field(line, kContract, Form::csv, kInstid,
                          std::to_string(k) + std::string(140, 'I'));
      text += line + "\n";
    }
    dir.write("c.txt", text);
    text.clear();
    for (const std::string &p : persons)
      text +=
          (c.long_staff
               ? with_field(p, kPerson, Form::csv, kPersonStaff,
                            field_of(p, kPerson, Form::csv, kPersonStaff) + std::string(137, '7'))
               : p) +
          "\n";
    dir.write("p.txt", text);
    const long peak = peak_memory(dir, {"crosscheck", "p.txt", "c.txt", "--csv", "out.csv"});
    ASSERT_GT(peak, 0) << c.name;
    EXPECT_LE(peak, budget) << c.name;
    // The findings are those the variety makes: none for long keys, every
    // contract line but one of another INSTID than its return's.
    const std::map<std::string, unsigned long> rows = rows_by_kind(dir.read("out.csv"));
    if (c.varied_instid) {
      EXPECT_EQ(rows.at("institution"), kLines - 1) << c.name;
    } else {
      EXPECT_TRUE(rows.empty()) << c.name;
    }
  }
}

} // namespace
} // namespace cross_test

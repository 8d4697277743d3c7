// faults_test.cpp - end-to-end tests of how the programs name and write
// their files: names too long for a setting, control files and reports that
// cannot be written, an old information file that cannot be deleted, the
// lock of a working directory, settings files written once per phase (and a
// run killed at each of its renames), carriage-return line ends, the error
// limit and the control file, and the escaping of the identifier message.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

const char kBanner[] = "VORA Record Validation Program\ntestrec.\nValidation Rules Version 0.1\n"
                       "Date written: 2004-01-01 00:00:00\n";
const char kGood[] = "81099,1001,AB12,AA,123\n";  // checksum 9
const char kError[] = "81099,1003,AB12,AA,123\n"; // INSTID not listed: one error
const char kOldInf[] = "[Main]\r\nNumberOfRecords=7\r\n\r\n";
const char kOldCtl[] = "[Contact]\r\nName=A. Clerk\r\nEmail=clerk@example.org\r\n\r\n";
// The information file once start-up has written its three keys.
const char kStartupInf[] = "[Main]\r\nDateWritten=2004-01-01 00:00:00\r\nVersion=2.27\r\n"
                           "RulesVersion=0.1\r\n\r\n";

std::string internal_error(int code) {
  return fmt("testrec- Internal Error: #%d\n", code);
}

std::string dump_internal_error(int code) {
  return fmt("00000000 #############    ### ######## %d      ####   #\n", code);
}

// Waits (up to a minute) until test holds; false if it never does.
template <typename Test> bool wait_until(Test test) {
  for (int k = 0; k < 6000; ++k) {
    if (test())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The run's users for the permission tests: the suite's own, and an ordinary
// user when the suite runs as the superuser (who passes every permission
// test).
std::vector<bool> runners() {
  std::vector<bool> users = {false};
  if (geteuid() == 0)
    users.push_back(true);
  return users;
}

// The test record's reference files.
void lay_out(const ScratchDir &dir) {
  dir.write("81099va.csv", "INSTID,1001,a\nINSTID,1002,b\nCODE,AA,x\nCODE,BB,y\nCODE,ZZ,z\n");
  dir.write("veldcode.csv", "V,1001,Physics\nV,1002,Chemistry\n");
  dir.write("postcode.csv", "P,AB1,Town\n");
}

Outcome run_in(const ScratchDir &dir, std::vector<std::string> args, const ChildSetup &setup = {}) {
  args.insert(args.begin(), "testrec");
  return run_child("testrec", dir.path(), args, setup);
}

class Faults : public ::testing::Test {
protected:
  void SetUp() override { lay_out(dir); }
  Outcome run(std::vector<std::string> args, const ChildSetup &setup = {}) {
    return run_in(dir, std::move(args), setup);
  }
  // Every name in the working directory with its content (a directory as
  // "<dir>"), to show that a run touched nothing.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> m;
    for (const std::string &f : dir.files()) {
      struct stat st;
      lstat(dir.file(f).c_str(), &st);
      m[f] = S_ISREG(st.st_mode) ? dir.read(f) : "<not a file>";
    }
    return m;
  }
  // The value of key in a settings file's text ("" when missing), and how
  // often a line for it stands there.
  static std::string value_of(const std::string &text, const std::string &key, int *count) {
    std::string value;
    *count = 0;
    const std::string head = "\r\n" + key + "=";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
      ++*count;
      const size_t from = at + head.size();
      value = text.substr(from, text.find("\r\n", from) - from);
    }
    return value;
  }
  ScratchDir dir;
};

// ---------------------------------------------------------------------------
// Names longer than the 255 characters that a setting holds are refused
// before any file is touched; cut, they would name another file.

struct LongName {
  const char *name;
  std::vector<std::string> args;
  std::string err;
  int status;
};

class LongNames : public Faults, public ::testing::WithParamInterface<LongName> {};

TEST_P(LongNames, AreRefusedBeforeAnyFileIsTouched) {
  dir.write("data.csv", kError);
  dir.write(std::string(255, 'd'), kGood);  // what a cut data file name names
  dir.write(std::string(255, 'o'), "keep"); // what a cut dump file name names
  dir.write("81099.INF", kOldInf);
  dir.write("00000002.INF", kOldInf);
  const auto before = snapshot();
  const Outcome o = run(GetParam().args);
  EXPECT_EQ(o.status, GetParam().status) << o.err.substr(0, 500);
  EXPECT_EQ(o.err, GetParam().err);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(snapshot() == before) << "a file was touched";
}

INSTANTIATE_TEST_SUITE_P(
    Switches, LongNames,
    ::testing::Values(
        LongName{"DataFile256",
                 {std::string(256, 'd'), "-q"},
                 "Can't open: " + std::string(256, 'd') + "\n" + internal_error(4),
                 255},
        LongName{"DataFile10000",
                 {std::string(10000, 'd'), "-p" + std::string(10000, 'p')},
                 "Can't open: " + std::string(10000, 'd') + "\n" + internal_error(4),
                 255},
        LongName{"DumpFile256",
                 {"data.csv", "-f2", "-o" + std::string(256, 'o')},
                 "Switch -o: the name is longer than 255 characters.\n" + dump_internal_error(3),
                 3},
        LongName{"DumpFile10000BeforeTheDataFile",
                 {"-f2", "-O" + std::string(10000, 'o'), std::string(10000, 'd')},
                 "Switch -O: the name is longer than 255 characters.\n" + dump_internal_error(3),
                 3},
        LongName{"ReferenceDirectory256",
                 {"data.csv", "-q", "-p" + std::string(255, 'p') + "/"},
                 "Switch -p: the name is longer than 255 characters.\n" + internal_error(3),
                 255}),
    [](const auto &info) { return std::string(info.param.name); });

// Names of exactly 255 characters are used whole.
TEST_F(Faults, NamesOf255CharactersAreUsedWhole) {
  dir.write(std::string(255, 'd'), kGood);
  dir.write("81099.bin", catalogue_bytes({}));
  dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n");
  Outcome o = run({std::string(255, 'd'), "-q"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.out.find("Complete. 1 lines from " + std::string(255, 'd')), std::string::npos);
  o = run({std::string(255, 'd'), "-f2", "-o" + std::string(255, 'o')});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(dir.read(std::string(255, 'o')).size(), 20u + 13u + 1u) << "one dump line";
}

// ---------------------------------------------------------------------------
// A control file that cannot be written ends the run with internal error 5,
// the file as it was and no temporary file left.

struct NoControlFile {
  const char *name;
  void (*prepare)(const ScratchDir &dir);
};

class ControlFileCannotBeWritten
    : public Faults,
      public ::testing::WithParamInterface<std::tuple<NoControlFile, bool>> {};

TEST_P(ControlFileCannotBeWritten, IsInternalErrorFive) {
  const auto &[way, unprivileged] = GetParam();
  if (unprivileged && !can_run_unprivileged())
    GTEST_SKIP() << "nobody cannot run the built programs here";
  dir.write("data.csv", kGood);
  way.prepare(dir);
  give_to_runner(dir.path(), unprivileged);
  const auto before = snapshot();
  ChildSetup setup;
  setup.unprivileged = unprivileged;
  const Outcome o = run({"data.csv", "-q", "-c"}, setup);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, std::string(kBanner) + "Can't write: 1001_099.ctl\n" + internal_error(5));
  EXPECT_NE(o.out.find("\nUpdating Control File 1001_099.ctl...\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Note - the following"), std::string::npos) << o.out;
  // The run's own report and information file are new; nothing else changed.
  auto after = snapshot();
  after.erase("81099.INF");
  after.erase("81099.err");
  EXPECT_TRUE(after == before) << "a temporary file or another change was left";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ControlFileCannotBeWritten,
    ::testing::Combine(
        ::testing::Values(NoControlFile{"ReadOnlyFile",
                                        [](const ScratchDir &d) {
                                          d.write("1001_099.ctl", kOldCtl);
                                          ASSERT_EQ(chmod(d.file("1001_099.ctl").c_str(), 0444), 0);
                                        }},
                          NoControlFile{"Directory",
                                        [](const ScratchDir &d) {
                                          ASSERT_EQ(mkdir(d.file("1001_099.ctl").c_str(), 0777), 0);
                                        }}),
        ::testing::ValuesIn(runners())),
    [](const auto &info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "AsOrdinaryUser" : "");
    });

// A control file on a full disk: the same message, the old file kept.
TEST_F(Faults, ControlFileOnAFullDiskIsInternalErrorFive) {
  dir.write("data.csv", kGood);
  const std::string old = "[Contact]\r\nName=" + std::string(3000, 'n') + "\r\n\r\n";
  dir.write("1001_099.ctl", old);
  ChildSetup setup;
  setup.file_size = 2000; // the information file fits, the control file does not
  const Outcome o = run({"data.csv", "-q", "-c"}, setup);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, std::string(kBanner) + "Can't write: 1001_099.ctl\n" + internal_error(5));
  EXPECT_EQ(dir.read("1001_099.ctl"), old);
}

// ---------------------------------------------------------------------------
// A structure error that ends the run checks its report (and in the field
// dump mode its dump files) as the normal end does.

class StructureErrorWithUnwritableOutput : public Faults,
                                           public ::testing::WithParamInterface<const char *> {};

TEST_P(StructureErrorWithUnwritableOutput, IsInternalErrorFive) {
  // A warning on line 1 gives the warnings file something to write; line 2
  // is empty.
  dir.write("data.csv", "81099,1001,AB12,ZZ,123\n\n" + std::string(kGood));
  dir.write("81099.bin", catalogue_bytes({}));
  dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n");
  const std::string file = GetParam();
  ChildSetup full;
  full.full_file = file;
  if (file == "81099.err") {
    const Outcome o = run({"data.csv", "-q"}, full);
    if (o.status == kCannotFillDisk)
      GTEST_SKIP() << "no mount namespace for a full disk";
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, std::string(kBanner) + "Can't write: 81099.err\n" + internal_error(5));
    EXPECT_EQ(dir.read("81099.INF"), kStartupInf) << "no outcome recorded for the broken report";
    return;
  }
  const Outcome o = run({"data.csv", "-f4", "-odump.txt"}, full);
  if (o.status == kCannotFillDisk)
    GTEST_SKIP() << "no mount namespace for a full disk";
  EXPECT_EQ(o.status, 5) << o.err;
  // After line 1's warning: the structure error, the failed write, the
  // internal error.
  const std::string tail = "00000002 #############    ### ######## 0     ####   #\n" +
                           fmt("Can't write: %s\n", file.c_str()) +
                           "00000002 #############    ### ######## 5      ####   #\n";
  ASSERT_GE(o.err.size(), tail.size()) << o.err;
  EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail);
  EXPECT_EQ(o.err.find("#############"), o.err.size() - tail.size() + 9) << o.err;
  EXPECT_NE(dir.read("00000004.INF").find("InternalError=IERR_FOUTPUT\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, StructureErrorWithUnwritableOutput,
                         ::testing::Values("81099.err", "dump.txt", "00000004.SUMMARY",
                                           "00000004.ERRORS", "00000004.WARNINGS"),
                         file_test_name);

// The neighbour that passes: the same structure error with writable files
// ends with status 0, "please see error file" and the message recorded.
TEST_F(Faults, StructureErrorWithWritableReportEndsAsBefore) {
  dir.write("data.csv", std::string(kGood) + "\n" + kGood);
  const Outcome o = run({"data.csv", "-q"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, std::string(kBanner) + "\ndata.csv         Line 00000002: Data Structure "
                                          "Error, please see error file. \n");
  EXPECT_NE(dir.read("81099.err").find("Data Structure Error Zero length line"), std::string::npos);
  EXPECT_NE(dir.read("81099.INF").find("DataStructureError=Zero length line(ln= 00000002)"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// An old information file that exists and cannot be deleted stops the run at
// once: nothing else is opened or written, the old report stays.

struct UndeletableInf {
  const char *name;
  void (*prepare)(const ScratchDir &dir);
};

class OldInformationFile : public Faults,
                           public ::testing::WithParamInterface<std::tuple<UndeletableInf, bool>> {
};

TEST_P(OldInformationFile, ThatCannotBeDeletedStopsTheRun) {
  const auto &[way, unprivileged] = GetParam();
  if (unprivileged && !can_run_unprivileged())
    GTEST_SKIP() << "nobody cannot run the built programs here";
  dir.write("data.csv", kGood);
  dir.write("81099.err", "old report\n");
  way.prepare(dir);
  give_to_runner(dir.path(), unprivileged);
  const bool read_only = std::string(way.name) == "ReadOnlyDirectory";
  if (read_only) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  }
  const auto before = snapshot();
  ChildSetup setup;
  setup.unprivileged = unprivileged;
  const Outcome o = run({"data.csv", "-c"}, setup);
  const auto after = snapshot();
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, std::string(kBanner) + "Can't write: 81099.INF\n" + internal_error(5));
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(after == before) << "a file was touched";
}

std::string
undeletable_name(const ::testing::TestParamInfo<std::tuple<UndeletableInf, bool>> &info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) ? "AsOrdinaryUser" : "");
}

// Only an ordinary user is bound by the mode of a directory: the suite's own
// user, or nobody when the suite runs as the superuser.
INSTANTIATE_TEST_SUITE_P(ReadOnly, OldInformationFile,
                         ::testing::Combine(::testing::Values(UndeletableInf{
                                                "ReadOnlyDirectory",
                                                [](const ScratchDir &d) {
                                                  d.write("81099.INF", kOldInf);
                                                }}),
                                            ::testing::Values(geteuid() == 0)),
                         undeletable_name);

INSTANTIATE_TEST_SUITE_P(NotADirectory, OldInformationFile,
                         ::testing::Combine(::testing::Values(UndeletableInf{
                                                "DirectoryThatIsNotEmpty",
                                                [](const ScratchDir &d) {
                                                  ASSERT_EQ(
                                                      mkdir(d.file("81099.INF").c_str(), 0777), 0);
                                                  d.write("81099.INF/keep", "x");
                                                }}),
                                            ::testing::ValuesIn(runners())),
                         undeletable_name);

TEST_F(Faults, OldDumpModeInformationFileThatCannotBeDeletedStopsTheRun) {
  dir.write("data.csv", kGood);
  dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n");
  ASSERT_EQ(mkdir(dir.file("00000004.INF").c_str(), 0777), 0);
  dir.write("00000004.INF/keep", "x");
  const auto before = snapshot();
  const Outcome o = run({"data.csv", "-f4", "-odump.txt"});
  EXPECT_EQ(o.status, 5);
  EXPECT_EQ(o.err, "Can't write: 00000004.INF\n" + dump_internal_error(5));
  EXPECT_TRUE(snapshot() == before) << "a file was touched";
}

// ---------------------------------------------------------------------------
// One run of a program per working directory.

// A run of program in dir whose data file is a FIFO: it holds its lock and
// waits for its data until release is called.
class HeldRun {
public:
  HeldRun(const ScratchDir &dir, const std::string &program, std::vector<std::string> args)
      : fifo_(dir.file("held.fifo")) {
    if (mkfifo(fifo_.c_str(), 0666) != 0)
      throw std::runtime_error("mkfifo failed");
    args.insert(args.begin(), {program, "held.fifo"});
    outcome_ = std::async(std::launch::async,
                          [=, path = dir.path()] { return run_child(program, path, args); });
    // The FIFO opens for writing once the run has opened it for reading,
    // which it does after taking its lock.
    wait_until([&] {
      fd_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      return fd_ >= 0;
    });
  }
  ~HeldRun() {
    if (fd_ >= 0)
      close(fd_);
    if (outcome_.valid())
      outcome_.wait();
  }
  bool holding() const { return fd_ >= 0; }
  // Feeds the run its data and waits for its end.
  Outcome release(const std::string &data) {
    if (fd_ >= 0) {
      if (write(fd_, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        ADD_FAILURE() << "the held run's data was not written";
      close(fd_);
      fd_ = -1;
    }
    return outcome_.get();
  }

private:
  std::string fifo_;
  std::future<Outcome> outcome_;
  int fd_ = -1;
};

TEST_F(Faults, SecondRunOfTheSameProgramStopsAtOnceAndTouchesNothing) {
  dir.write("b.csv", kError);
  dir.write("81099.bin", catalogue_bytes({}));
  dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n");
  HeldRun held(dir, "testrec", {"-q", "-c"});
  ASSERT_TRUE(held.holding());
  // The held run has written the first keys of its information file and
  // now waits for its first line.
  ASSERT_TRUE(wait_until([&] { return dir.read("81099.INF") == kStartupInf; }));
  const auto before = snapshot();
  const std::string locked =
      "Another run of 81099 holds the working directory " + dir.path() + ".\n";
  struct Second {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const Second seconds[] = {
      {{"b.csv", "-q", "-c"}, kBanner + locked + internal_error(5), 255},
      // -g6 names other output files, but it is the same program.
      {{"b.csv", "-q", "-g6", "-c"}, kBanner + locked + internal_error(5), 255},
      {{"b.csv", "-f3", "-ob.dump"}, locked + dump_internal_error(5), 5},
  };
  for (const Second &s : seconds) {
    const Outcome o = run(s.args);
    EXPECT_EQ(o.status, s.status) << s.args[2];
    EXPECT_EQ(o.err, s.err) << s.args[2];
    EXPECT_TRUE(snapshot() == before) << s.args[2] << ": a file was touched";
  }
  const Outcome first = held.release(kGood);
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(dir.read("81099.INF").find("\r\nNumberOfRecords=1\r\n"), std::string::npos);
  EXPECT_NE(dir.read("1001_099.ctl").find("\r\nChecksum=9\r\n"), std::string::npos);
  // The lock ended with the run.
  EXPECT_EQ(run({"b.csv", "-q"}).status, 0);
}

TEST_F(Faults, RunsOfTheTwoProgramsInOneDirectoryDoNotBlockEachOther) {
  for (const char *f : {"81047va.csv", "81046va.csv", "veldcode.csv", "postcode.csv"})
    dir.copy_from_source(std::string("kit/") + f, f);
  dir.write("empty.csv", "");
  HeldRun held(dir, "81047", {"-q"});
  ASSERT_TRUE(held.holding());
  ASSERT_TRUE(
      wait_until([&] { return dir.read("81047.INF").find("DateWritten") != std::string::npos; }));
  const Outcome person = run_child("81046", dir.path(), {"81046", "empty.csv", "-q"});
  EXPECT_EQ(person.status, 1) << person.err;
  EXPECT_NE(person.out.find("Complete. 0 lines from empty.csv"), std::string::npos);
  const Outcome contract = run_child("81047", dir.path(), {"81047", "empty.csv", "-q"});
  EXPECT_EQ(contract.status, 255);
  EXPECT_NE(contract.err.find("Another run of 81047 holds the working directory"),
            std::string::npos)
      << contract.err;
  EXPECT_EQ(held.release("").status, 1);
}

// Pairs of runs started together on two returns that name the same control
// file: each run either completes or is refused, and every file that the
// runs leave is the whole work of one of them.
TEST_F(Faults, PairedRunsNeverMixTheirFiles) {
  const std::string a = std::string(kGood) + kGood;          // 2 lines, checksum 0, status 1
  const std::string b = std::string(kGood) + kError + kGood; // 3 lines, checksum 11, status 0
  dir.write("a.csv", a);
  dir.write("b.csv", b);
  // Each return's report, from a run of its own.
  std::map<std::string, std::string> report;
  for (const char *name : {"a.csv", "b.csv"}) {
    ASSERT_LT(run({name, "-q", "-c"}).status, 2);
    report[name] = dir.read("81099.err");
  }
  ASSERT_NE(report["a.csv"], report["b.csv"]);
  int refused = 0;
  for (int pair = 0; pair < 20; ++pair) {
    auto first = std::async(std::launch::async, [&] { return run({"a.csv", "-q", "-c"}); });
    auto second = std::async(std::launch::async, [&] { return run({"b.csv", "-q", "-c"}); });
    const Outcome outcomes[] = {first.get(), second.get()};
    for (const Outcome &o : outcomes) {
      ASSERT_TRUE(o.status == 0 || o.status == 1 || o.status == 255) << o.err;
      if (o.status == 255) {
        ++refused;
        EXPECT_NE(o.err.find("Another run of 81099 holds the working directory"), std::string::npos)
            << o.err;
      }
    }
    ASSERT_TRUE(outcomes[0].status != 255 || outcomes[1].status != 255) << "both runs refused";
    const std::string inf = dir.read("81099.INF");
    const std::string ctl = dir.read("1001_099.ctl");
    int n = 0;
    const std::string data = value_of(inf, "Arg001", &n);
    ASSERT_EQ(n, 1) << inf;
    const bool is_a = data == "a.csv";
    const std::string records = is_a ? "2" : "3";
    const std::string checksum = is_a ? "0" : "11";
    EXPECT_EQ(value_of(inf, "NumberOfRecords", &n), records) << inf;
    EXPECT_EQ(n, 1);
    EXPECT_EQ(value_of(inf, "Checksum", &n), checksum) << inf;
    EXPECT_EQ(dir.read("81099.err"), report[data]) << "pair " << pair;
    // The control file: the last run to finish wrote it; both of its
    // figures come from that run.
    const std::string ctl_records = value_of(ctl, "NumberOfRecords", &n);
    EXPECT_EQ(n, 1) << ctl;
    EXPECT_EQ(value_of(ctl, "Checksum", &n), ctl_records == "2" ? "0" : "11") << ctl;
    EXPECT_EQ(n, 1) << ctl;
    for (const char *key : {"VORAID", "RecordType", "Format", "AutoControl", "Transaction", "Name",
                            "Email", "Telephone", "Fax"}) {
      value_of(ctl, key, &n);
      EXPECT_EQ(n, 1) << key << " in\n" << ctl;
    }
  }
  RecordProperty("refused_of_40", refused);
}

// ---------------------------------------------------------------------------
// Each settings file reaches the disk in one atomic rewrite per write phase.

// A run killed as it begins each of its renames in turn leaves every file as
// it was before the phase or as it is after it; the next run removes the
// temporary file that the killed one left.
TEST_F(Faults, RunKilledAtEachRenameLeavesEveryFileOldOrNew) {
  dir.write("data.csv", std::string(kGood) + kError);
  // What a whole run leaves, from a run in a directory of its own.
  std::string new_ctl;
  std::string new_inf;
  {
    ScratchDir reference;
    lay_out(reference);
    reference.write("data.csv", std::string(kGood) + kError);
    reference.write("1001_099.ctl", kOldCtl);
    const Outcome o = run_in(reference, {"data.csv", "-q", "-c"});
    ASSERT_EQ(o.status, 0) << o.err;
    new_ctl = reference.read("1001_099.ctl");
    new_inf = strip_timing(reference.read("81099.INF"));
  }
  ChildSetup setup;
  setup.traced = true;
  int renames = 0;
  for (int k = 1; k <= 200; ++k) {
    dir.write("1001_099.ctl", kOldCtl);
    std::remove(dir.file("81099.INF").c_str());
    setup.kill_at_rename = k;
    const Outcome o = run({"data.csv", "-q", "-c"}, setup);
    if (o.status == kCannotTrace)
      GTEST_SKIP() << "this machine does not let a test trace a program";
    if (!o.killed) {
      EXPECT_EQ(o.status, 0);
      renames = o.renames;
      break;
    }
    const std::string ctl = dir.read("1001_099.ctl");
    EXPECT_TRUE(ctl == kOldCtl || ctl == new_ctl) << "rename " << k << ": torn control file\n"
                                                  << ctl;
    const std::string inf = dir.exists("81099.INF") ? dir.read("81099.INF") : "<none>";
    EXPECT_TRUE(inf == "<none>" || inf == kStartupInf || strip_timing(inf) == new_inf)
        << "rename " << k << ": torn information file\n"
        << inf;
    EXPECT_TRUE(dir.exists("81099.tmp")) << "rename " << k;
    // The next run of the program removes what the killed one left.
    const Outcome next = run({"data.csv", "-q", "-c"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(dir.exists("81099.tmp")) << "rename " << k;
  }
  // Start-up, completion, control file.
  EXPECT_EQ(renames, 3);
}

// The temporary file of a killed run is removed by the next run even when
// that run writes nothing (here it stops at a catalogue it cannot open).
TEST_F(Faults, NextRunRemovesATemporaryFileLeftBehind) {
  dir.write("data.csv", kGood);
  dir.write("81099.tmp", "[Main]\r\nNumberOf");
  const Outcome o = run({"data.csv", "-q", "-x"});
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, std::string(kBanner) + "Can't open: 81099.bin\n" + internal_error(4));
  EXPECT_FALSE(dir.exists("81099.tmp"));
}

// Structure errors that -y lets through change the information file in
// memory: a run with a thousand of them renames twice, and the file keeps the
// last message.
TEST_F(Faults, StructureErrorsLetThroughWriteTheInformationFileOnce) {
  std::string data;
  for (int k = 0; k < 1000; ++k)
    data += k % 2 == 0 ? "\n" : kGood;
  dir.write("data.csv", data);
  ChildSetup setup;
  setup.traced = true;
  const Outcome o = run({"data.csv", "-q", "-y"}, setup);
  if (o.status == kCannotTrace)
    GTEST_SKIP() << "this machine does not let a test trace a program";
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.renames, 2);
  const std::string inf = dir.read("81099.INF");
  int n = 0;
  EXPECT_EQ(value_of(inf, "DataStructureError", &n),
            "Zero length line(ln= 00000999) in Data File.");
  EXPECT_EQ(n, 1);
  EXPECT_EQ(value_of(inf, "NumberOfRecords", &n), "1000");
}

// ---------------------------------------------------------------------------
// A control file whose lines end with a carriage return alone keeps the
// user's keys, as one with line feeds or CR LF pairs does.
TEST_F(Faults, ControlFileWithAnyLineEndsKeepsEveryKey) {
  dir.write("data.csv", kGood);
  const std::string lines[] = {
      "[Contact]", "Name=A. Clerk", "Email=clerk@example.org", "Telephone=1", "Fax=2",
      "",          "[Local]",       "Reviewer=B. Checker"};
  for (const char *end : {"\r", "\n", "\r\n"}) {
    std::string ctl;
    for (const std::string &l : lines)
      ctl += l + end;
    dir.write("1001_099.ctl", ctl);
    const Outcome o = run({"data.csv", "-q", "-c"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.out.find("Note - the following"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("    Name="), std::string::npos) << o.out;
    EXPECT_EQ(dir.read("1001_099.ctl"),
              crlf("[Institution]\nVORAID=1001\n\n[Local]\nReviewer=B. Checker\n\n"
                   "[Contact]\nFax=2\nTelephone=1\nEmail=clerk@example.org\nName=A. Clerk\n\n"
                   "[Data]\nFormat=csv\nRecordType=81099\n\n"
                   "[Control]\nTransaction=Create\nChecksum=9\nNumberOfRecords=1\n"
                   "AutoControl=True\n\n"))
        << "line ends "
        << (end[0] == '\n'   ? "LF"
            : end[1] != '\0' ? "CR LF"
                             : "CR");
  }
}

// ---------------------------------------------------------------------------
// A run that the error limit stopped before the end of its data does not
// update the control file; one that read the whole file does, even when its
// last line reached the limit.
TEST_F(Faults, ErrorLimitBeforeTheEndLeavesTheControlFile) {
  struct Case {
    const char *data_name;
    std::string data;
    bool updated;
  };
  const Case cases[] = {
      {"ThreeErrorLines", std::string(kError) + kError + kError, false},
      {"TwoErrorLines", std::string(kError) + kError, true},
  };
  for (const Case &c : cases) {
    dir.write("data.csv", c.data);
    dir.write("1001_099.ctl", kOldCtl);
    std::remove(dir.file("1003_099.ctl").c_str());
    const Outcome o = run({"data.csv", "-q", "-e2", "-c"});
    EXPECT_EQ(o.status, 0) << c.data_name;
    EXPECT_NE(dir.read("81099.INF").find("\r\nNumberOfRecords=2\r\n"), std::string::npos)
        << c.data_name;
    const std::string note = "\nControl file not updated: the run stopped at the error limit "
                             "before the end of the data file.\n";
    if (c.updated) {
      EXPECT_EQ(o.out.find(note), std::string::npos) << c.data_name;
      EXPECT_TRUE(dir.exists("1003_099.ctl")) << c.data_name;
      continue;
    }
    EXPECT_EQ(o.out.substr(o.out.size() - note.size()), note) << c.data_name;
    EXPECT_EQ(o.out.find("Updating Control File"), std::string::npos) << c.data_name;
    EXPECT_FALSE(dir.exists("1003_099.ctl")) << c.data_name;
    EXPECT_EQ(dir.read("1001_099.ctl"), kOldCtl) << c.data_name;
  }
}

// ---------------------------------------------------------------------------
// The message about an unsafe institution identifier shows the bytes outside
// printable ASCII as \xNN.
TEST_F(Faults, UnsafeIdentifierMessageEscapesControlBytes) {
  struct Case {
    std::string id;
    std::string shown;
  };
  const Case cases[] = {
      {"1\x1b[3", "1\\x1B[3"},
      {"\x7f\xe9/\x01", "\\x7F\\xE9/\\x01"},
      {"1-/2", "1-/2"}, // printable characters stand as they are
  };
  for (const Case &c : cases) {
    dir.write("data.csv", "81099," + c.id + ",AB12,AA,123\n");
    const Outcome o = run({"data.csv", "-q", "-y", "-c"});
    const std::string message = "Control file not updated: the institution identifier \"" +
                                c.shown + "\" holds characters other than letters and digits.\n";
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    for (char ch : o.err)
      EXPECT_TRUE(ch == '\n' || (ch >= 32 && ch < 127)) << "byte " << int(ch) << " in " << o.err;
  }
}

} // namespace
} // namespace vora_test

// hardening_test.cpp - end-to-end fault tests on the small test record:
// resource bounds (an endless line, a million codes, a catalogue that
// announces four billion entries, a settings file of 100,000 lines, names of
// 10,000 characters), output that cannot be written (a full disk, a report
// that cannot be created) and input that cannot be read.  Nothing may crash,
// hang, write outside the working directory, or end as a clean run when its
// report or information file is incomplete.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// The address sanitizer reserves terabytes of address space, so a limit on
// the address space cannot be set for programs built with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const char kBanner[] = "VORA Record Validation Program\ntestrec.\nValidation Rules Version 0.1\n"
                       "Date written: 2004-01-01 00:00:00\n";
const char kGood[] = "81099,1001,AB12,AA,123\n";

// Writes size bytes of repeated text to path without any line end.
void write_repeated(const std::string &path, const std::string &text, size_t size) {
  std::ofstream f(path, std::ios::binary);
  std::string chunk;
  while (chunk.size() < (1u << 20))
    chunk += text;
  for (size_t left = size; left > 0;) {
    const size_t n = left < chunk.size() ? left : chunk.size();
    f.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

class Hardening : public ::testing::Test {
protected:
  void SetUp() override {
    dir.write("81099va.csv", "INSTID,1001,a\nINSTID,1002,b\nCODE,AA,x\nCODE,BB,y\nCODE,ZZ,z\n");
    dir.write("veldcode.csv", "V,1001,Physics\nV,1002,Chemistry\n");
    dir.write("postcode.csv", "P,AB1,Town\n");
  }
  Outcome run(std::vector<std::string> args, const ChildSetup &setup = {}) {
    args.insert(args.begin(), "testrec");
    return run_child("testrec", dir.path(), args, setup);
  }
  // The names in the working directory that the run did not find there,
  // and those it removed.
  std::string changes(const std::vector<std::string> &before) const {
    std::string d;
    const std::vector<std::string> after = dir.files();
    for (const std::string &f : after)
      if (std::find(before.begin(), before.end(), f) == before.end())
        d += "+" + f + " ";
    for (const std::string &f : before)
      if (std::find(after.begin(), after.end(), f) == after.end())
        d += "-" + f + " ";
    return d;
  }
  ScratchDir dir;
};

// One line of 50 MB without a line end is read in pieces of 4,094 characters,
// each handled as a line, with no more memory than a run of one piece.
TEST_F(Hardening, LineOfFiftyMegabytesIsReadInPiecesInFlatMemory) {
  const std::string unit = "81099,1001,AB12,AA,123,";
  write_repeated(dir.file("small.csv"), unit, 4000);
  const size_t size = size_t{50} << 20;
  write_repeated(dir.file("big.csv"), unit, size);
  const Outcome small = run({"small.csv", "-q", "-e0"});
  const Outcome big = run({"big.csv", "-q", "-e0"});
  ASSERT_EQ(small.status, 0) << small.err;
  ASSERT_EQ(big.status, 0) << big.err;
  const unsigned long pieces = (size + 4093) / 4094;
  EXPECT_NE(big.out.find(fmt("Complete. %lu lines from big.csv were processed", pieces)),
            std::string::npos)
      << big.out.substr(0, 2000);
  EXPECT_LT(big.peak_kb, small.peak_kb + 8 * 1024)
      << "peak memory " << big.peak_kb << " kB for 50 MB, " << small.peak_kb << " kB for 4 kB";
}

// A valid-entries file of a million codes loads, the last code is found, and
// memory grows with the number of codes and no faster.
TEST_F(Hardening, MillionValidEntriesLoadInProportionalMemory) {
  auto entries = [&](int n) {
    std::ofstream f(dir.file("81099va.csv"), std::ios::binary);
    f << "INSTID,1001,a\n";
    char line[32];
    for (int k = 0; k < n; ++k) {
      std::snprintf(line, sizeof line, "CODE,C%07d,d\n", k);
      f << line;
    }
  };
  dir.write("data.csv", "81099,1001,AB12,C0999999,123\n81099,1001,AB12,C1000000,123\n");
  entries(100000);
  const Outcome tenth = run({"data.csv", "-q"});
  entries(1000000);
  const Outcome full = run({"data.csv", "-q"});
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_NE(full.out.find("Finished Reading 1000001 Valid Entries.\n"), std::string::npos)
      << full.out;
  const std::string report = dir.read("81099.err");
  EXPECT_EQ(count_of(report, " CODE "), 1u) << report;
  EXPECT_NE(report.find("00000002 AB12             004 CODE     010004 0099  <C1000000>"),
            std::string::npos)
      << report;
  // Each code takes its text, a pointer and its place in the lookup index:
  // some 40 bytes, more under the sanitizers; far less than 200.
  const long per_code = (full.peak_kb - tenth.peak_kb) * 1024 / 900000;
  EXPECT_LT(per_code, 200) << full.peak_kb << " kB for a million codes, " << tenth.peak_kb
                           << " kB for 100,000";
  EXPECT_LT(full.seconds, 60.0);
}

// A catalogue of 12 bytes that announces 4,000,000,000 entries is refused
// as unreadable before anything is allocated for the announced count.
TEST_F(Hardening, CatalogueAnnouncingFourBillionEntriesTakesNoMemory) {
  std::string bin;
  for (uint32_t v : {4000000000u, 10002u, 10004u})
    for (int b = 3; b >= 0; --b)
      bin += static_cast<char>(v >> (8 * b));
  ASSERT_EQ(bin.size(), 12u);
  dir.write("81099.bin", bin);
  dir.write("data.csv", "81099,1003,AB12,AA,123\n");
  ChildSetup limits;
  if (!kAddressSanitizer)
    limits.address_space = rlim_t{1} << 30; // the index alone would need 32 GB
  const Outcome o = run({"data.csv", "-q", "-x"}, limits);
  EXPECT_EQ(o.status, 255) << o.err;
  EXPECT_EQ(o.err, std::string(kBanner) + "Can't open: 81099.bin\ntestrec- Internal Error: #4\n");
  EXPECT_EQ(o.out.find("Loading"), std::string::npos) << o.out;
  EXPECT_LT(o.peak_kb, 64 * 1024);
  EXPECT_LT(o.seconds, 30.0);
}

// A control file of 100,000 lines is read and rewritten whole by the control
// file update, every key kept.
TEST_F(Hardening, ControlFileOfHundredThousandLinesIsUpdatedWhole) {
  std::string ctl = "[Contact]\r\nName=A. Clerk\r\nEmail=clerk@example.org\r\nTelephone=1\r\n"
                    "[Notes]\r\n";
  char line[40];
  for (int k = 0; k < 99995; ++k) {
    std::snprintf(line, sizeof line, "Note%06d=kept %d\r\n", k, k);
    ctl += line;
  }
  dir.write("1001_099.ctl", ctl);
  dir.write("data.csv", kGood);
  const Outcome o = run({"data.csv", "-q", "-c"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.out.find("Updating Control File 1001_099.ctl..."), std::string::npos) << o.out;
  const std::string after = dir.read("1001_099.ctl");
  EXPECT_EQ(count_of(after, "\r\nNote"), 99995u);
  EXPECT_NE(after.find("\r\nNote099994=kept 99994\r\n"), std::string::npos);
  EXPECT_NE(after.find("\r\nName=A. Clerk\r\n"), std::string::npos);
  EXPECT_NE(after.find("\r\nChecksum=9\r\n"), std::string::npos);
  EXPECT_EQ(o.out.find("Contact Name"), std::string::npos) << o.out;
  EXPECT_LT(o.seconds, 60.0);
}

// The ways in which the error report cannot be created.  The run ends with
// internal error 5 before it writes anything; only the old information file
// is gone.
struct NoReport {
  const char *name;
  void (*prepare)(const ScratchDir &dir);
  const char *message; // "Can't open" for what cannot be opened, "Can't write" for a link
};

class ReportCannotBeCreated : public Hardening, public ::testing::WithParamInterface<NoReport> {};

TEST_P(ReportCannotBeCreated, EndsWithInternalErrorFiveAndWritesNothing) {
  dir.write("data.csv", kGood);
  dir.write("81099.bin", catalogue_bytes({{10002, "Institution not listed"}}));
  dir.write("81099.INF", "[Main]\r\nNumberOfRecords=7\r\n");
  GetParam().prepare(dir);
  std::vector<std::string> before = dir.files();
  const Outcome o = run({"data.csv", "-c", "-x"});
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, std::string(kBanner) + GetParam().message +
                       ": 81099.err\ntestrec- Internal Error: #5\n");
  EXPECT_EQ(o.out, "Processing data file data.csv.\n");
  EXPECT_EQ(changes(before), "-81099.INF ");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ReportCannotBeCreated,
    ::testing::Values(NoReport{"DirectoryOfTheReportsName",
                               [](const ScratchDir &d) {
                                 ASSERT_EQ(mkdir(d.file("81099.err").c_str(), 0755), 0);
                               },
                               "Can't open"},
                      NoReport{"LinkIntoAMissingDirectory",
                               [](const ScratchDir &d) {
                                 ASSERT_EQ(
                                     symlink("missing/81099.err", d.file("81099.err").c_str()), 0);
                               },
                               "Can't write"}),
    [](const auto &info) { return std::string(info.param.name); });

// In a working directory that cannot be written at all, nothing is created.
// The superuser may write into a read-only directory, so the run is made as
// an ordinary user (nobody, when the suite runs as the superuser).
TEST_F(Hardening, ReadOnlyWorkingDirectoryEndsWithInternalErrorFive) {
  if (!can_run_unprivileged())
    GTEST_SKIP() << "no ordinary user who may run the built programs";
  dir.write("data.csv", kGood);
  give_to_runner(dir.path(), true);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const std::vector<std::string> before = dir.files();
  ChildSetup setup;
  setup.unprivileged = true;
  const Outcome o = run({"data.csv", "-c"}, setup);
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, std::string(kBanner) + "Can't open: 81099.err\ntestrec- Internal Error: #5\n");
  EXPECT_EQ(changes(before), "");
}

// A report on a full disk: the run does not end as a clean run.
TEST_F(Hardening, ReportOnAFullDiskIsInternalErrorFive) {
  dir.write("data.csv", std::string(kGood) + "81099,1003,AB12,QQ,12\n");
  ChildSetup full;
  full.full_file = "81099.err";
  const Outcome o = run({"data.csv", "-q"}, full);
  if (o.status == kCannotFillDisk)
    GTEST_SKIP() << "no mount namespace for a full disk";
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, std::string(kBanner) + "Can't write: 81099.err\ntestrec- Internal Error: #5\n");
  EXPECT_EQ(o.out.find("Complete."), std::string::npos) << o.out;
  EXPECT_EQ(dir.read("81099.INF").find("NumberOfRecords"), std::string::npos);
}

// Each file of the field dump mode on a full disk ends the run with the
// dump mode's internal error 5.
class DumpFileOnFullDisk : public Hardening, public ::testing::WithParamInterface<const char *> {};

TEST_P(DumpFileOnFullDisk, IsInternalErrorFive) {
  dir.write("data.csv", std::string(kGood) + "81099,1003,AB12,ZZ,123\n");
  dir.write("81099.bin", catalogue_bytes({{10002, "Institution not listed"}}));
  dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n10002,INSTID,99,x,\"Not listed\"\n");
  ChildSetup full;
  full.full_file = GetParam();
  const Outcome o = run({"data.csv", "-f4", "-odump.txt"}, full);
  if (o.status == kCannotFillDisk)
    GTEST_SKIP() << "no mount namespace for a full disk";
  EXPECT_EQ(o.status, 5) << o.err;
  EXPECT_NE(o.err.find(fmt("Can't write: %s\n", GetParam())), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("00000002 #############    ### ######## 5      ####   #\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(dir.read("00000004.INF").find("InternalError=IERR_FOUTPUT\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, DumpFileOnFullDisk,
                         ::testing::Values("dump.txt", "00000004.SUMMARY", "00000004.ERRORS",
                                           "00000004.WARNINGS"),
                         file_test_name);

// An information file that cannot be written completely (the disk fills up
// while it grows) ends the run with internal error 5, in both modes.
TEST_F(Hardening, InformationFileOnAFullDiskIsInternalErrorFive) {
  dir.write("data.csv", kGood);
  ChildSetup limits;
  limits.file_size = 200; // the report fits, the information file does not
  Outcome o = run({"data.csv", "-q"}, limits);
  EXPECT_EQ(o.status, 255);
  EXPECT_NE(o.err.find("Can't write: 81099.INF\ntestrec- Internal Error: #5\n"), std::string::npos)
      << o.err;
  EXPECT_EQ(dir.read("81099.err"),
            "\n\nRecord   ID               Fld Abbrev   Error  Sev.  Data\n");
  EXPECT_EQ(changes({"81099.err", "81099va.csv", "data.csv", "postcode.csv", "veldcode.csv"}),
            "+81099.INF ")
      << "a failed write leaves a temporary file";

  dir.write("81099.bin", catalogue_bytes({}));
  dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n");
  o = run({"data.csv", "-f4", "-odump.txt"}, limits);
  EXPECT_EQ(o.status, 5) << o.err;
  EXPECT_NE(o.err.find("Can't write: 00000004.INF\n"), std::string::npos) << o.err;
}

// A control file whose rewrite fails (the disk is full) keeps its old
// content byte for byte, and no temporary file stays behind.
TEST_F(Hardening, FailedControlFileRewriteLeavesTheOldFile) {
  dir.write("data.csv", kGood);
  const std::string old = "[Contact]\r\nName=" + std::string(3000, 'n') + "\r\n\r\n";
  dir.write("1001_099.ctl", old);
  const std::vector<std::string> before = dir.files();
  ChildSetup limits;
  limits.file_size = 2000; // the information file fits, the control file does not
  const Outcome o = run({"data.csv", "-q", "-c"}, limits);
  EXPECT_EQ(dir.read("1001_099.ctl"), old);
  EXPECT_EQ(changes(before), "+81099.INF +81099.err ");
  EXPECT_NE(dir.read("81099.INF").find("NumberOfRecords=1\r\n"), std::string::npos) << o.err;
}

// A data file that cannot be read (here a directory) is no empty file: the
// run ends with internal error 4 instead of a clean run of 0 lines.
TEST_F(Hardening, DataFileThatCannotBeReadIsInternalErrorFour) {
  ASSERT_EQ(mkdir(dir.file("data.csv").c_str(), 0755), 0);
  Outcome o = run({"data.csv", "-q"});
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, std::string(kBanner) + "Can't read: data.csv\ntestrec- Internal Error: #4\n");
  EXPECT_EQ(o.out.find("Complete."), std::string::npos) << o.out;
  EXPECT_EQ(dir.read("81099.INF").find("NumberOfRecords"), std::string::npos);
  dir.write("81099.bin", catalogue_bytes({}));
  dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n");
  o = run({"data.csv", "-f4", "-odump.txt"});
  EXPECT_EQ(o.status, 4);
  EXPECT_EQ(o.err,
            "Can't read: data.csv\n00000000 #############    ### ######## 4      ####   #\n");
}

// A reference directory (-p) of exactly the 255 characters that a setting
// holds is used whole; the program's name of 10,000 characters is shown cut
// to 255, and the information file keeps the word whole.  (Longer data file
// names, -o and -p values are refused: faults_test.cpp.)
TEST_F(Hardening, NamesOfTheFullSettingLengthAreUsedWhole) {
  dir.write("data.csv", kGood);
  std::string ref;
  while (ref.size() + 51 + 2 <= 255)
    ref += std::string(50, 'r') + "/";
  ref += std::string(255 - ref.size() - 1, 's') + "/";
  ASSERT_EQ(ref.size(), 255u);
  ASSERT_EQ(std::system(("mkdir -p '" + dir.file(ref) + "'").c_str()), 0);
  ASSERT_EQ(std::rename(dir.file("postcode.csv").c_str(), dir.file(ref + "postcode.csv").c_str()),
            0);
  ASSERT_EQ(std::rename(dir.file("veldcode.csv").c_str(), dir.file(ref + "veldcode.csv").c_str()),
            0);
  Outcome o = run({"data.csv", "-q", "-p" + ref});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.out.find("Finished Reading 2 VELDCODEs."), std::string::npos) << o.out;

  const std::string program(10000, 'n');
  o = run_child("testrec", dir.path(), {program, "data.csv", "-q", "-p" + ref});
  EXPECT_EQ(o.status, 1) << o.err.substr(0, 400);
  EXPECT_EQ(o.err.substr(0, 31 + 255 + 2),
            "VORA Record Validation Program\n" + std::string(255, 'n') + ".\n");
  EXPECT_NE(dir.read("81099.INF").find("Arg000=" + program + "\r\n"), std::string::npos);
}

} // namespace
} // namespace vora_test

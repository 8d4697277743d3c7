// own_files_test.cpp - end-to-end tests of a data file that is one of the
// run's own files: the report or a dump file the run would write over it,
// the information file or a control file it would replace, a list, the
// catalogue or the rule list it reads.  Such a run stops before anything is
// deleted or written, with a line that names the file and internal error 4;
// the file keeps every byte, and the directory gains no file.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

const char kBanner[] = "VORA Record Validation Program\ntestrec.\nValidation Rules Version 0.1\n"
                       "Date written: 2004-01-01 00:00:00\n";
const char kGood[] = "81099,1001,AB12,AA,123\n81099,1003,AB12,ZZ,123\n";
const char kDumpInternalError4[] = "00000000 #############    ### ######## 4      ####   #\n";

// How the data file named on the command line reaches the run's own file.
enum class Reach {
  Name,     // it is the own file's name
  DotName,  // the own file's name behind "./"
  Link,     // a symbolic link to the own file
  HardLink, // another name of the same file
};

struct OwnFileCase {
  const char *test_name;
  const char *own; // the run's own file
  Reach reach;     // how the data file's name reaches it
  std::vector<std::string> switches;
  const char *role; // the sentence's "the <role> that this run <verb>"
  const char *verb;
};

class OwnFiles : public ::testing::Test {
protected:
  void SetUp() override {
    dir.write("81099va.csv", "INSTID,1001,a\nINSTID,1002,b\nCODE,AA,x\nCODE,BB,y\nCODE,ZZ,z\n");
    dir.write("veldcode.csv", "V,1001,Physics\n");
    dir.write("postcode.csv", "P,AB1,Town\n");
    dir.write("81099.bin", catalogue_bytes({{10002, "Institution not listed"}}));
    dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n10002,INSTID,99,x,\"Not listed\"\n");
  }
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "testrec");
    return run_child("testrec", dir.path(), args);
  }
  // Every file of the directory with its bytes.
  std::vector<std::pair<std::string, std::string>> contents() const {
    std::vector<std::pair<std::string, std::string>> all;
    for (const std::string &name : dir.files())
      all.emplace_back(name, dir.read(name));
    return all;
  }
  ScratchDir dir;
};

class OwnFileAsData : public OwnFiles, public ::testing::WithParamInterface<OwnFileCase> {};

TEST_P(OwnFileAsData, IsRefusedBeforeAnythingIsWritten) {
  const OwnFileCase &c = GetParam();
  if (!dir.exists(c.own))
    dir.write(c.own, kGood); // a return under the name of a file the run writes
  std::string data = c.own;
  switch (c.reach) {
  case Reach::Name:
    break;
  case Reach::DotName:
    data = std::string("./") + c.own;
    break;
  case Reach::Link:
    data = "return.csv";
    ASSERT_EQ(symlink(c.own, dir.file(data).c_str()), 0);
    break;
  case Reach::HardLink:
    data = "return.csv";
    ASSERT_EQ(link(dir.file(c.own).c_str(), dir.file(data).c_str()), 0);
    break;
  }
  const auto before = contents();
  std::vector<std::string> args{data};
  args.insert(args.end(), c.switches.begin(), c.switches.end());
  const Outcome o = run(args);

  const bool dump = !c.switches.empty() && c.switches[0].starts_with("-f");
  const std::string line =
      c.reach == Reach::Name || c.reach == Reach::DotName
          ? fmt("Not a data file: %s is the %s that this run %s.\n", data.c_str(), c.role, c.verb)
          : fmt("Not a data file: %s is %s, the %s that this run %s.\n", data.c_str(), c.own,
                c.role, c.verb);
  if (dump) {
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(o.err, line + kDumpInternalError4);
  } else {
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, std::string(kBanner) + line + "testrec- Internal Error: #4\n");
  }
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(contents(), before) << "a file was written, created or deleted";
}

INSTANTIATE_TEST_SUITE_P(
    Files, OwnFileAsData,
    ::testing::Values(
        OwnFileCase{"Report", "81099.err", Reach::Name, {"-x"}, "error report", "writes"},
        OwnFileCase{"ReportBehindDot", "81099.err", Reach::DotName, {}, "error report", "writes"},
        OwnFileCase{"ReportThroughLink", "81099.err", Reach::Link, {}, "error report", "writes"},
        OwnFileCase{"ReportHardLink", "81099.err", Reach::HardLink, {}, "error report", "writes"},
        OwnFileCase{
            "ReportOfCountry6", "81199.err", Reach::Name, {"-g6"}, "error report", "writes"},
        OwnFileCase{"InformationFile", "81099.INF", Reach::Name, {}, "information file", "writes"},
        OwnFileCase{"InformationFileHardLink",
                    "81099.INF",
                    Reach::HardLink,
                    {},
                    "information file",
                    "writes"},
        OwnFileCase{
            "TemporaryFile", "81099.tmp", Reach::Name, {}, "temporary settings file", "writes"},
        OwnFileCase{"ControlFile", "1001_099.ctl", Reach::Name, {"-c"}, "control file", "updates"},
        OwnFileCase{"ControlFileHardLink",
                    "1001_099.ctl",
                    Reach::HardLink,
                    {"-c"},
                    "control file",
                    "updates"},
        OwnFileCase{"ValidEntries", "81099va.csv", Reach::Name, {}, "valid-entries file", "reads"},
        OwnFileCase{"Catalogue", "81099.bin", Reach::Link, {"-x"}, "message catalogue", "reads"},
        OwnFileCase{"RuleList", "81099rl.csv", Reach::DotName, {}, "rule list", "reads"},
        OwnFileCase{"DumpFile", "d.csv", Reach::Name, {"-f1", "-od.csv"}, "dump file", "writes"},
        OwnFileCase{
            "DumpFileThroughLink", "d.csv", Reach::Link, {"-f1", "-od.csv"}, "dump file", "writes"},
        OwnFileCase{"DumpSummary",
                    "00000001.SUMMARY",
                    Reach::Name,
                    {"-f1", "-odump.txt"},
                    "summary file",
                    "writes"},
        OwnFileCase{"DumpErrors",
                    "00000007.ERRORS",
                    Reach::HardLink,
                    {"-f7", "-odump.txt"},
                    "errors file",
                    "writes"},
        OwnFileCase{"DumpWarnings",
                    "00000001.WARNINGS",
                    Reach::Name,
                    {"-f1", "-odump.txt"},
                    "warnings file",
                    "writes"},
        OwnFileCase{"DumpInformationFile",
                    "00000001.INF",
                    Reach::Name,
                    {"-f1", "-odump.txt"},
                    "information file",
                    "writes"}),
    [](const auto &info) { return std::string(info.param.test_name); });

// The neighbours that run as usual: a copy of a report under another name, a
// file of a control file's form when -c does not ask for the control file,
// the report of the other country setting, and a dump run's own report name.
TEST_F(OwnFiles, FilesThatAreNotTheRunsOwnAreValidated) {
  const std::vector<std::vector<std::string>> runs = {
      {"copy-of-81099.err", "-q"},
      {"1001_099.ctl", "-q"},
      {"81099.err", "-q", "-g6"},
      {"81099.err", "-f3", "-odump.txt"},
  };
  for (const auto &args : runs) {
    dir.write(args[0], kGood);
    const Outcome o = run(args);
    EXPECT_TRUE(o.status == 0 || o.status == 1)
        << args[0] << " " << args[1] << ": status " << o.status << "\n"
        << o.err;
    EXPECT_EQ(o.err.find("Not a data file"), std::string::npos) << o.err;
    EXPECT_EQ(dir.read(args[0]), kGood) << args[0];
    std::remove(dir.file("81099.err").c_str());
  }
}

} // namespace
} // namespace vora_test

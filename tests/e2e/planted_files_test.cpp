// planted_files_test.cpp - end-to-end tests of what a run does with files
// that are not what it expects to find: a link, a FIFO or a device where it
// writes its report or a dump file, a FIFO or random bytes where it reads its
// lists, a console it cannot write, an empty data file, and a run that cannot
// start beside an earlier run's report.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
const char kGood[] = "81099,1001,AB12,AA,123\n";
const char kVictim[] = "root's own file\n";

std::string internal_error(int code) {
  return fmt("testrec- Internal Error: #%d\n", code);
}

class PlantedFiles : public ::testing::Test {
protected:
  void SetUp() override {
    dir.write("81099va.csv", "INSTID,1001,a\nINSTID,1002,b\nCODE,AA,x\nCODE,BB,y\nCODE,ZZ,z\n");
    dir.write("veldcode.csv", "V,1001,Physics\n");
    dir.write("postcode.csv", "P,AB1,Town\n");
    dir.write("81099.bin", catalogue_bytes({{10002, "Institution not listed"}}));
    dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n10002,INSTID,99,x,\"Not listed\"\n");
    dir.write("data.csv", std::string(kGood) + "81099,1003,AB12,ZZ,123\n");
    elsewhere.write("victim", kVictim);
    ASSERT_EQ(chmod(elsewhere.file("victim").c_str(), 0600), 0);
  }
  Outcome run(std::vector<std::string> args, const ChildSetup &setup = {}) {
    args.insert(args.begin(), "testrec");
    return run_child("testrec", dir.path(), args, setup);
  }
  ScratchDir dir;
  ScratchDir elsewhere; // where a planted link points
};

// ---------------------------------------------------------------------------
// The report and the dump files are never written through a link or onto
// anything but a regular file.

enum class Plant { Link, DanglingLink, Fifo, Device };

struct PlantedOutput {
  const char *test_name;
  const char *file;
  Plant plant;
  bool dump_mode;
};

class OutputThatIsNoRegularFile : public PlantedFiles,
                                  public ::testing::WithParamInterface<PlantedOutput> {};

TEST_P(OutputThatIsNoRegularFile, IsRefusedAsUnwritable) {
  const PlantedOutput &p = GetParam();
  const std::string at = dir.file(p.file);
  switch (p.plant) {
  case Plant::Link:
    ASSERT_EQ(symlink(elsewhere.file("victim").c_str(), at.c_str()), 0);
    break;
  case Plant::DanglingLink:
    ASSERT_EQ(symlink(elsewhere.file("made-by-the-run").c_str(), at.c_str()), 0);
    break;
  case Plant::Fifo:
    ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
    break;
  case Plant::Device:
    if (geteuid() != 0)
      GTEST_SKIP() << "making a device node needs the superuser";
    ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); // as /dev/null
    break;
  }
  const Outcome o = p.dump_mode ? run({"data.csv", "-f4", "-odump.txt"}) : run({"data.csv", "-q"});
  const std::string refusal = fmt("Can't write: %s\n", p.file);
  if (p.dump_mode) {
    EXPECT_EQ(o.status, 5);
    EXPECT_EQ(o.err, refusal + "00000000 #############    ### ######## 5      ####   #\n");
    EXPECT_NE(dir.read("00000004.INF").find("InternalError=IERR_FOUTPUT\r\n"), std::string::npos);
  } else {
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, std::string(kBanner) + refusal + internal_error(5));
    EXPECT_EQ(o.out, "Processing data file data.csv.\n");
  }
  EXPECT_EQ(elsewhere.read("victim"), kVictim);
  EXPECT_FALSE(elsewhere.exists("made-by-the-run"));
  struct stat st;
  ASSERT_EQ(lstat(at.c_str(), &st), 0);
  EXPECT_FALSE(S_ISREG(st.st_mode)) << "the planted name was replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Plants, OutputThatIsNoRegularFile,
    ::testing::Values(PlantedOutput{"ReportLink", "81099.err", Plant::Link, false},
                      PlantedOutput{"ReportDanglingLink", "81099.err", Plant::DanglingLink, false},
                      PlantedOutput{"ReportFifo", "81099.err", Plant::Fifo, false},
                      PlantedOutput{"ReportDevice", "81099.err", Plant::Device, false},
                      PlantedOutput{"DumpLink", "dump.txt", Plant::Link, true},
                      PlantedOutput{"DumpFifo", "dump.txt", Plant::Fifo, true},
                      PlantedOutput{"SummaryLink", "00000004.SUMMARY", Plant::Link, true},
                      PlantedOutput{"ErrorsDanglingLink", "00000004.ERRORS", Plant::DanglingLink,
                                    true},
                      PlantedOutput{"WarningsDevice", "00000004.WARNINGS", Plant::Device, true}),
    [](const auto &info) { return std::string(info.param.test_name); });

// The attack itself: an ordinary user who owns the working directory plants
// a link to a file of the superuser's, and the superuser runs the program
// there.  The link is planted through setpriv, as that user.
class LinkPlantedByAnOrdinaryUser : public PlantedFiles,
                                    public ::testing::WithParamInterface<const char *> {};

TEST_P(LinkPlantedByAnOrdinaryUser, DoesNotTurnTheSuperusersRunAgainstItsTarget) {
  if (geteuid() != 0 || nobody_uid() == static_cast<uid_t>(-1) ||
      std::system("command -v setpriv > /dev/null") != 0)
    GTEST_SKIP() << "needs the superuser, the user nobody and setpriv";
  give_to_runner(dir.path(), true);
  const std::string plant =
      fmt("cd '%s' && setpriv --reuid=%u --regid=%u --clear-groups ln -s '%s' '%s'",
          dir.path().c_str(), static_cast<unsigned>(nobody_uid()),
          static_cast<unsigned>(nobody_gid()), elsewhere.file("victim").c_str(), GetParam());
  ASSERT_EQ(std::system(plant.c_str()), 0) << plant;
  struct stat st;
  ASSERT_EQ(lstat(dir.file(GetParam()).c_str(), &st), 0);
  ASSERT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(st.st_uid, nobody_uid());
  const std::string name = GetParam();
  const Outcome o =
      name == "81099.err" ? run({"data.csv", "-q", "-g1"}) : run({"data.csv", "-f4", "-odump.txt"});
  EXPECT_EQ(o.status, name == "81099.err" ? 255 : 5) << o.err;
  EXPECT_NE(o.err.find("Can't write: " + name + "\n"), std::string::npos) << o.err;
  EXPECT_EQ(elsewhere.read("victim"), kVictim);
}

INSTANTIATE_TEST_SUITE_P(Files, LinkPlantedByAnOrdinaryUser,
                         ::testing::Values("81099.err", "dump.txt", "00000004.SUMMARY"),
                         file_test_name);

// The neighbour that passes: a regular report, longer than the new one, is
// emptied and rewritten, and keeps its permissions.
TEST_F(PlantedFiles, RegularReportIsRewrittenInPlace) {
  dir.write("81099.err", std::string(10000, '%'));
  ASSERT_EQ(chmod(dir.file("81099.err").c_str(), 0640), 0);
  const Outcome o = run({"data.csv", "-q", "-x"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string report = dir.read("81099.err");
  EXPECT_EQ(report.find('%'), std::string::npos);
  EXPECT_NE(report.find("010002 0099 Institution not listed"), std::string::npos) << report;
  struct stat st;
  ASSERT_EQ(stat(dir.file("81099.err").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// ---------------------------------------------------------------------------
// Inputs that are no regular files, and catalogues whose count cannot be true.

struct BadInput {
  const char *test_name;
  const char *file;
  void (*plant)(const ScratchDir &dir, const char *file);
  bool dump_mode = false; // the run is one of the field dump mode
};

void plant_fifo(const ScratchDir &dir, const char *file) {
  std::remove(dir.file(file).c_str());
  ASSERT_EQ(mkfifo(dir.file(file).c_str(), 0666), 0);
}

void plant_device(const ScratchDir &dir, const char *file) {
  std::remove(dir.file(file).c_str());
  ASSERT_EQ(symlink("/dev/zero", dir.file(file).c_str()), 0);
}

void plant_directory(const ScratchDir &dir, const char *file) {
  std::remove(dir.file(file).c_str());
  ASSERT_EQ(mkdir(dir.file(file).c_str(), 0755), 0);
}

// A count of 1,520,796,252 entries in 64 bytes: random bytes, not a catalogue.
void plant_random_catalogue(const ScratchDir &dir, const char *file) {
  std::string bytes;
  append_be32(bytes, 1520796252u);
  while (bytes.size() < 64)
    bytes += static_cast<char>(bytes.size() * 37 + 11);
  dir.write(file, bytes);
}

// Four entries announced, room for the numbers of two.
void plant_cut_index(const ScratchDir &dir, const char *file) {
  std::string bytes;
  for (uint32_t v : {4u, 10002u, 10004u})
    append_be32(bytes, v);
  dir.write(file, bytes);
}

class InputThatCannotBeRead : public PlantedFiles,
                              public ::testing::WithParamInterface<BadInput> {};

TEST_P(InputThatCannotBeRead, IsRefusedAsUnreadableAtOnce) {
  const BadInput &b = GetParam();
  dir.write("81099.INF", "[Main]\r\nNumberOfRecords=7\r\n\r\n");
  b.plant(dir, b.file);
  const Outcome o =
      b.dump_mode ? run({"data.csv", "-f4", "-odump.txt"}) : run({"data.csv", "-q", "-x"});
  EXPECT_EQ(o.status, b.dump_mode ? 4 : 255);
  const std::string ending =
      b.dump_mode ? "00000000 #############    ### ######## 4      ####   #\n" : internal_error(4);
  EXPECT_NE(o.err.find(fmt("Can't open: %s\n", b.file) + ending), std::string::npos) << o.err;
  if (std::string(b.file).ends_with(".bin")) {
    EXPECT_EQ(o.out.find("Loading"), std::string::npos) << o.out;
  }
  EXPECT_EQ(o.out.find("No error for"), std::string::npos) << o.out;
  EXPECT_LT(o.seconds, 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputThatCannotBeRead,
    ::testing::Values(BadInput{"ValidEntriesFifo", "81099va.csv", plant_fifo},
                      BadInput{"CatalogueFifo", "81099.bin", plant_fifo},
                      BadInput{"CatalogueDirectory", "81099.bin", plant_directory},
                      BadInput{"CatalogueOfRandomBytes", "81099.bin", plant_random_catalogue},
                      BadInput{"CatalogueIndexCut", "81099.bin", plant_cut_index},
                      BadInput{"PostcodesFifo", "postcode.csv", plant_fifo},
                      BadInput{"SubjectCodesDevice", "veldcode.csv", plant_device},
                      BadInput{"RuleListFifo", "81099rl.csv", plant_fifo, true}),
    [](const auto &info) { return std::string(info.param.test_name); });

// The neighbour that passes: a catalogue whose index is whole but whose last
// message is cut short still gives the messages that lie inside it.
TEST_F(PlantedFiles, CatalogueWithItsLastMessageCutIsUsedAsFarAsItGoes) {
  const std::string whole =
      catalogue_bytes({{10002, "Institution not listed"}, {10005, "Code not listed"}});
  dir.write("81099.bin", whole.substr(0, whole.size() - 20));
  const Outcome o = run({"data.csv", "-q", "-x"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("Loading 2 Error Strings...Done reading 2 strings."), std::string::npos);
  EXPECT_NE(dir.read("81099.err").find("010002 0099 Institution not listed"), std::string::npos);
}

// ---------------------------------------------------------------------------
// A run that cannot start leaves the previous run's report as it was.

struct NoStart {
  const char *test_name;
  const char *missing;
  std::vector<std::string> args;
};

class RunThatCannotStart : public PlantedFiles, public ::testing::WithParamInterface<NoStart> {};

TEST_P(RunThatCannotStart, LeavesThePreviousReport) {
  const std::string old = "the report of the run before\n";
  dir.write("81099.err", old);
  ASSERT_EQ(std::remove(dir.file(GetParam().missing).c_str()), 0);
  std::vector<std::string> args = {"data.csv"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Outcome o = run(args);
  EXPECT_EQ(o.status, 255);
  EXPECT_NE(o.err.find(fmt("Can't open: %s\n", GetParam().missing) + internal_error(4)),
            std::string::npos)
      << o.err;
  EXPECT_EQ(dir.read("81099.err"), old);
}

INSTANTIATE_TEST_SUITE_P(Missing, RunThatCannotStart,
                         ::testing::Values(NoStart{"ValidEntries", "81099va.csv", {"-q"}},
                                           NoStart{"Catalogue", "81099.bin", {"-q", "-x"}},
                                           NoStart{"Postcodes", "postcode.csv", {"-q"}}),
                         [](const auto &info) { return std::string(info.param.test_name); });

// ---------------------------------------------------------------------------
// An empty data file updates no control file.

TEST_F(PlantedFiles, EmptyDataFileUpdatesNoControlFile) {
  dir.write("empty.csv", "");
  const Outcome o = run({"empty.csv", "-q", "-c"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.out.find("\nControl file not updated: the data file holds no records.\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find("Updating Control File"), std::string::npos) << o.out;
  for (const std::string &f : dir.files())
    EXPECT_EQ(f.find(".ctl"), std::string::npos) << f;
  EXPECT_NE(dir.read("81099.INF").find("\r\nNumberOfRecords=0\r\n"), std::string::npos);
  // Without -c nothing is said about the control file.
  EXPECT_EQ(run({"empty.csv", "-q"}).out.find("Control file"), std::string::npos);
}

// ---------------------------------------------------------------------------
// A console that cannot be written.

struct Console {
  const char *test_name;
  const char *redirect; // for the shell
  std::vector<std::string> args;
  int status;
  std::string message; // the lines on the other stream
};

class ConsoleThatCannotBeWritten : public PlantedFiles,
                                   public ::testing::WithParamInterface<Console> {};

TEST_P(ConsoleThatCannotBeWritten, EndsWithInternalErrorFive) {
  const Console &c = GetParam();
  std::string line = "cd '" + dir.path() + "' && '" + bin_path("testrec") + "'";
  for (const std::string &a : c.args)
    line += " '" + a + "'";
  line += std::string(" ") + c.redirect;
  const int raw = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << line;
  EXPECT_EQ(WEXITSTATUS(raw), c.status) << line;
  const std::string other = dir.read("other");
  if (!c.message.empty())
    EXPECT_NE(other.find(c.message), std::string::npos) << other;
  else
    EXPECT_EQ(other.find("Can't write"), std::string::npos) << other;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ConsoleThatCannotBeWritten,
    ::testing::Values(Console{"OutputFull",
                              "> /dev/full 2> other",
                              {"data.csv", "-q", "-c"},
                              255,
                              "Can't write: standard output\n" + bin_path("testrec") +
                                  "- Internal Error: #5\n"},
                      Console{"OutputFullCleanRun",
                              "> /dev/full 2> other",
                              {"data.csv", "-q", "-j10002", "-j10005"},
                              255,
                              "Can't write: standard output\n"},
                      Console{"OutputClosed",
                              ">&- 2> other",
                              {"data.csv", "-q"},
                              255,
                              "Can't write: standard output\n"},
                      Console{"ErrorFull",
                              "2> /dev/full > other",
                              {"data.csv", "-q"},
                              255,
                              "Can't write: standard error\n"},
                      Console{"StructureErrorOutputFull",
                              "> /dev/full 2> other",
                              {"data.csv", "-q", "-tf"},
                              255,
                              "Can't write: standard output\n"},
                      Console{"OutputToNull", "> /dev/null 2> other", {"data.csv", "-q"}, 0, ""},
                      Console{"CleanRunToNull",
                              "> /dev/null 2> other",
                              {"data.csv", "-q", "-j10002", "-j10005"},
                              1,
                              ""}),
    [](const auto &info) { return std::string(info.param.test_name); });

} // namespace
} // namespace vora_test

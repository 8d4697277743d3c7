// The safe writer: a write lands whole or not at all, and a target that is
// not a regular file is refused without being touched.
#include "safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using vora_test::ScratchDir;

// A path that cannot be opened gives an empty string instead of an exception, so a lost file shows
// up as a failed comparison with the expected bytes.
std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in dir, to see that no temporary file is left behind.
size_t entries(const fs::path &dir) {
  // The iterator leaves out "." and ".." and does not descend, and a link or a FIFO counts as one
  // entry like a file.
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(SafeFile, ReplacesARegularFileWholeAndKeepsItsMode) {
  ScratchDir dir;
  const fs::path target = fs::path(dir.path()) / "out.csv";
  // The unnamed stream closes at the end of the statement, so "old" has reached the file before
  // the writer runs.
  std::ofstream(target) << "old";
  // Mode 0640 is chosen to be told apart: a replacement created with 0600 or 0644 and never
  // adjusted would fail the check below.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string problem;
  ASSERT_TRUE(vora_cli::write_file_safely(target.string(), "new bytes\n", problem)) << problem;
  EXPECT_EQ(read_file(target), "new bytes\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(fs::path(dir.path())), 1u);
}

TEST(SafeFile, RefusesALinkAndLeavesItsTargetAlone) {
  ScratchDir dir;
  const fs::path victim = fs::path(dir.path()) / "victim";
  std::ofstream(victim) << "precious";
  const fs::path link = fs::path(dir.path()) / "out.csv";
  fs::create_symlink(victim, link);
  std::string problem;
  EXPECT_FALSE(vora_cli::write_file_safely(link.string(), "junk", problem));
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
  // Catches a writer that follows the link and overwrites the file behind it.
  EXPECT_EQ(read_file(victim), "precious");
  // Catches the opposite mistake: renaming a new file over the link would leave the victim intact
  // but destroy the link.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(entries(fs::path(dir.path())), 2u);
}

TEST(SafeFile, RefusesADirectoryAndAFifo) {
  ScratchDir dir;
  const fs::path sub = fs::path(dir.path()) / "sub";
  fs::create_directory(sub);
  const fs::path fifo = fs::path(dir.path()) / "fifo";
  // An ordinary open of a FIFO waits for the other end, and this one has none, so code that opened
  // it before looking at its type could hang here instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path &target : {sub, fifo}) {
    std::string problem;
    EXPECT_FALSE(vora_cli::write_file_safely(target.string(), "x", problem)) << target;
    EXPECT_FALSE(vora_cli::is_regular_input(target.string(), problem)) << target;
  }
  // Both targets are still there and nothing was added beside them.
  EXPECT_EQ(entries(fs::path(dir.path())), 2u);
}

TEST(SafeFile, DiscardedBeforeCommitLeavesTheOldFile) {
  ScratchDir dir;
  const fs::path target = fs::path(dir.path()) / "out.csv";
  std::ofstream(target) << "old";
  {
    // The inner block ends without a call to commit(), so the destructor has to throw the
    // half-written output away before the checks after the block run.
    vora_cli::SafeFile out;
    std::string problem;
    ASSERT_TRUE(out.open(target.string(), problem)) << problem;
    std::fputs("half", out.stream());
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(entries(fs::path(dir.path())), 1u);
}

TEST(SafeFile, AFullDeviceIsAFailure) {
  // /dev/full itself is refused as a target; a write that fails on the way
  // is reported by commit() and leaves nothing.
  std::string problem;
  EXPECT_FALSE(vora_cli::write_file_safely("/dev/full", "x", problem));
  // Here the directory is missing, so there is no target whose type could be refused, and the
  // message has to be the other one, "cannot be written".
  EXPECT_FALSE(vora_cli::write_file_safely("/nonexistent-dir/out.csv", "x", problem));
  EXPECT_NE(problem.find("cannot be written"), std::string::npos) << problem;
}

// same_file sees one file behind every name it has: a hard link and a
// symbolic link name the same file, a copy does not, and a missing name
// names none.
TEST(SameFile, SeesOneFileBehindEveryName) {
  ScratchDir dir;
  const std::string a = dir.file("a.csv");
  dir.write("a.csv", "x\n");
  // The copy has the same bytes as a.csv, so a comparison by content would wrongly call them one
  // file.
  dir.write("copy.csv", "x\n");
  ASSERT_EQ(link(a.c_str(), dir.file("hard.csv").c_str()), 0);
  // The link's text is relative and is resolved from the directory that holds the link, not from
  // the working directory of the test.
  ASSERT_EQ(symlink("a.csv", dir.file("soft.csv").c_str()), 0);
  struct Case {
    const char *other;
    bool same;
  };
  for (const Case &c : {Case{"a.csv", true}, Case{"./a.csv", true}, Case{"hard.csv", true},
                        Case{"soft.csv", true}, Case{"copy.csv", false}, Case{"none.csv", false}}) {
    EXPECT_EQ(vora_cli::same_file(a, dir.file(c.other)), c.same) << c.other;
    // The answer must not depend on the order of the arguments, also when the missing name comes
    // first.
    EXPECT_EQ(vora_cli::same_file(dir.file(c.other), a), c.same) << c.other;
  }
  // Equal text is not enough: a missing name is not even the same file as itself.
  EXPECT_FALSE(vora_cli::same_file(dir.file("none.csv"), dir.file("none.csv")));
}

// The lock of a program's directory: taken where the valid-entries file
// is, refused while another descriptor holds it, unguarded where there is
// none, refused for a FIFO.
TEST(ProgramLock, TakesTheProgramsLockOrSaysWhyNot) {
  ScratchDir dir;
  std::string problem;
  vora_cli::ProgramLock none;
  EXPECT_TRUE(none.take(dir.path(), "81047", 0, problem)) << "no valid-entries file: unguarded";
  dir.write("81047va.csv", "INSTID,1001,a\n");
  {
    // The block bounds the life of the lock: first holds it until the closing brace, and the later
    // take() by after succeeds only because it has been released.
    vora_cli::ProgramLock first;
    ASSERT_TRUE(first.take(dir.path(), "81047", 0, problem)) << problem;
    vora_cli::ProgramLock second;
    // Both holders live in one process, so the lock has to belong to the descriptor; one owned by
    // the whole process would let second through.
    EXPECT_FALSE(second.take(dir.path(), "81047", 100, problem));
    EXPECT_EQ(problem, "a run of 81047 holds the working directory " + dir.path());
    vora_cli::ProgramLock other_program;
    // 81046 has no valid-entries file at this point, so it goes unguarded even while the lock of
    // 81047 is held.
    EXPECT_TRUE(other_program.take(dir.path(), "81046", 0, problem));
  }
  vora_cli::ProgramLock after;
  EXPECT_TRUE(after.take(dir.path(), "81047", 0, problem)) << "the lock ends with its holder";
  ASSERT_EQ(mkfifo(dir.file("81046va.csv").c_str(), 0666), 0);
  vora_cli::ProgramLock fifo;
  EXPECT_FALSE(fifo.take(dir.path(), "81046", 0, problem));
  EXPECT_EQ(problem, dir.path() + "/81046va.csv is not a regular file");
}

// writes_over and lies_inside, run from inside a scratch directory so that
// relative names are tested as a command meets them.
class PathChecks : public ::testing::Test {
protected:
  // The working directory belongs to the whole process, so the old one is saved before the change.
  // Besides the plain files, the set has a hard link, a link to a file, a link to the directory
  // itself, one to its parent, and "loop", which points to itself and can never be resolved.
  void SetUp() override {
    was = fs::current_path();
    fs::current_path(dir.path());
    std::ofstream("in.csv") << "return";
    std::ofstream("other.csv") << "other";
    fs::create_directory("sub");
    fs::create_hard_link("in.csv", "hard.csv");
    fs::create_symlink("in.csv", "link.csv");
    fs::create_directory_symlink(".", "here");
    fs::create_symlink("loop", "loop");
    fs::create_directory_symlink("..", "up");
  }
  void TearDown() override { fs::current_path(was); }
  ScratchDir dir;
  fs::path was;
};

TEST_F(PathChecks, WritesOverSeesEveryNameOfTheInput) {
  struct Case {
    const char *target;
    const char *input;
    bool over;
  };
  const Case cases[] = {
      {"in.csv", "in.csv", true},         {"./in.csv", "in.csv", true},
      {"sub/../in.csv", "in.csv", true},  {"here/in.csv", "in.csv", true},
      {"hard.csv", "in.csv", true},       {"link.csv", "in.csv", true},
      {"new.csv", "./new.csv", true},     {"here/new.csv", "new.csv", true},
      {"other.csv", "in.csv", false},     {"new.csv", "in.csv", false},
      {"sub/in.csv", "in.csv", false},    {"loop/x.csv", "in.csv", false},
      {"loop/x.csv", "loop/x.csv", true}, {"", "in.csv", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vora_cli::writes_over(c.target, c.input), c.over) << c.target << " / " << c.input;
  // Absolute and relative names of one file.
  EXPECT_TRUE(vora_cli::writes_over(dir.file("new.csv"), "new.csv"));
}

TEST_F(PathChecks, RefusesAnOutputOverAnInputOrAnEarlierOutput) {
  std::string problem;
  // The message repeats the output's name as it was given, "./in.csv", and takes the description
  // from the input it collides with.
  EXPECT_FALSE(vora_cli::refuse_outputs_over_inputs(
      {{"out.csv", "the copy"}, {"./in.csv", "the log"}}, {{"in.csv", "the return"}}, problem));
  EXPECT_EQ(problem, "./in.csv: is the return; give another name");
  // Neither name exists yet, but both lead to one file, so the second output is refused, and the
  // message names both roles.
  EXPECT_FALSE(vora_cli::refuse_outputs_over_inputs(
      {{"out.csv", "the copy"}, {"here/out.csv", "the log"}}, {{"in.csv", "the return"}}, problem));
  EXPECT_EQ(problem, "here/out.csv: is the copy; give the log another name");
  // Cleared because the refusal above left its text here; the last check then shows that success
  // writes no message.
  problem.clear();
  EXPECT_TRUE(vora_cli::refuse_outputs_over_inputs(
      {{"out.csv", "the copy"}, {"", "the log"}, {"log.csv", "the log"}},
      {{"in.csv", "the return"}, {"", "none"}}, problem));
  EXPECT_EQ(problem, "");
}

TEST_F(PathChecks, LiesInsideFollowsLinksAndDots) {
  struct Case {
    const char *directory;
    const char *path;
    bool inside;
  };
  const Case cases[] = {
      {".", "in.csv", true},       {".", "./sub/x.csv", true},   {"sub", "sub/x.csv", true},
      {"sub/", "sub/x.csv", true}, {".", "sub/../in.csv", true}, {"sub", "sub/../in.csv", false},
      {".", "../in.csv", false},   {".", "up/in.csv", false},    {".", "/etc/passwd", false},
      {"sub", "sub", false},       {".", "loop/x.csv", true},    {"sub", "subway/x.csv", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vora_cli::lies_inside(c.directory, c.path), c.inside)
        << c.path << " in " << c.directory;
  // A link inside that leads out is outside.
  fs::create_symlink("/etc/passwd", "passwd");
  EXPECT_FALSE(vora_cli::lies_inside(".", "passwd"));
  // An absolute directory and a relative path must be brought to the same form before they are
  // compared.
  EXPECT_TRUE(vora_cli::lies_inside(dir.path(), "in.csv"));
}

} // namespace

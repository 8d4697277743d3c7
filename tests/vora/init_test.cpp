// init_test.cpp - `vora init`: the working directory of the guide, laid out
// from the kit; the programs run in it; files that differ from the kit's
// copy are kept unless --force; and what it refuses.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

namespace fs = std::filesystem;

// Every file below dir, relative to it, with its content.
std::map<std::string, std::string> tree(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    // Only regular files go into the map. A stray empty directory would pass a comparison with
    // expected_layout unseen, while an extra file, a missing one or a changed byte would not.
    if (e.is_regular_file())
      files[fs::relative(e.path(), dir).string()] = read_text(e.path().string());
  }
  return files;
}

// The kit's copy of a file of the layout.
std::string kit_copy(const std::string &name) {
  // The .bin files are read from under the build directory and the lists from under the source
  // directory, so the tests that compare contents need a finished build of the kit.
  return read_text(name.ends_with(".bin") ? build_path("kit/" + name) : source_path("kit/" + name));
}

// The layout that --record gives: the shared lists and each record's files.
std::map<std::string, std::string> expected_layout(const std::vector<std::string> &kinds) {
  // The two shared lists stand at the top of the layout whichever records are asked for; only the
  // files of a record go into a directory of its own.
  std::map<std::string, std::string> files = {{"veldcode.csv", kit_copy("veldcode.csv")},
                                              {"postcode.csv", kit_copy("postcode.csv")}};
  for (const std::string &kind : kinds) {
    const std::string code = code_of(kind);
    // For "contract" this gives contract/81047va.csv, contract/81047.bin and contract/81047rl.csv.
    // The keys must have the same form as the relative paths that tree() makes, since the two maps
    // are compared whole.
    for (const std::string &name : {code + "va.csv", code + ".bin", code + "rl.csv"})
      files[kind + "/" + name] = kit_copy(name);
  }
  return files;
}

TEST(VoraInit, LaysOutTheDirectoriesOfTheGuide) {
  // The words after "init returns", and the record directories that they must give.
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> kinds;
  };
  // No option and "both" must give the same layout. The other cases take the value after a blank,
  // after "=", and as the program's number in place of the record's name.
  for (const Case &c :
       {Case{{}, {"contract", "person"}}, Case{{"--record", "both"}, {"contract", "person"}},
        Case{{"--record", "contract"}, {"contract"}}, Case{{"--record=person"}, {"person"}},
        Case{{"--record", "81047"}, {"contract"}}}) {
    // Each case starts in a new directory, so files from the case before cannot hide a missing
    // one.
    ScratchDir dir;
    std::vector<std::string> args = {"init", "returns"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run_vora(args, dir.path());
    // A failed run must end the test here: without the returns directory, the iterator in tree()
    // would throw.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree(dir.file("returns")), expected_layout(c.kinds)) << r.out;
    // The blank after the name closes it, so a longer name that starts the same way does not
    // match.
    for (const auto &[name, content] : expected_layout(c.kinds))
      EXPECT_NE(r.out.find("  made      returns/" + name + " "), std::string::npos) << r.out;
    // The proposed commands must name the directory as seen from where init ran, with the program
    // that belongs to the record.
    for (const std::string &kind : c.kinds)
      EXPECT_NE(r.out.find("cd returns/" + kind + " && vora inspect RETURN && " + code_of(kind) +
                           " RETURN -x -c -gK\n"),
                std::string::npos)
          << r.out;
    EXPECT_NE(r.out.find("-g1 England"), std::string::npos) << r.out;
  }
}

// Without DIR the current directory is laid out.
TEST(VoraInit, TheCurrentDirectoryByDefault) {
  ScratchDir dir;
  RunResult r = run_vora({"init", "--record", "person"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The scratch directory itself is compared, so a layout put one level down, or any file beside
  // it, fails the test.
  EXPECT_EQ(tree(dir.path()), expected_layout({"person"}));
  EXPECT_NE(r.out.find("  made      person/81046va.csv "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cd person && "), std::string::npos) << r.out;
}

// The guide's session: lay out, generate for England, validate with -g1; the
// program finds every file and reports each broken record once.
TEST(VoraInit, TheProgramsRunInTheLayout) {
  ScratchDir dir;
  ASSERT_EQ(run_vora({"init", "returns", "--record", "contract"}, dir.path()).status, 0);
  // Both the generator and the program run in the record's directory, as the guide's user would.
  // Names such as answers.txt and c.csv are therefore relative to it, and the reports land there
  // too.
  const std::string work = dir.file("returns/contract");
  RunResult g = run_vora({"gen", "contract", "--lines", "500", "--errors", "2", "--country", "1",
                          "--answers", "answers.txt"},
                         work);
  ASSERT_EQ(g.status, 0) << g.err;
  // The generator writes the return to standard output; it becomes a file only here. The path is
  // relative to the scratch directory, and is the same place as work.
  dir.write("returns/contract/c.csv", g.out);
  RunResult run = run_program("81047", {"c.csv", "-x", "-c", "-g1", "-q"}, work);
  // Status 0 is right for a return with broken records: the validation programs end with 0 when
  // errors were found and with 1 when none was.
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Both streams are searched, so the message is caught whichever one the program uses for it.
  EXPECT_EQ(run.err.find("Can't open"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Can't open"), std::string::npos) << run.out;
  const std::vector<ReportLine> report = read_report(read_text(work + "/81047.err"));
  // 500 lines with --errors 2 give 10 broken records, 2 in each hundred. The report and the
  // answers file must both come to that number, so a record reported twice or missed shows here.
  EXPECT_EQ(report.size(), 10u);
  EXPECT_EQ(split_lines(read_text(work + "/answers.txt")).size(), 10u);
  for (const ReportLine &line : report)
    EXPECT_EQ(line.message.find("No error for"), std::string::npos) << line.rule;
}

TEST(VoraInit, KeepsFilesThatDifferUnlessForced) {
  ScratchDir dir;
  ASSERT_EQ(run_vora({"init", "--record", "contract"}, dir.path()).status, 0);
  // One shared list and one record file are changed, so that both levels of the layout are tried.
  // The other files stay equal to the kit's.
  dir.write("veldcode.csv", "A,1,Own subject list\n");
  dir.write("contract/81047va.csv", "TERMS,1,Own list\n");

  RunResult again = run_vora({"init", "--record", "contract"}, dir.path());
  // Keeping a file is not a failure: the status stays 0, and the user learns of it from the "kept"
  // lines and the hint about --force.
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(dir.read("veldcode.csv"), "A,1,Own subject list\n");
  EXPECT_EQ(dir.read("contract/81047va.csv"), "TERMS,1,Own list\n");
  EXPECT_NE(again.out.find("  kept      veldcode.csv "), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("  kept      contract/81047va.csv "), std::string::npos) << again.out;
  // A file equal to the kit's is "same", not "kept"; only files that differ are called kept.
  EXPECT_NE(again.out.find("  same      contract/81047.bin "), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("vora init --force replaces them"), std::string::npos) << again.out;

  RunResult forced = run_vora({"init", "--force", "--record", "contract"}, dir.path());
  EXPECT_EQ(forced.status, 0) << forced.err;
  // Comparing the whole tree shows that the changed files are the kit's again and also that no
  // backup or temporary file was left beside them.
  EXPECT_EQ(tree(dir.path()), expected_layout({"contract"}));
  EXPECT_NE(forced.out.find("  replaced  veldcode.csv "), std::string::npos) << forced.out;
  // With --force, too, a file that already equals the kit's copy is reported as "same" and not as
  // "replaced".
  EXPECT_NE(forced.out.find("  same      postcode.csv "), std::string::npos) << forced.out;
  EXPECT_EQ(forced.out.find("kept"), std::string::npos) << forced.out;
}

// VORA_KIT names the kit to copy; a VORA_KIT without the kit is not
// replaced by another kit.
TEST(VoraInit, TakesTheKitThatVoraKitNames) {
  // The files of a kit named by VORA_KIT lie side by side in one directory, unlike the build and
  // source directories that kit_copy reads from.
  ScratchDir kit;
  for (const std::string name : {"81047va.csv", "81046va.csv", "81047rl.csv", "81046rl.csv",
                                 "veldcode.csv", "postcode.csv", "81047.bin", "81046.bin"})
    kit.write(name, kit_copy(name));
  // This replaces the copy written in the loop. The content now differs from the ordinary kit's,
  // so finding it in the layout proves which kit was used.
  kit.write("postcode.csv", "AB1 2CD\n");
  ScratchDir dir;
  // Going through env sets the variable for this one run and leaves the environment of the test
  // process, and so of the other tests, as it was.
  RunResult r =
      run_program("/usr/bin/env", {"VORA_KIT=" + kit.path(), bin_path("vora"), "init"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("postcode.csv"), "AB1 2CD\n");
  EXPECT_NE(r.out.find("Kit files from " + kit.path() + ":\n"), std::string::npos) << r.out;

  // An empty directory stands for a VORA_KIT that names the wrong place. The ordinary kit could
  // still be found, but the run must fail and say where it looked.
  ScratchDir empty;
  ScratchDir target;
  RunResult none = run_program(
      "/usr/bin/env", {"VORA_KIT=" + empty.path(), bin_path("vora"), "init"}, target.path());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "vora init: the kit's files are not found; looked in " + empty.path() +
                          " (VORA_KIT)\n");
  // The kit is looked for before anything is made, so a failed search leaves the target as it was.
  EXPECT_TRUE(target.files().empty());
}

TEST(VoraInit, RefusedLinesAndFailures) {
  ScratchDir dir;
  // This regular file serves the last two cases: once as the directory to lay out, and once as the
  // parent of it.
  dir.write("plain", "a file");
  struct Refused {
    std::vector<std::string> args;
    // 2 for a command line that is refused, 1 for a layout that could not be made.
    int status;
    const char *message; // the start of standard error
  };
  for (const Refused &c : {
           Refused{{"init", "--record", "staff"},
                   2,
                   "vora init: --record needs contract, person or both, not 'staff'\n"},
           Refused{{"init", "a", "b"}, 2, "vora init: one directory only, not also 'b'\n"},
           Refused{{"init", "--force=yes"}, 2, "vora init: option '--force' takes no value\n"},
           Refused{{"init", "--record"}, 2, "vora init: option '--record' needs a value\n"},
           Refused{{"init", ""}, 2, "vora init: the directory name is empty\n"},
           Refused{{"init", "plain"}, 1, "vora init: plain exists and is not a directory\n"},
           Refused{{"init", "plain/below"}, 1, "vora init: cannot make the directory plain/below"},
       }) {
    RunResult r = run_vora(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.message;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It lets the message for plain/below stop before whatever follows the name.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
  // All the cases share one directory, so a single look at the end shows that none of them made
  // anything.
  EXPECT_EQ(dir.files(), std::vector<std::string>{"plain"});
}

// A file that cannot be written ends the run with status 1 and its name;
// the files before it stay laid out.
TEST(VoraInit, AFileThatCannotBeWritten) {
  ScratchDir dir;
  // A directory under the file's name makes the write impossible for every user, root included,
  // which taking away permissions would not.
  fs::create_directories(dir.file("contract/81047rl.csv"));
  // --force replaces files that differ but not a directory, so both runs must fail alike. The
  // second run finds the files that the first one left.
  for (const bool force : {false, true}) {
    RunResult r = force ? run_vora({"init", "--record", "contract", "--force"}, dir.path())
                        : run_vora({"init", "--record", "contract"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vora init: contract/81047rl.csv exists and is not a file\n");
    // These files come before the failing one in the order of the layout and must be complete. A
    // change of that order breaks this test.
    EXPECT_EQ(dir.read("veldcode.csv"), kit_copy("veldcode.csv"));
    EXPECT_EQ(dir.read("contract/81047.bin"), kit_copy("81047.bin"));
    // The valid-entries file, which carries the program's lock, comes last.
    EXPECT_FALSE(dir.exists("contract/81047va.csv"));
  }
}

} // namespace
} // namespace vora_test

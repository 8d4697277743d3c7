// dispatch_test.cpp - the front door: `vora help`, `vora --version`, the
// dispatch to the subcommands, and the conventions every subcommand shares
// (--help anywhere before "--", unknown options named, status 2).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// The subcommands that `vora help` lists, in its order.
std::vector<std::string> listed_subcommands(const std::string &help) {
  std::vector<std::string> names;
  bool in_list = false;
  for (const std::string &line : split_lines(help)) {
    if (line == "The commands:") {
      in_list = true;
      continue;
    }
    if (in_list && line.empty())
      break;
    if (in_list)
      names.push_back(line.substr(3, line.find(' ', 3) - 3));
  }
  return names;
}

TEST(VoraHelp, ListsTheSubcommandsAndEachHasItsHelp) {
  ScratchDir dir;
  RunResult help = run_vora({"help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run_vora({"--help"}, dir.path()).out, help.out);
  const std::vector<std::string> names = listed_subcommands(help.out);
  for (const char *expected : {"gen", "catalogue"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  for (const std::string &name : names) {
    RunResult sub_help = run_vora({"help", name}, dir.path());
    EXPECT_EQ(sub_help.status, 0) << name;
    EXPECT_EQ(sub_help.out.rfind("usage: vora " + name, 0), 0u) << sub_help.out;
    RunResult own_help = run_vora({name, "--help"}, dir.path());
    EXPECT_EQ(own_help.out, sub_help.out) << name;
    // An unknown option is named as unknown, never as a missing value.
    RunResult unknown = run_vora({name, "--no-such-option"}, dir.path());
    EXPECT_EQ(unknown.status, 2) << name;
    EXPECT_EQ(unknown.err.rfind("vora " + name + ": unknown option '--no-such-option'\n", 0), 0u)
        << unknown.err;
    EXPECT_EQ(unknown.out, "") << name;
  }
}

// The kit's version and the rules version of each program, as the
// programs' own tables hold them.
TEST(VoraVersion, NamesTheKitAndBothRulesVersions) {
  ScratchDir dir;
  RunResult v = run_vora({"--version"}, dir.path());
  EXPECT_EQ(v.status, 0);
  const std::vector<std::string> lines = split_lines(v.out);
  ASSERT_EQ(lines.size(), 3u) << v.out;
  EXPECT_EQ(lines[0].rfind("vora ", 0), 0u);
  EXPECT_EQ(lines[1], "81047 contract record: rules 1.7 of 2004-10-04 11:39:40");
  EXPECT_EQ(lines[2], "81046 person record: rules 1.5 of 2004-09-21 16:26:06");
  EXPECT_EQ(run_vora({"-V"}, dir.path()).out, v.out);
  EXPECT_EQ(run_vora({"gen", "contract", "--version"}, dir.path()).out, v.out);
}

// Lines that vora itself refuses: status 2, a message on standard error,
// nothing on standard output.
TEST(VoraDispatch, RefusedLines) {
  ScratchDir dir;
  struct Refused {
    std::vector<std::string> args;
    const char *message; // the start of standard error
  };
  for (const Refused &c : {
           Refused{{}, "usage: vora [--version] [--help] <command> [<args>]\n"},
           Refused{{"frob"}, "vora: 'frob' is not a vora command; see 'vora help'\n"},
           Refused{{"--frob", "gen"}, "vora: unknown option '--frob'\n"},
           Refused{{"-x"}, "vora: unknown option '-x'\n"},
           Refused{{"help", "frob"}, "vora help: 'frob' is not a vora command"},
           Refused{{"help", "gen", "catalogue"}, "vora help: one command at a time\n"},
       }) {
    RunResult r = run_vora(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
}

// The options of vora end at the command's name: what follows is the
// subcommand's, so `vora gen --version` is gen's and `vora gen -V` is an
// option gen does not have.
TEST(VoraDispatch, OptionsAfterTheCommandAreTheSubcommands) {
  ScratchDir dir;
  RunResult r = run_vora({"gen", "-V"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("vora gen: unknown option '-V'\n", 0), 0u) << r.err;
  RunResult after = run_vora({"gen", "--", "--help"}, dir.path());
  EXPECT_EQ(after.status, 2);
  EXPECT_EQ(after.err.rfind("vora gen: unknown record type '--help'", 0), 0u) << after.err;
}

// Options and operands mix in any order, also where POSIXLY_CORRECT would
// stop the options at the first operand, and "--" makes the rest operands.
TEST(VoraDispatch, OptionsAndOperandsInAnyOrder) {
  ScratchDir dir;
  const std::string expected = run_vora({"gen", "person", "--lines", "2"}, dir.path()).out;
  ASSERT_EQ(split_lines(expected).size(), 2u);
  EXPECT_EQ(run_vora({"gen", "--lines", "2", "person"}, dir.path()).out, expected);
  EXPECT_EQ(run_vora({"gen", "--lines", "2", "--", "person"}, dir.path()).out, expected);
  RunResult posix = run_program(
      "/usr/bin/env", {"POSIXLY_CORRECT=1", bin_path("vora"), "gen", "person", "--lines", "2"},
      dir.path());
  EXPECT_EQ(posix.status, 0) << posix.err;
  EXPECT_EQ(posix.out, expected);
}

} // namespace
} // namespace vora_test

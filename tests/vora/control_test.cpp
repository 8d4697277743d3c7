// control_test.cpp - `vora control`: its changes are the bytes that the
// programs' own settings store writes; a second run of a program no longer
// asks for what was set; --get, the showing of a file, finding the control
// file of the directory, and what it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"
#include "vora/ini.h"

namespace vora_test {
namespace {

// A control file as a run of 81047 with -c leaves it: CR LF line ends and
// the order that the store's rewrites give.
const std::string kControlFile = "[Contact]\r\nTelephone=\r\nName=\r\nEmail=\r\nFax=\r\n\r\n"
                                 "[Control]\r\nAutoControl=True\r\nNumberOfRecords=120\r\n"
                                 "Checksum=73\r\nTransaction=Create\r\n\r\n"
                                 "[Institution]\r\nVORAID=1007\r\n\r\n";

// The same edited by hand: plain line feeds, a lone CR, a comment, blanks.
const std::string kEditedFile = "; edited\n[Contact]\nName=\nEmail=x@y\rFax=\n\n\n"
                                "[Institution]\r\nVORAID=1007";

// The bytes that the engine's ini_set leaves in file after the given sets.
std::string engine_result(const std::vector<std::vector<std::string>> &sets,
                          const std::string &file = kControlFile) {
  ScratchDir dir;
  dir.write("x.ctl", file);
  for (const std::vector<std::string> &s : sets)
    vora::ini_set(s[0].c_str(), s[1].c_str(), s[2].c_str(), dir.file("x.ctl").c_str());
  return dir.read("x.ctl");
}

TEST(VoraControl, SetsWriteWhatTheProgramsStoreWrites) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::vector<std::string>> sets; // section, key, value
    std::string file = kControlFile;
  };
  for (const Case &c : {
           Case{{"--set", "Contact.Name=J. Smith"}, {{"Contact", "Name", "J. Smith"}}},
           Case{{"--set=contact.NAME=J. Smith", "--set", "Contact.Telephone=0123 456"},
                {{"contact", "NAME", "J. Smith"}, {"Contact", "Telephone", "0123 456"}}},
           Case{{"--set", "Extra.Note=a=b"}, {{"Extra", "Note", "a=b"}}},
           Case{{"--set", "Contact.Email="}, {{"Contact", "Email", ""}}},
           Case{{"--set", "Contact.Name=N", "--set", "New.Key=v"},
                {{"Contact", "Name", "N"}, {"New", "Key", "v"}},
                kEditedFile},
       }) {
    ScratchDir dir;
    dir.write("1007_047.ctl", c.file);
    std::vector<std::string> args = {"control", "1007_047.ctl"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_vora(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("1007_047.ctl"), engine_result(c.sets, c.file)) << c.args[1];
    EXPECT_EQ(dir.files(), std::vector<std::string>{"1007_047.ctl"}) << "a temporary file left";
  }
}

// The guide's answer to the programs' advice: after the set, the next -c
// run asks no more for the name, and keeps it.
TEST(VoraControl, TheNextRunNoLongerAsksForTheName) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  RunResult g = run_vora({"gen", "contract", "--lines", "50"}, dir.path());
  ASSERT_EQ(g.status, 0);
  dir.write("c.csv", g.out);
  RunResult first = run_program("81047", {"c.csv", "-c", "-q"}, dir.path());
  ASSERT_NE(first.out.find("include a Contact Name."), std::string::npos) << first.out;
  const std::string institution = g.out.substr(6, 4);
  const std::string ctl = institution + "_047.ctl";
  ASSERT_TRUE(dir.exists(ctl));

  RunResult set = run_vora({"control", "--set", "Contact.Name=J. Smith"}, dir.path());
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, ctl + ": Contact.Name=J. Smith\n");
  RunResult second = run_program("81047", {"c.csv", "-c", "-q"}, dir.path());
  EXPECT_EQ(second.out.find("Contact Name"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("include a Contact Telephone #."), std::string::npos) << second.out;
  RunResult get = run_vora({"control", "--get", "Contact.Name"}, dir.path());
  EXPECT_EQ(get.out, "J. Smith\n");
}

TEST(VoraControl, GetPrintsValuesInTheOrderAsked) {
  ScratchDir dir;
  dir.write("1007_047.ctl", kControlFile);
  RunResult r = run_vora({"control", "--get", "Institution.VORAID", "--get", "control.checksum",
                          "--get", "Control.Transaction", "--get", "Contact.Name"},
                         dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1007\n73\nCreate\n\n");

  // A key that is not there: status 1, the others still printed.
  r = run_vora({"control", "--get", "Contact.Mobile", "--get", "Institution.VORAID"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1007\n");
  EXPECT_EQ(r.err, "vora control: 1007_047.ctl has no key Mobile in [Contact]\n");

  // A get after a set sees the new value; the file is written once.
  r = run_vora({"control", "--set", "Contact.Fax=01", "--get", "Contact.Fax"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "01\n1007_047.ctl: Contact.Fax=01\n");
  EXPECT_EQ(dir.read("1007_047.ctl"), engine_result({{"Contact", "Fax", "01"}}));
  EXPECT_EQ(dir.read("1007_047.ctl").size(), kControlFile.size() + 2);
}

// Without options the file is shown line by line, with the contact details
// that the programs would still ask for.
TEST(VoraControl, ShowsTheFileAndWhatIsStillToEnter) {
  ScratchDir dir;
  dir.write("1007_047.ctl", kControlFile);
  RunResult r = run_vora({"control"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("1007_047.ctl:\n  [Contact]\n  Telephone=\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n  Checksum=73\n  Transaction=Create\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Still to enter"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  Contact.Name\n  Contact.Telephone\n  Contact.Email (or Contact.Fax)\n"),
            std::string::npos)
      << r.out;

  ASSERT_EQ(run_vora({"control", "--set", "Contact.Name=N", "--set", "Contact.Telephone=T", "--set",
                      "Contact.Fax=F"},
                     dir.path())
                .status,
            0);
  r = run_vora({"control", "1007_047.ctl"}, dir.path());
  EXPECT_EQ(r.out.find("Still to enter"), std::string::npos) << r.out;
}

// The control file of the directory is taken when it is the only one.
TEST(VoraControl, FindsTheOneControlFileOfTheDirectory) {
  ScratchDir dir;
  dir.write("notes.ctl", "[Contact]\r\nName=x\r\n");
  RunResult none = run_vora({"control"}, dir.path());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err.rfind("vora control: no control file (*_047.ctl, *_046.ctl) in this "
                           "directory",
                           0),
            0u)
      << none.err;

  dir.write("1007_046.ctl", kControlFile);
  RunResult one = run_vora({"control", "--get", "Institution.VORAID"}, dir.path());
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "1007\n");

  dir.write("1010_047.ctl", kControlFile);
  RunResult two = run_vora({"control", "--get", "Institution.VORAID"}, dir.path());
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "vora control: 2 control files here (1007_046.ctl, 1010_047.ctl); name the "
                     "one to use\n");
}

TEST(VoraControl, RefusedLinesChangeNothing) {
  ScratchDir dir;
  dir.write("1007_047.ctl", kControlFile);
  struct Refused {
    std::vector<std::string> args;
    int status;
    const char *message; // the start of standard error
  };
  for (const Refused &c : {
           Refused{{"--set", "Contact.Name"}, 2, "vora control: --set needs SECTION.KEY=VALUE"},
           Refused{{"--get", "Contact"}, 2, "vora control: --get needs SECTION.KEY"},
           Refused{{"--get", ".Name"}, 2, "vora control: --get needs SECTION.KEY"},
           Refused{{"--set", "Contact.=x"}, 2, "vora control: --set needs SECTION.KEY"},
           Refused{{"--set", "Contact.Name=a\nb"},
                   2,
                   "vora control: the value of Contact.Name "
                   "holds a line end"},
           Refused{{"--set", "Contact.Name=a\rb"},
                   2,
                   "vora control: the value of Contact.Name "
                   "holds a line end"},
           Refused{{"--set", "Con]tact.Name=x"}, 2, "vora control: the section name 'Con]tact'"},
           Refused{{"--set", "Contact.[Name=x"}, 2, "vora control: the key name '[Name'"},
           Refused{{"--set", "Contact.Name=x", "--get"},
                   2,
                   "vora control: option '--get' needs a value"},
           Refused{{"1007_047.ctl", "other.ctl"},
                   2,
                   "vora control: one control file only, not also 'other.ctl'"},
           Refused{{"missing_047.ctl", "--set", "Contact.Name=x"},
                   1,
                   "vora control: missing_047.ctl: no such file"},
       }) {
    std::vector<std::string> args = {"control"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_vora(args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(dir.read("1007_047.ctl"), kControlFile) << c.message;
  }
  EXPECT_EQ(dir.files(), std::vector<std::string>{"1007_047.ctl"});
}

// A read-only control file is not replaced, as the programs leave it too.
TEST(VoraControl, AReadOnlyFileIsLeftAlone) {
  ScratchDir dir;
  dir.write("1007_047.ctl", kControlFile);
  chmod(dir.file("1007_047.ctl").c_str(), 0444);
  RunResult r = run_vora({"control", "--set", "Contact.Name=x"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vora control: cannot write 1007_047.ctl (it is read-only); it is unchanged\n");
  EXPECT_EQ(dir.read("1007_047.ctl"), kControlFile);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"1007_047.ctl"});
}

} // namespace
} // namespace vora_test

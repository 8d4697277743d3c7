// guarded_writes_test.cpp - the commands of vora that change a program's
// files take the program's lock: vora control --set beside another --set and
// beside a run, and vora init beside a run; their writes never go through a
// planted link or onto a device; the inputs they need as files are never
// waited on; a console that cannot be written is no success.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

const std::string kControlFile = "[Contact]\r\nName=\r\nEmail=\r\n\r\n"
                                 "[Institution]\r\nVORAID=1007\r\n\r\n";

// The value of key in a settings file's text, or "<none>".
std::string value_in(const std::string &text, const std::string &key) {
  const std::string head = "\r\n" + key + "=";
  const size_t at = text.find(head);
  if (at == std::string::npos)
    return "<none>";
  const size_t from = at + head.size();
  return text.substr(from, text.find("\r\n", from) - from);
}

// Runs program (a built program or vora) with args in dir as run_program
// does, but with its output captured in a directory of its own under tag, so
// that commands may run side by side in one working directory.
RunResult run_beside(const std::string &dir, const ScratchDir &captures, const std::string &tag,
                     const std::string &program, const std::vector<std::string> &args) {
  std::string line = "cd '" + dir + "' && exec '" + bin_path(program) + "'";
  for (const std::string &a : args)
    line += " '" + a + "'";
  line += " < /dev/null > '" + captures.file(tag + ".out") + "' 2> '" +
          captures.file(tag + ".err") + "'";
  const int raw = std::system(line.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = captures.read(tag + ".out");
  r.err = captures.read(tag + ".err");
  return r;
}

// Holds the lock of program code in dir, as a run of it does, until
// released.
class HeldLock {
public:
  HeldLock(const ScratchDir &dir, const std::string &code)
      : fd_(open(dir.file(code + "va.csv").c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0)
      throw std::runtime_error("the lock cannot be taken");
  }
  ~HeldLock() { release(); }
  void release() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

TEST(ControlLock, TwoConcurrentSetsNeverLoseAnUpdate) {
  ScratchDir dir;
  ScratchDir captures;
  lay_out_kit(dir, "81047");
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    dir.write("1007_047.ctl", kControlFile);
    const std::string name = "N" + std::to_string(round);
    const std::string email = "e" + std::to_string(round) + "@example.org";
    auto a = std::async(std::launch::async, [&] {
      return run_beside(dir.path(), captures, "a", "vora",
                        {"control", "--set", "Contact.Name=" + name});
    });
    auto b = std::async(std::launch::async, [&] {
      return run_beside(dir.path(), captures, "b", "vora",
                        {"control", "--set", "Contact.Email=" + email});
    });
    const RunResult ra = a.get();
    const RunResult rb = b.get();
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    const std::string after = dir.read("1007_047.ctl");
    ASSERT_EQ(value_in(after, "Name"), name) << "round " << round << ":\n" << after;
    ASSERT_EQ(value_in(after, "Email"), email) << "round " << round << ":\n" << after;
  }
}

// A run of 81047 with -c beside a --set: the control file ends with both the
// run's counts and the value set, whichever came first.
TEST(ControlLock, ASetBesideARunLosesNeitherTheRunsCountsNorTheValue) {
  ScratchDir dir;
  ScratchDir captures;
  lay_out_kit(dir, "81047");
  const RunResult g = run_vora({"gen", "contract", "--lines", "400", "--seed", "3"}, dir.path());
  ASSERT_EQ(g.status, 0);
  dir.write("c.csv", g.out);
  const std::string ctl = g.out.substr(6, 4) + "_047.ctl";
  constexpr int kRounds = 30;
  int refused = 0;
  int both = 0;
  for (int round = 0; round < kRounds; ++round) {
    dir.write(ctl, "[Control]\r\nNumberOfRecords=1\r\n\r\n");
    const std::string name = "R" + std::to_string(round);
    auto run = std::async(std::launch::async, [&] {
      return run_beside(dir.path(), captures, "run", "81047", {"c.csv", "-c", "-q"});
    });
    auto set = std::async(std::launch::async, [&] {
      return run_beside(dir.path(), captures, "set", "vora",
                        {"control", ctl, "--set", "Contact.Name=" + name, "--wait", "60"});
    });
    const RunResult rr = run.get();
    const RunResult rs = set.get();
    ASSERT_EQ(rs.status, 0) << rs.err;
    const std::string after = dir.read(ctl);
    ASSERT_EQ(value_in(after, "Name"), name) << "round " << round << ":\n" << after;
    // A run that starts while the edit holds the lock stops at once, as
    // beside another run; one that ran has its counts in the file.
    if (rr.status == 255) {
      ASSERT_NE(rr.err.find("Another run of 81047 holds the working directory"), std::string::npos)
          << rr.err;
      ++refused;
      continue;
    }
    ASSERT_NE(rr.out.find("NumberOfRecords=400"), std::string::npos) << rr.status << "\n"
                                                                     << rr.out << "\n"
                                                                     << rr.err;
    ASSERT_EQ(value_in(after, "NumberOfRecords"), "400") << "round " << round << ":\n" << after;
    ++both;
  }
  EXPECT_GT(both, 0) << refused << " of " << kRounds << " runs refused";
}

TEST(ControlLock, WaitsForARunAndOtherwiseRefuses) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  dir.write("1007_047.ctl", kControlFile);
  HeldLock held(dir, "81047");
  const RunResult refused =
      run_vora({"control", "--set", "Contact.Name=X", "--wait", "0"}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "vora control: a run of 81047 holds the working directory .; "
                         "1007_047.ctl is unchanged (wait longer with --wait SECONDS)\n");
  EXPECT_EQ(dir.read("1007_047.ctl"), kControlFile);
  // --get and the showing of the file need no lock.
  EXPECT_EQ(run_vora({"control", "--get", "Institution.VORAID"}, dir.path()).out, "1007\n");
  // A control file of the other program is not held by this lock.
  dir.write("1007_046.ctl", kControlFile);
  EXPECT_EQ(
      run_vora({"control", "1007_046.ctl", "--set", "Contact.Name=P", "--wait", "0"}, dir.path())
          .status,
      0);

  auto waiting = std::async(std::launch::async, [&] {
    return run_vora({"control", "1007_047.ctl", "--set", "Contact.Name=Y", "--wait", "30"},
                    dir.path());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(dir.read("1007_047.ctl"), kControlFile) << "changed while the lock was held";
  held.release();
  const RunResult done = waiting.get();
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(value_in(dir.read("1007_047.ctl"), "Name"), "Y");
}

TEST(ControlSet, RefusesBytesOutsidePrintableAscii) {
  ScratchDir dir;
  dir.write("1007_047.ctl", kControlFile);
  struct Case {
    std::string value;
    std::string shown;
  };
  for (const Case &c : {Case{"a\x1b[31mred", "\\x1b"}, Case{"tab\there", "\\x09"},
                        Case{"caf\xc3\xa9", "\\xc3"}, Case{"del\x7f", "\\x7f"}}) {
    const RunResult r = run_vora({"control", "--set", "Contact.Name=" + c.value}, dir.path());
    EXPECT_EQ(r.status, 2) << c.shown;
    EXPECT_NE(r.err.find("holds the byte " + c.shown + "; a control file holds printable ASCII"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("1007_047.ctl"), kControlFile) << c.shown;
  }
  // The neighbour: every printable byte, space to ~, is stored.
  std::string printable;
  for (char ch = ' '; ch <= '~'; ++ch)
    printable += ch;
  const RunResult r = run_vora({"control", "--set", "Contact.Name=" + printable}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(value_in(dir.read("1007_047.ctl"), "Name"), printable);
}

TEST(ControlSet, RefusesAWaitThatIsNoNumberOfSeconds) {
  ScratchDir dir;
  dir.write("1007_047.ctl", kControlFile);
  for (const char *wait : {"", "-1", "5s", "86401"}) {
    const RunResult r =
        run_vora({"control", "--set", "Contact.Name=X", "--wait", wait}, dir.path());
    EXPECT_EQ(r.status, 2) << wait;
    EXPECT_NE(r.err.find("--wait needs a number of seconds"), std::string::npos) << r.err;
  }
  EXPECT_EQ(dir.read("1007_047.ctl"), kControlFile);
}

// vora init --force while a run holds a record's directory changes nothing
// there; once the run has ended it replaces the files.
TEST(InitLock, ForceWaitsForARunAndReplacesNothingUnderIt) {
  ScratchDir dir;
  ASSERT_EQ(run_vora({"init", "--record", "contract"}, dir.path()).status, 0);
  dir.write("contract/81047va.csv", "INSTID,1007,edited\n");
  dir.write("contract/81047rl.csv", "edited\n");
  const int fd = open(dir.file("contract/81047va.csv").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const auto start = std::chrono::steady_clock::now();
  const RunResult held = run_vora({"init", "--record", "contract", "--force"}, dir.path());
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(held.status, 1);
  EXPECT_NE(held.err.find("vora init: a run of 81047 holds the working directory contract; "
                          "nothing was changed"),
            std::string::npos)
      << held.err;
  EXPECT_GE(waited, 4.0);
  EXPECT_EQ(dir.read("contract/81047va.csv"), "INSTID,1007,edited\n");
  EXPECT_EQ(dir.read("contract/81047rl.csv"), "edited\n");
  close(fd);
  const RunResult done = run_vora({"init", "--record", "contract", "--force"}, dir.path());
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_NE(dir.read("contract/81047va.csv"), "INSTID,1007,edited\n");
}

// The case that replacing the locked file used to open: a run holds its
// directory, vora init --force is asked to replace the kit's files there.
// It replaces nothing, and a second run is still refused while the first
// one lasts; the first run's report is whole.
TEST(InitLock, ForceBesideARealRunLeavesTheLockWhereItIs) {
  ScratchDir dir;
  ScratchDir captures;
  ASSERT_EQ(run_vora({"init", "--record", "contract"}, dir.path()).status, 0);
  const std::string work = dir.file("contract");
  const RunResult g = run_vora({"gen", "contract", "--lines", "300", "--errors", "5"}, work);
  ASSERT_EQ(g.status, 0);
  dir.write("contract/b.csv", g.out);
  // What --force would replace: an edited rule list and valid-entries file.
  dir.write("contract/81047rl.csv", "edited\n");
  const std::string edited_entries = dir.read("contract/81047va.csv") + "INSTID,9999,Added\n";
  dir.write("contract/81047va.csv", edited_entries);
  ASSERT_EQ(mkfifo(dir.file("contract/held.fifo").c_str(), 0666), 0);
  auto first = std::async(std::launch::async, [&] {
    const std::string line = "cd '" + work + "' && exec '" + bin_path("81047") +
                             "' held.fifo -q -x > '" + captures.file("first.out") + "' 2> '" +
                             captures.file("first.err") + "'";
    return std::system(line.c_str());
  });
  // The FIFO opens for writing once the run has opened it for reading,
  // which it does after taking its lock.
  int fifo = -1;
  for (int k = 0; k < 3000 && fifo < 0; ++k) {
    fifo = open(dir.file("contract/held.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(fifo, 0) << "the run never opened its data file";
  const RunResult init = run_vora({"init", "--record", "contract", "--force"}, dir.path());
  EXPECT_EQ(init.status, 1) << init.out << init.err;
  EXPECT_EQ(dir.read("contract/81047rl.csv"), "edited\n");
  EXPECT_EQ(dir.read("contract/81047va.csv"), edited_entries);
  ScratchDir second_captures;
  const RunResult second = run_beside(work, second_captures, "second", "81047", {"b.csv", "-q"});
  EXPECT_EQ(second.status, 255);
  EXPECT_NE(second.err.find("Another run of 81047 holds the working directory"), std::string::npos)
      << second.err;
  const std::string data = g.out;
  ASSERT_EQ(fcntl(fifo, F_SETFL, 0), 0);
  ASSERT_EQ(write(fifo, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fifo);
  const int raw = first.get();
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << captures.read("first.err");
  const std::string report = dir.read("contract/81047.err");
  EXPECT_EQ(report.find('\0'), std::string::npos);
  EXPECT_NE(report.find("Record   ID"), std::string::npos);
}

// A link planted at a kit file, or at the name a fixed temporary file would
// have had, is never written through.
TEST(InitLinks, APlantedLinkIsNeverWrittenThrough) {
  for (const char *planted : {"contract/81047va.csv.tmp", "contract/81047va.csv"}) {
    ScratchDir dir;
    ScratchDir elsewhere;
    elsewhere.write("victim", "keep\n");
    std::filesystem::create_directories(dir.file("contract"));
    ASSERT_EQ(symlink(elsewhere.file("victim").c_str(), dir.file(planted).c_str()), 0);
    const RunResult r = run_vora({"init", "--record", "contract", "--force"}, dir.path());
    EXPECT_EQ(elsewhere.read("victim"), "keep\n") << planted;
    struct stat st;
    ASSERT_EQ(lstat(dir.file("contract/81047va.csv").c_str(), &st), 0);
    if (std::string(planted).ends_with(".tmp")) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << "81047va.csv is not a file of its own";
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("contract/81047va.csv: exists and is not a regular file"),
                std::string::npos)
          << r.err;
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
  }
}

// The catalogue's writer and readers with what is not a regular file.
TEST(CatalogueFiles, DevicesDirectoriesAndLinksAreRefused) {
  ScratchDir dir;
  dir.copy_from_source("kit/81047rl.csv", "81047rl.csv");
  ScratchDir elsewhere;
  elsewhere.write("victim", "keep\n");
  ASSERT_EQ(symlink(elsewhere.file("victim").c_str(), dir.file("linked.bin").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("adir").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case &c : {
           Case{{"catalogue", "build", "81047rl.csv", "/dev/full"},
                "/dev/full: exists and is not a regular file"},
           Case{{"catalogue", "build", "81047rl.csv", "linked.bin"},
                "linked.bin: exists and is not a regular file"},
           Case{{"catalogue", "build", "81047rl.csv", "81047rl.csv"},
                "81047rl.csv is the rule list itself"},
           Case{{"catalogue", "dump", "adir"}, "adir: is a directory"},
           Case{{"catalogue", "check", "adir"}, "adir: is a directory"},
           Case{{"catalogue", "dump", "/dev/zero"}, "/dev/zero: is not a regular file"},
           Case{{"catalogue", "check", "/dev/zero"}, "/dev/zero: is not a regular file"},
       }) {
    const RunResult r = run_vora(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.args[1] << " " << c.args.back();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node was replaced";
  EXPECT_EQ(elsewhere.read("victim"), "keep\n");
  EXPECT_NE(dir.read("81047rl.csv").find("Rule,"), std::string::npos);
  // The neighbour: a regular target is written.
  EXPECT_EQ(run_vora({"catalogue", "build", "81047rl.csv", "ok.bin"}, dir.path()).status, 0);
}

// A FIFO given where a file is needed is refused at once, never waited on.
TEST(CatalogueFiles, AFifoIsNotWaitedOn) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("f.bin").c_str(), 0666), 0);
  for (const char *sub : {"dump", "check"}) {
    const RunResult r = run_vora({"catalogue", sub, "f.bin"}, dir.path());
    EXPECT_EQ(r.status, 1) << sub;
    EXPECT_NE(r.err.find("f.bin: is not a regular file"), std::string::npos) << r.err;
  }
}

TEST(InspectFiles, AFifoIsRefusedAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("export.csv").c_str(), 0666), 0);
  const RunResult r = run_vora({"inspect", "export.csv"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vora inspect: cannot read export.csv: not a regular file\n");
}

// Every command ends through one check of its console.
TEST(Console, AFullStandardOutputIsNoSuccess) {
  ScratchDir dir;
  dir.write("1007_047.ctl", kControlFile);
  struct Case {
    const char *line;
    const char *message;
  };
  for (const Case &c : {
           Case{"help > /dev/full", "vora: cannot write to standard output: No space left"},
           Case{"--version > /dev/full", "vora: cannot write to standard output"},
           Case{"control --get Institution.VORAID > /dev/full",
                "vora: cannot write to standard output"},
           Case{"gen contract --lines 5000 > /dev/full", "vora: cannot write to standard output"},
           Case{"inspect 1007_047.ctl > /dev/full", "vora: cannot write to standard output"},
           Case{"control --get No.Key 2> /dev/full >", "vora: cannot write to standard error"},
       }) {
    std::string line = "cd '" + dir.path() + "' && '" + build_path("bin/vora") + "' " + c.line;
    line += std::string(c.line).ends_with(">") ? " other" : " 2> other";
    const int raw = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << line;
    EXPECT_EQ(WEXITSTATUS(raw), 4) << line;
    const std::string other = dir.read("other");
    EXPECT_EQ(other.rfind(c.message, 0), 0u) << line << ": " << other;
    EXPECT_EQ(std::count(other.begin(), other.end(), '\n'), 1) << line << ": " << other;
  }
  // The neighbour: the same to /dev/null succeeds.
  const std::string line = "cd '" + dir.path() + "' && '" + build_path("bin/vora") +
                           "' control --get Institution.VORAID > /dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(line.c_str())), 0);
}

} // namespace
} // namespace vora_test

// tool_writes_test.cpp - end-to-end tests of what the commands of vora
// write, against a careless user and a hostile file: an output option that
// names one of the command's inputs (by name, through a link, as the same
// file), paths the file system refuses to resolve (a link loop, a directory
// that cannot be searched, a name too long), a full disk under one of two
// files that are replaced together, a command killed before its rename, a
// return cut short while it is read, and a console that cannot be written.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

namespace fs = std::filesystem;

Outcome vora(const ScratchDir &dir, std::vector<std::string> args, const ChildSetup &setup = {}) {
  args.insert(args.begin(), "vora");
  return run_child("vora", dir.path(), args, setup);
}

// A generated return of record ("contract" or "person").
std::string generated(const ScratchDir &dir, const std::string &record, int lines, int errors) {
  const Outcome o = vora(dir, {"gen", record, "--lines", std::to_string(lines), "--errors",
                               std::to_string(errors), "--seed", "3"});
  EXPECT_EQ(o.status, 0) << o.err;
  return o.out;
}

// The temporary files of the kit's writers in dir.
std::vector<std::string> temporaries(const ScratchDir &dir) {
  std::vector<std::string> found;
  for (const std::string &name : dir.files())
    if (name.starts_with(".vora-"))
      found.push_back(name);
  return found;
}

// ---------------------------------------------------------------------------
// vora fix: OUT and --log are never IN, nor each other, however named.

struct FixClash {
  const char *test_name;
  std::vector<std::string> outputs; // the words after IN
  const char *message;              // what vora fix says, after "vora fix: "
};

class FixOutputs : public ::testing::TestWithParam<FixClash> {};

TEST_P(FixOutputs, ThatNameAnInputOrEachOtherAreRefused) {
  const FixClash &c = GetParam();
  ScratchDir dir;
  const std::string in = "\xEF\xBB\xBF" + generated(dir, "contract", 30, 0);
  dir.write("in.csv", in);
  fs::create_directory(dir.file("sub"));
  fs::create_directory_symlink(".", dir.file("here"));
  std::vector<std::string> args{"fix", "in.csv"};
  args.insert(args.end(), c.outputs.begin(), c.outputs.end());
  const auto before = dir.files();
  const Outcome o = vora(dir, args);
  EXPECT_EQ(o.status, 2) << o.out;
  EXPECT_EQ(o.err, std::string("vora fix: ") + c.message + "\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(dir.read("in.csv"), in);
  EXPECT_EQ(dir.files(), before) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    Names, FixOutputs,
    ::testing::Values(FixClash{"LogIsOutBehindDot",
                               {"-o", "out.csv", "--log", "./out.csv"},
                               "./out.csv: is the repaired file; give the log another name"},
                      FixClash{"LogIsOutThroughDots",
                               {"-o", "sub/../out.csv", "--log", "out.csv"},
                               "out.csv: is the repaired file; give the log another name"},
                      FixClash{"LogIsOutThroughDirectoryLink",
                               {"-o", "out.csv", "--log", "here/out.csv"},
                               "here/out.csv: is the repaired file; give the log another name"},
                      FixClash{"OutIsInThroughDirectoryLink",
                               {"-o", "here/in.csv"},
                               "here/in.csv: is the file to repair; give another name"},
                      FixClash{"LogIsInThroughDots",
                               {"-o", "out.csv", "--log", "sub/../in.csv"},
                               "sub/../in.csv: is the file to repair; give another name"}),
    [](const auto &info) { return std::string(info.param.test_name); });

// ---------------------------------------------------------------------------
// Paths that the file system refuses to resolve end every command with a
// message and a status of its own, never an abort.

enum class BadPath { LinkLoop, UnsearchableDirectory, LongName };

struct PathCase {
  const char *test_name;
  BadPath bad;
};

class UnresolvablePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(UnresolvablePath, EndsEveryCommandWithAMessage) {
  ScratchDir dir;
  dir.write("in.csv", generated(dir, "contract", 20, 0));
  dir.write("p.csv", generated(dir, "person", 20, 0));
  fs::create_directory(dir.file("rx"));
  dir.write("rx/contracts-1002.csv", dir.read("in.csv"));
  std::string bad;
  ChildSetup setup;
  switch (GetParam().bad) {
  case BadPath::LinkLoop:
    fs::create_symlink("loop", dir.file("loop"));
    bad = "loop/x.csv";
    break;
  case BadPath::UnsearchableDirectory:
    if (!can_run_unprivileged())
      GTEST_SKIP() << "needs an ordinary user, whom permissions bind";
    fs::create_directory(dir.file("locked"));
    give_to_runner(dir.path(), true);
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0), 0);
    setup.unprivileged = true;
    bad = "locked/x.csv";
    break;
  case BadPath::LongName:
    bad = std::string(300, 'n') + ".csv";
    break;
  }
  // Each command, with @ for the path.
  const std::vector<std::vector<std::string>> commands = {
      {"fix", "@", "-o", "out.csv"},
      {"fix", "in.csv", "-o", "@"},
      {"fix", "in.csv", "-o", "out.csv", "--log", "@"},
      {"inspect", "@"},
      {"inspect", "--json", "@"},
      {"report", "@"},
      {"report", "--index", "@"},
      {"crosscheck", "@", "in.csv"},
      {"crosscheck", "p.csv", "in.csv", "--csv", "@"},
      {"crosscheck", "p.csv", "in.csv", "--json", "@"},
      {"batch", "--quiet", "@"},
      {"batch", "--quiet", "--work", "@", "rx"},
      {"batch", "--quiet", "--work", "w", "--csv", "@", "rx"},
      {"init", "@"},
      {"control", "@"},
      {"gen", "contract", "--lines", "2", "--answers", "@"},
      {"check", "@"},
      {"check", "in.csv", "--work", "@"},
      {"check", "in.csv", "--csv", "@"},
      {"show", "1", "@"},
  };
  for (std::vector<std::string> args : commands) {
    std::string shown;
    for (std::string &a : args) {
      if (a == "@")
        a = bad;
      shown += " " + a.substr(0, 40);
    }
    const Outcome o = vora(dir, args, setup);
    EXPECT_TRUE(o.status > 0 && o.status < 128) << shown << ": status " << o.status << "\n"
                                                << o.err;
    EXPECT_EQ(o.err.find("terminate called"), std::string::npos) << shown << "\n" << o.err;
    // The batch names a return it cannot run in the return's row.
    if (args[0] != "batch") {
      EXPECT_EQ(o.err.rfind("vora " + args[0] + ": ", 0), 0u) << shown << "\n" << o.err;
    }
  }
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Paths, UnresolvablePath,
                         ::testing::Values(PathCase{"LinkLoop", BadPath::LinkLoop},
                                           PathCase{"UnsearchableDirectory",
                                                    BadPath::UnsearchableDirectory},
                                           PathCase{"LongName", BadPath::LongName}),
                         [](const auto &info) { return std::string(info.param.test_name); });

// ---------------------------------------------------------------------------
// vora fix replaces OUT and its log together or neither, leaves no
// temporary file of a killed run for good, and copies no return that
// changed while it was read.

// A return of one record and many empty lines: the copy is short, the log
// of the dropped lines long.
std::string short_copy_long_log(const ScratchDir &dir) {
  const std::string one = generated(dir, "contract", 1, 0);
  return one + std::string(20000, '\n');
}

TEST(FixTogether, LogOnAFullDiskLeavesOutAsItWas) {
  ScratchDir dir;
  dir.write("in.csv", short_copy_long_log(dir));
  dir.write("out.csv", "the old copy\n");
  dir.write("log.csv", "the old log\n");
  ChildSetup setup;
  setup.file_size = 100000; // the copy fits, the log (about 500 kB) does not
  const Outcome o = vora(dir, {"fix", "in.csv", "-o", "out.csv", "--log", "log.csv"}, setup);
  EXPECT_EQ(o.status, 2) << o.out;
  EXPECT_NE(o.err.find("log.csv: cannot be written completely"), std::string::npos) << o.err;
  EXPECT_EQ(dir.read("out.csv"), "the old copy\n");
  EXPECT_EQ(dir.read("log.csv"), "the old log\n");
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
  // The neighbour: with room for both, both are replaced.
  const Outcome ok = vora(dir, {"fix", "in.csv", "-o", "out.csv", "--log", "log.csv"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(dir.read("out.csv"), "the old copy\n");
  EXPECT_NE(dir.read("log.csv").find(",(empty line),,empty-lines"), std::string::npos);
}

TEST(FixTogether, TemporariesOfAKilledRunAreRemovedByTheNext) {
  ScratchDir dir;
  dir.write("in.csv", short_copy_long_log(dir));
  ChildSetup traced;
  traced.traced = true;
  traced.kill_at_rename = 1;
  const Outcome killed = vora(dir, {"fix", "in.csv", "-o", "out.csv", "--log", "log.csv"}, traced);
  if (killed.status == kCannotTrace)
    GTEST_SKIP() << "the system does not let the run be traced";
  ASSERT_TRUE(killed.killed);
  const std::vector<std::string> left = temporaries(dir);
  ASSERT_EQ(left.size(), 2u) << "the copy's and the log's";
  EXPECT_FALSE(dir.exists("out.csv"));
  // A temporary file of a command that still runs (this test) stays.
  const std::string live = ".vora-" + std::to_string(getpid()) + "-abcdef";
  dir.write(live, "being written");
  const Outcome next = vora(dir, {"fix", "in.csv", "-o", "out.csv", "--log", "log.csv"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{live});
  EXPECT_TRUE(dir.exists("out.csv"));
  EXPECT_TRUE(dir.exists("log.csv"));
}

TEST(FixInput, CutShortWhileReadIsAnError) {
  ScratchDir dir;
  const std::string line = generated(dir, "contract", 1, 0);
  std::string in;
  while (in.size() < (48u << 20))
    in += line;
  dir.write("in.csv", in);
  const std::string exe = bin_path("vora");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0)
      _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(exe.c_str(), "vora", "fix", "in.csv", "-o", "out.csv", nullptr);
    _exit(127);
  }
  // A run left stopped by a failed assertion is ended.
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};
  // The copy's temporary file is made once the head is read; the run is
  // stopped there, the return cut to a tenth, and the run let go on.
  bool seen = false;
  for (int k = 0; k < 200000 && !seen; ++k) {
    seen = !temporaries(dir).empty();
    if (!seen)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, WUNTRACED), pid);
  ASSERT_TRUE(seen);
  ASSERT_TRUE(WIFSTOPPED(raw)) << "the run ended before it could be stopped";
  ASSERT_EQ(truncate(dir.file("in.csv").c_str(), static_cast<off_t>(in.size() / 10)), 0);
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  reaper.reaped = true;
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_FALSE(dir.exists("out.csv"));
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
  // The neighbour: the same return, not changed while read, is copied.
  const std::string whole = in.substr(0, in.size() / 10 / line.size() * line.size());
  dir.write("in.csv", whole);
  const Outcome ok = vora(dir, {"fix", "in.csv", "-o", "out.csv"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(dir.read("out.csv"), whole);
}

// ---------------------------------------------------------------------------
// Every tool refuses an output option that names one of its inputs.

class OutputOverInput : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(vora(top, {"init", "."}).status, 0);
    run_dir = top.file("contract");
    contract = generated(top, "contract", 200, 20);
    person = generated(top, "person", 50, 0);
    top.write("contract/d.csv", contract);
    const Outcome run = run_child("81047", run_dir, {"81047", "d.csv", "-x"});
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
    top.write("c.csv", contract);
    top.write("p.csv", person);
    fs::create_directory(top.file("rx"));
    top.write("rx/contracts-1002.csv", contract);
  }
  // Every file under the top directory with its bytes, the ones it made
  // and keeps (.vora/) left out.
  std::vector<std::pair<std::string, std::string>> contents() const {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto &e : fs::recursive_directory_iterator(top.path())) {
      if (e.is_regular_file() && e.path().string().find("/.vora") == std::string::npos)
        all.emplace_back(e.path().string(), top.read(fs::relative(e.path(), top.path())));
    }
    std::sort(all.begin(), all.end());
    return all;
  }
  ScratchDir top;
  std::string run_dir, contract, person;
};

TEST_F(OutputOverInput, IsRefusedByEveryTool) {
  struct Case {
    std::vector<std::string> args; // run in the top directory
    std::string message;           // all of standard error
  };
  const std::vector<Case> cases = {
      {{"report", "contract", "--csv", "contract/d.csv"},
       "vora report: contract/d.csv: is the run's data file; give another name\n"},
      {{"report", "contract", "--html", "contract/81047.err"},
       "vora report: contract/81047.err: is the run's error report; give another name\n"},
      {{"report", "contract", "--json", "./contract/81047.INF"},
       "vora report: ./contract/81047.INF: is the run's information file; give another name\n"},
      {{"report", "contract", "--csv", "x.csv", "--json", "./x.csv"},
       "vora report: ./x.csv: is the --csv file; give the --json file another name\n"},
      {{"report", "--index", "contract", "--csv", "contract/81047.INF"},
       "vora report: contract/81047.INF: is the run's information file; give another name\n"},
      {{"report", "--index", "contract", "--json", "contract/d.csv"},
       "vora report: contract/d.csv: is the run's data file; give another name\n"},
      {{"crosscheck", "p.csv", "c.csv", "--csv", "p.csv"},
       "vora crosscheck: p.csv: is the person return; give another name\n"},
      {{"crosscheck", "p.csv", "c.csv", "--json", "c.csv"},
       "vora crosscheck: c.csv: is the contract return; give another name\n"},
      {{"crosscheck", "p.csv", "c.csv", "--html", "./c.csv"},
       "vora crosscheck: ./c.csv: is the contract return; give another name\n"},
      {{"batch", "--quiet", "--work", "w", "--csv", "rx/contracts-1002.csv", "rx"},
       "vora batch: rx/contracts-1002.csv: is a received return; give another name\n"},
      {{"gen", "person", "--staff-from", "c.csv", "--answers", "./c.csv"},
       "vora gen: ./c.csv: is the contract return given to --staff-from; give another name\n"},
      {{"check", "c.csv", "--csv", "./c.csv"},
       "vora check: ./c.csv: is the file to check; give another name\n"},
      {{"check", "c.csv", "--json", "here.csv", "--html", "here.csv"},
       "vora check: here.csv: is the --html page; give the --json file another name\n"},
  };
  for (const Case &c : cases) {
    const auto before = contents();
    const Outcome o = vora(top, c.args);
    EXPECT_EQ(o.status, 2) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(contents(), before) << c.message;
  }
}

// ---------------------------------------------------------------------------
// The files a command was asked for are written whatever becomes of its
// standard output: a closed pipe is a failed console write (status 4).

// Runs vora with args in dir, its standard output a pipe whose reading end
// is closed, or the file full (such as /dev/full) when one is given.
// Returns the exit status as the shell sees it.
int run_into_closed_pipe(const std::string &dir, const std::vector<std::string> &args,
                         const char *full = nullptr) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  close(fds[0]);
  if (full != nullptr) {
    close(fds[1]);
    fds[1] = open(full, O_WRONLY | O_CLOEXEC);
    if (fds[1] < 0)
      return -1;
  }
  const std::string exe = bin_path("vora");
  std::vector<std::string> words{"vora"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    dup2(fds[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST_F(OutputOverInput, FilesAreWrittenWhenStandardOutputIsAClosedPipe) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files; // written, under the top directory
  };
  const std::vector<Case> cases = {
      {{"report", "contract", "--html", "r.html", "--json", "r.json", "--top", "84"},
       {"r.html", "r.json"}},
      {{"report", "--index", "contract", "--csv", "i.csv", "--json", "i.json"},
       {"i.csv", "i.json"}},
      {{"crosscheck", "p.csv", "c.csv", "--csv", "x.csv", "--json", "x.json"}, {"x.csv", "x.json"}},
      {{"fix", "c.csv", "-o", "fixed.csv", "--log", "fixed-log.csv"},
       {"fixed.csv", "fixed-log.csv"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(run_into_closed_pipe(top.path(), c.args), 4) << c.args[0];
    for (const std::string &f : c.files) {
      EXPECT_TRUE(top.exists(f)) << c.args[0] << ": " << f;
      if (top.exists(f)) {
        EXPECT_NE(top.read(f), "") << f;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The index CSV of vora report --index guards its fields with --spreadsheet,
// as the run's CSV does, and keeps them raw without it.

TEST(IndexCsv, GuardsFormulasWithSpreadsheet) {
  ScratchDir top;
  ASSERT_EQ(vora(top, {"init", "."}).status, 0);
  const std::string data = "=HYPERLINK(\"x\")+cmd.csv";
  // Every INSTID made =1+1.
  std::string lines;
  const std::string text = generated(top, "contract", 5, 0);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const size_t a = line.find(','), b = line.find(',', a + 1);
    lines += line.substr(0, a + 1) + "=1+1" + line.substr(b) + "\n";
    at = end + 1;
  }
  top.write("contract/" + data, lines);
  const Outcome run = run_child("81047", top.file("contract"), {"81047", data, "-q"});
  ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
  struct Case {
    bool spreadsheet;
    std::string row_start; // the row's first fields
  };
  for (const Case &c : {Case{true, "contract,\"'=HYPERLINK(\"\"x\"\")+cmd.csv\",\"'=1+1\",81047,"},
                        Case{false, "contract,\"=HYPERLINK(\"\"x\"\")+cmd.csv\",=1+1,81047,"}}) {
    std::vector<std::string> args{"report", "--index", "contract", "--csv", "i.csv"};
    if (c.spreadsheet)
      args.push_back("--spreadsheet");
    const Outcome o = vora(top, args);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string csv = top.read("i.csv");
    const size_t row = csv.find("\r\n") + 2;
    EXPECT_EQ(csv.substr(row, c.row_start.size()), c.row_start) << csv;
  }
}

// ---------------------------------------------------------------------------
// vora inspect --json that fails writes a JSON document of the error, and
// standard error keeps its message.

TEST(InspectJson, AFailureIsAJsonDocumentToo) {
  ScratchDir dir;
  fs::create_directory(dir.file("sub"));
  dir.write("junk.csv", std::string("\x01\x02\x00\xff\xfe", 5) + std::string(600, '\0'));
  dir.write("good.csv", generated(dir, "contract", 5, 0));
  struct Case {
    std::vector<std::string> args;
    std::string file; // the document's file member, as JSON
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"inspect", "--json", "missing.csv"}, "\"missing.csv\"", "cannot read missing.csv"},
      {{"inspect", "--json", "sub"}, "\"sub\"", "cannot read sub: not a regular file"},
      {{"inspect", "--json"}, "null", "no file given"},
      {{"inspect", "good.csv", "--json", "--record", "staff"},
       "\"good.csv\"",
       "--record: 'staff' is not contract or person"},
  };
  for (const Case &c : cases) {
    const Outcome o = vora(dir, c.args);
    EXPECT_EQ(o.status, 2) << c.error;
    EXPECT_EQ(o.out, "{\"schema\":\"vora-error/1\",\"command\":\"inspect\",\"file\":" + c.file +
                         ",\"error\":\"" + c.error + "\",\"status\":2}\n");
    EXPECT_EQ(o.err.rfind("vora inspect: " + c.error + "\n", 0), 0u) << o.err;
  }
  // Binary data: the message's bytes as they are.
  const Outcome junk = vora(dir, {"inspect", "--json", "junk.csv"});
  EXPECT_EQ(junk.status, 2);
  EXPECT_EQ(junk.out.rfind("{\"schema\":\"vora-error/1\",\"command\":\"inspect\",\"file\":"
                           "\"junk.csv\",\"error\":\"junk.csv: binary data",
                           0),
            0u)
      << junk.out;
  // Without --json nothing goes to standard output; a good file is no error.
  EXPECT_EQ(vora(dir, {"inspect", "missing.csv"}).out, "");
  EXPECT_EQ(vora(dir, {"inspect", "--json", "good.csv"}).out.find("vora-error"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The data file that a working directory's information file names is read
// only when it lies inside that directory: a planted information file that
// names ../../secret (or a link to it) shows none of its values.

TEST_F(OutputOverInput, ADataFileOutsideTheWorkingDirectoryIsNotRead) {
  // The secret holds the run's own bytes, so that every check of the data
  // file against the information file holds; its first INSTID is what the
  // report would show of it.
  top.write("secret.csv", contract);
  const size_t comma = contract.find(',') + 1;
  const std::string institution = contract.substr(comma, contract.find(',', comma) - comma);
  fs::create_symlink("../secret.csv", top.file("contract/inside.csv"));
  const std::string inf = top.read("contract/81047.INF");
  const std::string recorded = "Arg001=d.csv\r\n";
  const size_t at = inf.find(recorded);
  ASSERT_NE(at, std::string::npos);
  struct Case {
    std::string named; // Arg001 as planted
    bool read;         // the data file is read
  };
  for (const Case &c : {Case{"../secret.csv", false}, Case{"inside.csv", false},
                        Case{top.path() + "/secret.csv", false}, Case{"d.csv", true},
                        Case{"./d.csv", true}, Case{top.path() + "/contract/d.csv", true}}) {
    top.write("contract/81047.INF",
              inf.substr(0, at) + "Arg001=" + c.named + "\r\n" + inf.substr(at + recorded.size()));
    const Outcome o = vora(top, {"report", "contract", "--json", "r.json", "--no-history"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string json = top.read("r.json");
    const std::string note =
        "\"data_note\":\"the data file " + c.named + " lies outside contract: it is not read";
    EXPECT_EQ(json.find(note) != std::string::npos, !c.read) << c.named;
    EXPECT_EQ(json.find("\"institution\":\"" + institution + "\"") != std::string::npos, c.read)
        << c.named;
  }
  // The batch, given the working directory, does not run the program on
  // it (a run would write its findings of other bytes into the report).
  top.write("secret.csv", person);
  top.write("contract/81047.INF",
            inf.substr(0, at) + "Arg001=../secret.csv\r\n" + inf.substr(at + recorded.size()));
  const std::string report = top.read("contract/81047.err");
  const Outcome batch =
      vora(top, {"batch", "--quiet", "--work", "w", "--csv", "b.csv", "contract"});
  EXPECT_EQ(batch.status, 2) << batch.err;
  EXPECT_NE(
      top.read("b.csv").find("the data file ../secret.csv that contract names lies outside it"),
      std::string::npos)
      << top.read("b.csv");
  EXPECT_EQ(top.read("contract/81047.err"), report) << "the program ran on the secret";
  // Nor does the crosscheck read it as the directory's contract return.
  top.write("secret.csv", contract);
  top.write("p.csv", person);
  const Outcome cross = vora(top, {"crosscheck", "p.csv", "contract", "--json", "x.json"});
  EXPECT_EQ(cross.status, 2) << cross.out << cross.err;
  EXPECT_NE(cross.err.find("names the data file ../secret.csv, which lies outside contract"),
            std::string::npos)
      << cross.err;
  EXPECT_FALSE(top.exists("x.json"));
}

TEST_F(OutputOverInput, AStandardOutputThatCannotBeWrittenIsStatus4) {
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  const std::vector<std::vector<std::string>> commands = {
      {"inspect", "c.csv"},
      {"inspect", "--json", "c.csv"},
      {"fix", "c.csv", "-o", "fixed.csv"},
      {"report", "contract"},
      {"report", "--index", "contract"},
      {"crosscheck", "p.csv", "c.csv"},
      {"gen", "contract", "--lines", "3"},
      {"--version"},
  };
  for (const auto &args : commands) {
    EXPECT_EQ(run_into_closed_pipe(top.path(), args, "/dev/full"), 4) << args[0];
    EXPECT_EQ(run_into_closed_pipe(top.path(), args), 4) << args[0] << " into a closed pipe";
  }
}

} // namespace
} // namespace vora_test

// hostile_inputs_test.cpp - vora report with what an attacker or an unlucky
// user leaves in a working directory: an information file whose data file
// is a device or a FIFO, an error report that is a FIFO, a value of 50 MB,
// and values that a spreadsheet would compute.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_support.h"
#include "scratch.h"

namespace report_test {
namespace {

// The address and thread sanitizers reserve terabytes of address space, so
// a limit on the address space cannot be set for programs built with them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#else
constexpr bool kSanitizer = false;
#endif

// A working directory after a run of 81047 on a return with errors.
void run_contracts(const ScratchDir &dir) {
  lay_out_kit(dir, "81047");
  dir.write("data.csv", generated_return("contract", "csv", 200, 5, 11));
  const vora_test::RunResult r = run_validation(dir, "81047", {"-x"});
  ASSERT_EQ(r.status, 0) << r.err;
}

// Replaces the first from in the file name of dir with to.
void replace_first(const ScratchDir &dir, const std::string &name, const std::string &from,
                   const std::string &to) {
  std::string text = dir.read(name);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  dir.write(name, text);
}

vora_test::RunResult report(const ScratchDir &dir, const std::vector<std::string> &args) {
  std::vector<std::string> line = {"report"};
  line.insert(line.end(), args.begin(), args.end());
  return vora_test::run_program(vora_test::bin_path("vora"), line, dir.path());
}

// The data file that the information file names is a device or a FIFO: it
// is read as a missing data file, never read without end or waited on.
TEST(ReportHostile, DataFileThatIsADeviceOrAFifoIsNotRead) {
  for (const char *named : {"/dev/zero", "pipe.csv"}) {
    ScratchDir dir;
    run_contracts(dir);
    ASSERT_EQ(mkfifo(dir.file("pipe.csv").c_str(), 0666), 0);
    replace_first(dir, "81047.INF", "Arg001=data.csv", std::string("Arg001=") + named);
    const auto start = std::chrono::steady_clock::now();
    const vora_test::RunResult r = report(dir, {"--csv", "e.csv"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << named << ": " << r.err;
    EXPECT_LT(seconds, 20.0) << named;
    EXPECT_NE(dir.read("e.csv").find("line,key,field_no"), std::string::npos) << named;
  }
}

TEST(ReportHostile, ReportThatIsAFifoIsRefused) {
  ScratchDir dir;
  run_contracts(dir);
  ASSERT_EQ(std::remove(dir.file("81047.err").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("81047.err").c_str(), 0666), 0);
  const vora_test::RunResult r = report(dir, {});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("81047.err: is not a regular file"), std::string::npos) << r.err;
}

// One value of 50 MB: the outputs hold its first 4,096 bytes and the mark,
// and the memory of the run does not grow with it.
TEST(ReportHostile, AHugeValueIsCutAndMarked) {
  ScratchDir dir;
  run_contracts(dir);
  std::string err = dir.read("81047.err");
  const size_t line = err.find("\n0000");
  ASSERT_NE(line, std::string::npos);
  const size_t open = err.find(" <", line) + 2;
  const size_t close = err.find('>', open);
  const size_t huge = size_t{50} << 20;
  err.replace(open, close - open, std::string(huge, 'A'));
  dir.write("81047.err", err);
  err.clear();
  err.shrink_to_fit();

  std::string command = "cd '" + dir.path() + "' && ";
  if (!kSanitizer)
    command += "ulimit -v 400000 && "; // far below the value's copies, above the run's needs
  command += "'" + vora_test::bin_path("vora") +
             "' report --csv e.csv --json e.json --html e.html > out 2> err";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << dir.read("err");
  const std::string cut =
      std::string(4096, 'A') + " [cut: " + std::to_string(huge) + " bytes in all]";
  const std::string csv = dir.read("e.csv");
  EXPECT_NE(csv.find("," + cut + ",rule\r\n"), std::string::npos);
  EXPECT_EQ(csv.find(std::string(4097, 'A')), std::string::npos);
  EXPECT_NE(dir.read("e.json").find("\"value\":\"" + cut + "\""), std::string::npos);
  EXPECT_LT(csv.size(), size_t{1} << 20);
}

// A value that a spreadsheet would compute, guarded with --spreadsheet and
// raw without it.
TEST(ReportHostile, SpreadsheetGuardsFormulasInTheCsv) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  std::string data = generated_return("contract", "csv", 20, 0, 5);
  // GRADE, the eleventh field of the first line, becomes a formula.
  size_t at = 0;
  for (int k = 0; k < 10; ++k)
    at = data.find(',', at) + 1;
  data.replace(at, data.find(',', at) - at, "=2*3");
  dir.write("data.csv", data);
  ASSERT_EQ(run_validation(dir, "81047", {"-x"}).status, 0);
  ASSERT_EQ(report(dir, {"--csv", "raw.csv"}).status, 0);
  const vora_test::RunResult guarded = report(dir, {"--csv", "safe.csv", "--spreadsheet"});
  ASSERT_EQ(guarded.status, 0) << guarded.err;
  EXPECT_NE(dir.read("raw.csv").find(",=2*3,rule\r\n"), std::string::npos) << dir.read("raw.csv");
  EXPECT_NE(dir.read("safe.csv").find(",\"'=2*3\",rule\r\n"), std::string::npos)
      << dir.read("safe.csv");
  const vora_test::RunResult alone = report(dir, {"--spreadsheet"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--spreadsheet goes with --csv FILE"), std::string::npos) << alone.err;
}

// An output name that is a link or a device is refused and left as it is.
TEST(ReportHostile, OutputsAreNeverWrittenThroughALink) {
  ScratchDir dir;
  run_contracts(dir);
  ScratchDir elsewhere;
  elsewhere.write("victim", "keep\n");
  ASSERT_EQ(symlink(elsewhere.file("victim").c_str(), dir.file("e.csv").c_str()), 0);
  const vora_test::RunResult r = report(dir, {"--csv", "e.csv"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("e.csv: exists and is not a regular file"), std::string::npos) << r.err;
  EXPECT_EQ(elsewhere.read("victim"), "keep\n");
  const vora_test::RunResult full = report(dir, {"--json", "/dev/full"});
  EXPECT_EQ(full.status, 2);
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A summary that cannot reach the console is no success.
TEST(ReportHostile, AFullStandardOutputIsNoSuccess) {
  ScratchDir dir;
  run_contracts(dir);
  const std::string line =
      "cd '" + dir.path() + "' && '" + vora_test::bin_path("vora") + "' report > /dev/full 2> err";
  const int raw = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 4);
  EXPECT_EQ(dir.read("err").rfind("vora: cannot write to standard output: ", 0), 0u)
      << dir.read("err");
}

} // namespace
} // namespace report_test

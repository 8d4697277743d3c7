// report_main_test.cpp - `vora report` called in the test's own process:
// --program picks one of the kit's programs by its code when both ran in a
// directory, and refuses anything else, a record's kind included.
#include "report_main.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_support.h"

namespace report_test {
namespace {

struct InProcess {
  int status;
  std::string out;
  std::string err;
};

InProcess call_report(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = report_main(static_cast<int>(words.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  InProcess r;
  r.status = status;
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

struct ProgramCase {
  const char *name;
  const char *program; // the value of --program
  int status;          // what report_main returns
  const char *out_has; // a text that standard output holds (or "")
  const char *err_has; // a text that standard error holds (or "")
};

class ReportProgram : public testing::TestWithParam<ProgramCase> {};

// Both programs ran in one directory: --program chooses which run is read.
TEST_P(ReportProgram, ChoosesTheRunByCode) {
  const ProgramCase &c = GetParam();
  const ScratchDir dir;
  lay_out_kit(dir, "81047");
  lay_out_kit(dir, "81046");
  dir.write("contract.csv", generated_return("contract", "csv", 4, 0, 7));
  dir.write("person.csv", generated_return("person", "csv", 4, 0, 7));
  ASSERT_EQ(run_validation(dir, "81047", {}, "contract.csv").status, 1);
  ASSERT_EQ(run_validation(dir, "81046", {}, "person.csv").status, 1);

  const InProcess r = call_report({"report", dir.path(), "--program", c.program, "--top", "0"});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReportProgram,
    testing::Values(
        ProgramCase{"contract", "81047", 0, ": 81047 (contract record)\n  Directory   ", ""},
        ProgramCase{"person", "81046", 0, ": 81046 (person record)\n  Directory   ", ""},
        ProgramCase{"kind", "person", 2, "",
                    "vora report: --program needs 81047 or 81046, not 'person'"},
        ProgramCase{"variant", "81147", 2, "",
                    "vora report: --program needs 81047 or 81046, not '81147'"}),
    [](const testing::TestParamInfo<ProgramCase> &info) { return info.param.name; });

} // namespace
} // namespace report_test

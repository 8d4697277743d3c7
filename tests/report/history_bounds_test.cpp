// history_bounds_test.cpp - the run history within its bounds: a file
// larger than a history can be, or holding more runs than it keeps, is
// refused without being read whole and set aside by the report; a history
// holds the runs of one institution, and the run of another starts that
// institution's own while the first is kept apart and taken up again.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history.h"
#include "report_support.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// The heading of a history of 81047 with no institution named.
const std::string kHeading = std::string("VORAHIS1") + "81047" + std::string(3, '\0');

// A history file of runs: one with three keys, written by the report's own
// writer, for institution.
std::string written(const ScratchDir &dir, const std::string &institution, int runs) {
  std::vector<vora_report::HistoryRun> list;
  for (int k = 1; k <= runs; ++k)
    list.push_back({static_cast<uint64_t>(k), 1000 * k, 10, 3, true, {1, 2, 3}, {}});
  std::string problem;
  EXPECT_TRUE(
      vora_report::write_history(dir.file("w.history"), "81047", list, problem, institution))
      << problem;
  return read_path(dir.file("w.history"));
}

TEST(HistoryBounds, KeepsTheInstitutionAndRefusesWhatIsBeyondItsBounds) {
  const ScratchDir dir;
  vora_report::HistoryContents back;
  std::string problem;
  const std::string of1010 = written(dir, "1010", 3);
  ASSERT_TRUE(vora_report::read_history(dir.file("w.history"), "81047", back, problem)) << problem;
  EXPECT_EQ(back.institution, "1010");
  ASSERT_EQ(back.runs.size(), 3u);
  EXPECT_EQ(back.runs.back().keys, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_FALSE(back.runs.front().has_keys); // only the last two keep theirs

  struct Bad {
    const char *name;
    std::string bytes;
    const char *said;
    bool beyond_bound;
  };
  const std::vector<Bad> bad = {
      // A heading and then zeros: read as runs, without end.
      {"ZerosAfterTheHeading", kHeading + std::string(1 << 20, '\0'),
       "holds more runs than a history keeps (24)", true},
      {"OneRunMoreThanKept", kHeading + std::string(25 * 40, '\0'),
       "holds more runs than a history keeps", true},
      {"ThreeRunsWithKeys",
       written(dir, "", 2) + of1010.substr(16 + 4 + 2 * 40 + 3 * 8, 40 + 3 * 8), "is damaged",
       false},
      {"InstitutionTooLong",
       std::string("VORAHIS1") + "81047" + '\x40' + std::string(2, '\0') + std::string(64, '1'),
       "is damaged", false},
      {"InstitutionCut", of1010.substr(0, 18), "is damaged", false},
  };
  for (const Bad &b : bad) {
    dir.write("bad.history", b.bytes);
    problem.clear();
    EXPECT_FALSE(vora_report::read_history(dir.file("bad.history"), "81047", back, problem))
        << b.name;
    EXPECT_NE(problem.find(b.said), std::string::npos) << b.name << ": " << problem;
    EXPECT_EQ(back.beyond_bound, b.beyond_bound) << b.name;
    EXPECT_TRUE(back.runs.empty()) << b.name;
  }
  // A file of 4 GB (sparse: it takes no room) is refused by its size.
  {
    const std::string big = dir.file("big.history");
    dir.write("big.history", kHeading);
    ASSERT_EQ(truncate(big.c_str(), off_t{4} << 30), 0);
    problem.clear();
    EXPECT_FALSE(vora_report::read_history(big, "81047", back, problem));
    EXPECT_NE(problem.find("is larger than a history can be (4,294,967,296 bytes)"),
              std::string::npos)
        << problem;
    EXPECT_TRUE(back.beyond_bound);
  }
}

// A working directory of 81047 in which returns of two institutions run
// in turn, each reported.
class HistoryOfInstitutions : public ::testing::Test {
protected:
  void SetUp() override {
    lay_out_kit(dir, "81047");
    base = generated_return("contract", "csv", 60, 20, 4);
  }
  // The return with every INSTID (the second field) set to institution.
  std::string of(const std::string &institution) const {
    std::string out;
    size_t at = 0;
    while (at < base.size()) {
      const size_t end = base.find('\n', at);
      const std::string line = base.substr(at, end - at);
      const size_t a = line.find(','), b = line.find(',', a + 1);
      out += line.substr(0, a + 1) + institution + line.substr(b) + "\n";
      at = end + 1;
    }
    return out;
  }
  // Runs the return of institution and reports it; standard error of the
  // report and the JSON document.
  std::pair<std::string, std::string> run_and_report(const std::string &institution) {
    dir.write("data.csv", of(institution));
    const vora_test::RunResult run = run_validation(dir, "81047", {"-e0"});
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
    const vora_test::RunResult r = vora_test::run_program(
        vora_test::bin_path("vora"), {"report", ".", "--json", "r.json"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return {r.err, read_path(dir.file("r.json"))};
  }
  ScratchDir dir;
  std::string base;
};

TEST_F(HistoryOfInstitutions, AnotherInstitutionStartsItsOwnHistory) {
  run_and_report("1010");
  const auto [second_err, second] = run_and_report("1010");
  EXPECT_NE(second.find("\"since\":{\"source\":"), std::string::npos) << second.substr(0, 400);
  // Institution 1999 in the same directory: nothing to compare with.
  const auto [other_err, other] = run_and_report("1999");
  EXPECT_NE(other_err.find("this is the first run of institution 1999 here (81047): it starts "
                           "the institution's own history"),
            std::string::npos)
      << other_err;
  EXPECT_NE(other_err.find("the history of institution 1010 is kept apart in "
                           ".vora/81047-1010.history"),
            std::string::npos)
      << other_err;
  EXPECT_EQ(other.find("\"since\":{\"source\":"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.file(".vora/81047-1010.history")));
  // 1010 again: its own history is taken up, and compared with its last run.
  const auto [back_err, back] = run_and_report("1010");
  EXPECT_EQ(back_err.find("first run"), std::string::npos) << back_err;
  EXPECT_NE(back.find("\"since\":{\"source\":"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file(".vora/81047-1010.history")));
  EXPECT_TRUE(fs::exists(dir.file(".vora/81047-1999.history")));
  vora_report::HistoryContents now;
  std::string problem;
  ASSERT_TRUE(vora_report::read_history(dir.file(".vora/81047.history"), "81047", now, problem));
  EXPECT_EQ(now.institution, "1010");
  EXPECT_EQ(now.runs.size(), 3u);
}

TEST_F(HistoryOfInstitutions, AHistoryBeyondItsBoundsIsSetAside) {
  run_and_report("1010");
  const std::string path = dir.file(".vora/81047.history");
  dir.write(".vora/81047.history", kHeading);
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0); // a heading and 1 GB of zeros
  const auto [err, json] = run_and_report("1010");
  EXPECT_NE(err.find("is larger than a history can be (1,073,741,824 bytes): set aside as "),
            std::string::npos)
      << err;
  EXPECT_EQ(fs::file_size(path + ".set-aside"), uintmax_t{1} << 30);
  EXPECT_LT(fs::file_size(path), 4096u) << "the history is started again";
}

} // namespace
} // namespace report_test

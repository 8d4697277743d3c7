// spreadsheet_test.cpp - real spreadsheet round trips: LibreOffice opens
// generated returns of both records and saves them again as a person
// would (CSV, ';' CSV, "Unicode text", and through .xlsx), and the one
// `vora fix` command that `vora inspect` prints gives back the clean return
// byte for byte, changing nothing unlogged.  LibreOffice is slow to start,
// so each save converts both returns in one call, in a profile of its own.
// Skipped, saying so, where soffice is not installed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "no_harm.h"

namespace vora_test {
namespace {

namespace fs = std::filesystem;

// soffice on PATH, or "".
std::string find_soffice() {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ec;
    if (!dir.empty() && fs::is_regular_file(fs::path(dir) / "soffice", ec))
      return (fs::path(dir) / "soffice").string();
  }
  return {};
}

struct Save {
  const char *name;
  std::vector<std::string> convert; // soffice's --convert-to, one call each, the last one's
                                    // files read
  const char *extension;            // of the files the last call writes
  bool tabs;                        // the save has tabs between fields
  std::vector<std::string> kinds;   // named by inspect, for both records (the contract's
                                    // proportions are number-format findings too)
};

// The words of the command line after "To repair it:".
std::vector<std::string> repair_command(const std::string &inspect) {
  const std::string head = "To repair it:\n  vora ";
  const size_t at = inspect.find(head);
  if (at == std::string::npos)
    return {};
  const size_t from = at + head.size();
  std::stringstream words(inspect.substr(from, inspect.find('\n', from) - from));
  std::vector<std::string> w;
  for (std::string s; words >> s;)
    w.push_back(s);
  return w;
}

TEST(SpreadsheetRoundTrip, TheOneFixGivesBackTheCleanReturn) {
  const std::string soffice = find_soffice();
  if (soffice.empty())
    GTEST_SKIP() << "soffice is not installed (Debian: libreoffice-calc-nogui): the "
                    "spreadsheet round trips are skipped";
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string records[] = {"contract", "person"};
  std::string clean[2];
  fs::create_directory(top.file("src"));
  for (int r = 0; r < 2; ++r) {
    RunResult g = run_vora({"gen", records[r], "--lines", "150", "--seed", "21", "--country", "1"},
                           top.path());
    ASSERT_EQ(g.status, 0) << g.err;
    clean[r] = g.out;
    std::ofstream(top.file("src/" + records[r] + ".csv"), std::ios::binary) << clean[r];
  }
  const std::string profile = "-env:UserInstallation=file://" + top.file("profile");
  const Save saves[] = {
      {"csv", {"csv"}, "csv", false, {"leading-zeros"}},
      {"semicolons",
       {"csv:Text - txt - csv (StarCalc):59,34,76"},
       "csv",
       false,
       {"delimiter", "leading-zeros"}},
      {"unicode-text",
       {"txt:Text - txt - csv (StarCalc):9,34,65535"},
       "txt",
       true,
       {"encoding", "leading-zeros"}},
      {"xlsx", {"xlsx", "csv"}, "csv", false, {"leading-zeros"}},
  };
  for (const Save &save : saves) {
    SCOPED_TRACE(save.name);
    // Each call converts the files of the call before (the sources first).
    std::string from = top.file("src");
    std::string ext = "csv";
    for (size_t k = 0; k < save.convert.size(); ++k) {
      const std::string out = top.file(std::string(save.name) + "-" + std::to_string(k));
      std::vector<std::string> args = {"--headless",    profile,    "--convert-to",
                                       save.convert[k], "--outdir", out};
      for (const std::string &r : records)
        args.push_back(from + "/" + r + "." + ext);
      RunResult c = run_program(soffice, args, top.path());
      ASSERT_EQ(c.status, 0) << c.out << c.err;
      from = out;
      // The extension of the files written: the filter's name up to ':'.
      ext = k + 1 == save.convert.size() ? save.extension
                                         : save.convert[k].substr(0, save.convert[k].find(':'));
    }
    for (int r = 0; r < 2; ++r) {
      SCOPED_TRACE(records[r]);
      const std::string dir = top.file(records[r]);
      const std::string saved = read_text(from + "/" + records[r] + "." + ext);
      ASSERT_FALSE(saved.empty());
      std::ofstream(dir + "/saved.csv", std::ios::binary) << saved;
      RunResult inspect = run_vora({"inspect", "saved.csv"}, dir);
      EXPECT_EQ(inspect.status, 1) << inspect.out;
      std::vector<std::string> kinds = save.kinds;
      if (r == 0)
        kinds.push_back("number-format");
      for (const std::string &kind : kinds)
        EXPECT_NE(inspect.out.find("[" + kind + "] "), std::string::npos) << kind << inspect.out;
      EXPECT_EQ(inspect.out.find("[column-order]"), std::string::npos) << inspect.out;
      std::vector<std::string> command = repair_command(inspect.out);
      ASSERT_FALSE(command.empty()) << inspect.out;
      command.push_back("--log");
      command.push_back("changes.csv");
      RunResult fix = run_vora(command, dir);
      EXPECT_EQ(fix.status, 0) << fix.out << fix.err;
      std::string expected = clean[r];
      if (save.tabs)
        std::replace(expected.begin(), expected.end(), ',', '\t');
      const std::string fixed = read_text(dir + "/saved-fixed.csv");
      EXPECT_TRUE(fixed == expected) << "the repaired copy is not the clean return";
      EXPECT_EQ(no_harm_fault(saved, fixed, read_text(dir + "/changes.csv"), records[r],
                              save.tabs ? "tab" : "csv"),
                "");
    }
  }
}

} // namespace
} // namespace vora_test

// batch_test.cpp - `vora batch` on folders of generated returns: the runs,
// their rows in the index against each run's own information file and
// report, the re-run of changed returns only, the country list, and a stop
// by SIGINT in the middle of a batch.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../report/json_check.h"
#include "../report/report_support.h"
#include "batch_support.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using batch_test::institution_of;
using batch_test::parse_json;
using batch_test::progress_lines;
using batch_test::return_of_new_institution;
using batch_test::rows_by_return;
using batch_test::run_vora;
using report_test::generated_return;
using report_test::inf_count;
using report_test::Json;
using vora_test::RunResult;
using vora_test::ScratchDir;

// The rule numbers of an error report's lines (-x layout: line, key,
// field number, field, rule, severity ...).
std::set<int> rules_of_report(const std::string &text) {
  std::set<int> rules;
  std::istringstream in(text);
  static const std::regex line(R"(^(\d{8}) +\S+ +\d+ +\S+ +(\d{6}) +(\d{4}) )");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line))
      rules.insert(std::stoi(m[2]));
  }
  return rules;
}

// A folder of returns: two clean and two with errors of the contract record
// (one of them over the error limit), a person return, one with a short line
// that stops its run, and a file that is no return.
struct Received {
  ScratchDir top;
  std::string in;
  std::map<std::string, std::string> texts; // by file name
  std::set<std::string> institutions;

  Received() : in(top.file("in")) {
    fs::create_directory(in);
    add("a-clean.csv", return_of_new_institution("contract", 40, 0, 1, institutions));
    add("b-errors.csv", return_of_new_institution("contract", 120, 8, 30, institutions));
    add("c-limit.csv", return_of_new_institution("contract", 1400, 100, 60, institutions));
    add("d-person.csv", return_of_new_institution("person", 90, 6, 90, institutions));
    std::string broken = return_of_new_institution("contract", 30, 0, 120, institutions);
    // Line 12 loses its last fields: the run stops there.
    size_t at = 0;
    for (int k = 0; k < 11; ++k)
      at = broken.find('\n', at) + 1;
    broken.replace(at, broken.find('\n', at) - at, broken.substr(at, 40));
    add("e-broken.csv", broken);
    add("f-junk.txt", "this is no return\n");
    // A second return of b's institution, older than b, larger than a
    // block and with no line feed at its end: superseded by b and not run,
    // its lines counted all the same.
    std::string twice;
    while (twice.size() < 600000)
      twice += texts["b-errors.csv"];
    twice.pop_back();
    add("g-again.csv", twice);
    fs::last_write_time(in + "/g-again.csv",
                        fs::last_write_time(in + "/b-errors.csv") - std::chrono::hours(1));
  }
  void add(const std::string &name, const std::string &text) {
    texts[name] = text;
    std::FILE *f = std::fopen((in + "/" + name).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
};

TEST(Batch, EveryReturnIsARowThatAgreesWithItsRun) {
  Received r;
  const std::string work = r.top.file("work");
  const RunResult run = run_vora({"batch", "--work", work, "--country", "1", "--jobs", "3",
                                  "--json", work + "/index.json", r.in},
                                 r.top.path());
  EXPECT_EQ(run.status, 2) << run.err; // a stopped run and one that could not run
  // Progress counts the return that could not run (the one superseded is
  // no failure) and the two runs that stopped early.
  EXPECT_NE(run.err.find("vora batch: 5 runs, 1 could not run, 2 stopped early\n"),
            std::string::npos)
      << run.err;
  for (const char *stopped :
       {"stopped early: error limit after line ", "stopped early: structure error at line 12"})
    EXPECT_NE(run.err.find(stopped), std::string::npos) << run.err;
  const Json doc = parse_json(r.top.read("work/index.json"));
  ASSERT_EQ(doc["index"].items.size(), r.texts.size());
  const auto rows = rows_by_return(doc);

  struct Expected {
    const char *file;
    const char *outcome;
    bool stopped;
  };
  const Expected expected[] = {
      {"a-clean.csv", "clean", false},           {"b-errors.csv", "errors", false},
      {"c-limit.csv", "error-limit", true},      {"d-person.csv", "errors", false},
      {"e-broken.csv", "structure-error", true}, {"f-junk.txt", "not-run", false},
      {"g-again.csv", "not-run", false},
  };
  for (const Expected &e : expected) {
    SCOPED_TRACE(e.file);
    ASSERT_TRUE(rows.count(e.file));
    const Json &row = *rows.at(e.file);
    EXPECT_EQ(row["outcome"].text, e.outcome);
    EXPECT_EQ(row["stopped_early"].flag, e.stopped);
    const std::string text = r.texts.at(e.file);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
                         (text.back() == '\n' ? 0 : 1);
    if (row["outcome"].text == "not-run") {
      EXPECT_FALSE(row["has_run"].flag);
      EXPECT_EQ(row["lines"].value, static_cast<double>(lines));
      EXPECT_NE(row["outcome_text"].text.find(std::string(e.file) == "f-junk.txt"
                                                  ? "RECID"
                                                  : "superseded by " + r.in + "/b-errors.csv"),
                std::string::npos)
          << row["outcome_text"].text;
      continue;
    }
    const std::string code = row["program"].text;
    EXPECT_EQ(code, std::string(e.file) == "d-person.csv" ? "81046" : "81047");
    EXPECT_EQ(row["institution"].text, institution_of(text));
    EXPECT_EQ(row["country"].text, "England");
    const std::string dir = work + "/" + row["institution"].text + "-" + code;
    EXPECT_EQ(row["directory"].text, dir);
    // The original is only read; the working directory holds its bytes
    // under the batch's own name, and nothing under the received one.
    EXPECT_EQ(report_test::read_path(r.in + "/" + e.file), text);
    EXPECT_EQ(report_test::read_path(dir + "/return.csv"), text);
    EXPECT_FALSE(fs::exists(dir + "/" + e.file));
    const std::string inf = report_test::read_path(dir + "/" + code + ".INF");
    EXPECT_EQ(row["lines"].value, static_cast<double>(lines));
    if (row["outcome"].text == "structure-error") {
      // No counts in the information file: the run stopped at line 12.
      EXPECT_EQ(inf_count(inf, "NumberOfRecords"), -1);
      EXPECT_EQ(row["stopped_at_line"].value, 12);
      EXPECT_EQ(row["records"].value, 11);
      EXPECT_EQ(row["outcome_label"].text, "structure error at line 12");
      EXPECT_FALSE(row["notes"].items.empty()); // what inspect found
      continue;
    }
    EXPECT_NE(inf.find("Arg003=-g1"), std::string::npos) << inf;
    EXPECT_EQ(row["records"].value, inf_count(inf, "NumberOfRecords"));
    EXPECT_EQ(row["errors"].value, inf_count(inf, "NumberOfErrors"));
    EXPECT_EQ(row["warnings"].value, inf_count(inf, "NumberOfWarnings"));
    if (e.stopped) {
      EXPECT_LT(row["records"].value, static_cast<double>(lines));
      EXPECT_EQ(row["outcome_label"].text,
                "error limit after line " + std::to_string(inf_count(inf, "NumberOfRecords")));
    }
    // The top rule is one the report names; the page is beside the index.
    const std::set<int> reported =
        rules_of_report(report_test::read_path(dir + "/" + code + ".err"));
    if (row["errors"].value > 0) {
      EXPECT_TRUE(reported.count(static_cast<int>(row["top_rule"].value)));
    }
    const std::string page = row["institution"].text + "-" + code + ".html";
    EXPECT_EQ(row["page"].text, "./" + page);
    EXPECT_TRUE(fs::is_regular_file(work + "/" + page));
  }
  // The totals mark the two runs that stopped early, and hold every run.
  EXPECT_EQ(doc["totals"]["stopped"].value, 2);
  EXPECT_EQ(doc["totals"]["runs"].value, 5);
  EXPECT_EQ(doc["totals"]["failed"].value, 2);
  double errors = 0;
  for (const Json &row : doc["index"].items)
    errors += row["errors"].value;
  EXPECT_EQ(doc["totals"]["errors"].value, errors);

  // Rules across institutions: each rule's count of institutions is that of
  // the reports that name it.
  std::map<std::pair<std::string, int>, int> named;
  for (const Json &row : doc["index"].items) {
    if (!row["has_run"].flag)
      continue;
    const std::string code = row["program"].text;
    for (int rule :
         rules_of_report(report_test::read_path(row["directory"].text + "/" + code + ".err")))
      ++named[{code, rule}];
  }
  ASSERT_FALSE(doc["rules"].items.empty());
  EXPECT_EQ(doc["rules"].items.size(), named.size());
  double last = 1e9;
  for (const Json &rule : doc["rules"].items) {
    const auto key = std::make_pair(rule["program"].text, static_cast<int>(rule["rule"].value));
    EXPECT_EQ(rule["institutions"].value, named[key]) << key.second;
    EXPECT_LE(rule["institutions"].value, last);
    last = rule["institutions"].value;
  }
}

TEST(Batch, ASecondBatchRunsOnlyTheReturnsThatChanged) {
  ScratchDir top;
  const std::string in = top.file("in"), work = top.file("work");
  fs::create_directory(in);
  std::set<std::string> used;
  std::vector<std::string> names;
  for (int k = 0; k < 3; ++k) {
    names.push_back("r" + std::to_string(k) + ".csv");
    top.write("in/" + names.back(),
              return_of_new_institution("contract", 50, 4, 10 + 20 * k, used));
  }
  const std::vector<std::string> line = {"batch", "--work", work, "--country", "1", in};
  const RunResult first = run_vora(line, top.path());
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_EQ(progress_lines(first.err).size(), 3u) << first.err;

  // One return changed in place (its last line replaced by its first, so
  // the size stays); another only touched; the third left alone.
  std::string text = top.read("in/r0.csv");
  const std::string first_line = text.substr(0, text.find('\n') + 1);
  text.replace(text.rfind('\n', text.size() - 2) + 1, std::string::npos, first_line);
  ASSERT_EQ(text.size(), top.read("in/r0.csv").size());
  top.write("in/r0.csv", text);
  const std::string changed = institution_of(text);
  fs::last_write_time(top.file("in/r1.csv"),
                      fs::last_write_time(top.file("in/r1.csv")) + std::chrono::seconds(5));

  const RunResult second = run_vora(line, top.path());
  EXPECT_EQ(second.status, 1) << second.err;
  const std::vector<std::string> ran = progress_lines(second.err);
  ASSERT_EQ(ran.size(), 1u) << second.err;
  EXPECT_NE(ran[0].find(" " + changed + " 81047"), std::string::npos) << ran[0];
  // The changed run's report is of the new bytes: its last line is a copy.
  EXPECT_EQ(report_test::read_path(work + "/" + changed + "-81047/return.csv"), text);

  // Nothing changed: nothing runs, and the index still has every row.
  const RunResult third = run_vora(
      {"batch", "--work", work, "--country", "1", "--csv", "-", "--quiet", in}, top.path());
  EXPECT_EQ(third.status, 1);
  EXPECT_TRUE(progress_lines(third.err).empty()) << third.err;
  EXPECT_EQ(std::count(third.out.begin(), third.out.end(), '\n'), 4) << third.out;

  // Another command (a switch, or --all) runs them all again.
  std::vector<std::string> with_switch = line;
  with_switch.insert(with_switch.end() - 1, {"--", "-w0"});
  EXPECT_EQ(progress_lines(run_vora(with_switch, top.path()).err).size(), 3u);
  std::vector<std::string> all = with_switch;
  all.insert(all.begin() + 1, "--all");
  EXPECT_EQ(progress_lines(run_vora(all, top.path()).err).size(), 3u);
}

TEST(Batch, TheCountryListGivesEachInstitutionItsSwitch) {
  ScratchDir top;
  const std::string in = top.file("in"), work = top.file("work");
  fs::create_directory(in);
  std::set<std::string> used;
  const std::string wales = return_of_new_institution("contract", 30, 0, 5, used, "3");
  const std::string other = return_of_new_institution("person", 30, 0, 40, used, "1");
  top.write("in/wales.csv", wales);
  top.write("in/other.csv", other);
  top.write("countries.csv", "institution,country\n" + institution_of(wales) + ",Wales\n9999,1\n");
  const RunResult r = run_vora({"batch", "--work", work, "--countries", top.file("countries.csv"),
                                "--json", "-", "--quiet", in},
                               top.path());
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  const Json doc = parse_json(r.out);
  const auto rows = rows_by_return(doc);
  ASSERT_EQ(rows.size(), 2u);
  const Json &w = *rows.at("wales.csv");
  const Json &o = *rows.at("other.csv");
  EXPECT_EQ(w["country"].text, "Wales");
  EXPECT_TRUE(w["notes"].items.empty());
  EXPECT_EQ(o["country"].text, "none");
  ASSERT_EQ(o["notes"].items.size(), 1u);
  EXPECT_NE(o["notes"].items[0].text.find("not in"), std::string::npos);
  EXPECT_NE(report_test::read_path(w["directory"].text + "/81047.INF").find("=-g3"),
            std::string::npos);
  EXPECT_EQ(report_test::read_path(o["directory"].text + "/81046.INF").find("=-g"),
            std::string::npos);
}

TEST(Batch, ReturnsThatCannotRunAreRowsAndTheBatchGoesOn) {
  ScratchDir top;
  std::set<std::string> used;
  top.write("good.csv", return_of_new_institution("contract", 20, 0, 1, used));
  ASSERT_EQ(mkfifo(top.file("fifo.csv").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> env; // before vora
    const char *fifo_note;        // in the FIFO's row
    const char *good_note;        // in the good return's row; empty: it ran
  };
  const Case cases[] = {
      {{}, "not a regular file", ""},
      {{"VORA_KIT=" + top.file("no-kit")}, "not a regular file", "kit's files are not found"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.env;
    args.insert(args.end(), {vora_test::bin_path("vora"), "batch", "--work", top.file("work"),
                             "--all", "--json", "-", "--country", "1", "fifo.csv", "good.csv"});
    const RunResult r = vora_test::run_program("/usr/bin/env", args, top.path());
    EXPECT_EQ(r.status, 2) << r.err;
    const Json doc = parse_json(r.out);
    const auto rows = rows_by_return(doc);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ((*rows.at("fifo.csv"))["outcome"].text, "not-run");
    EXPECT_NE((*rows.at("fifo.csv"))["outcome_text"].text.find(c.fifo_note), std::string::npos);
    const Json &good = *rows.at("good.csv");
    if (*c.good_note == '\0') {
      EXPECT_EQ(good["outcome"].text, "clean");
    } else {
      EXPECT_EQ(good["outcome"].text, "not-run");
      EXPECT_NE(good["outcome_text"].text.find(c.good_note), std::string::npos)
          << good["outcome_text"].text;
    }
  }
}

// A kit of its own: vora copied beside programs that fail as asked, and the
// kit's files, so that a run can crash or stop with a message.
TEST(Batch, ARunThatCrashesOrFailsIsARowWithItsMessage) {
  ScratchDir top;
  const std::string bin = top.file("bin"), kit = top.file("kit");
  fs::create_directories(bin);
  fs::create_directories(kit);
  fs::copy_file(vora_test::bin_path("vora"), bin + "/vora");
  top.write("bin/81047", "#!/bin/sh\nkill -SEGV $$\n");
  top.write("bin/81046",
            "#!/bin/sh\necho 'Processing data file.'\necho \"Can't open: $1\" >&2\nexit 255\n");
  fs::permissions(bin + "/81047", fs::perms::owner_all);
  fs::permissions(bin + "/81046", fs::perms::owner_all);
  for (const char *name :
       {"81047va.csv", "81047rl.csv", "81046va.csv", "81046rl.csv", "veldcode.csv", "postcode.csv"})
    fs::copy_file(std::string(VORA_SOURCE_DIR) + "/kit/" + name, kit + "/" + name);
  for (const char *name : {"81047.bin", "81046.bin"})
    fs::copy_file(std::string(VORA_BUILD_DIR) + "/kit/" + name, kit + "/" + name);
  std::set<std::string> used;
  fs::create_directory(top.file("in"));
  top.write("in/c.csv", return_of_new_institution("contract", 20, 0, 1, used));
  top.write("in/p.csv", return_of_new_institution("person", 20, 0, 5, used));
  const RunResult r = vora_test::run_program(
      "/usr/bin/env",
      {"VORA_KIT=" + kit, bin + "/vora", "batch", "--work", top.file("work"), "--json", "-", "in"},
      top.path());
  EXPECT_EQ(r.status, 2) << r.err;
  const Json doc = parse_json(r.out);
  const auto rows = rows_by_return(doc);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  const Json &crashed = *rows.at("c.csv");
  const Json &failed = *rows.at("p.csv");
  EXPECT_EQ(crashed["outcome"].text, "not-run");
  EXPECT_NE(crashed["outcome_text"].text.find("ended by signal 11"), std::string::npos)
      << crashed["outcome_text"].text;
  EXPECT_EQ(failed["outcome"].text, "not-run");
  EXPECT_NE(failed["outcome_text"].text.find("status 255: Can't open: return.csv"),
            std::string::npos)
      << failed["outcome_text"].text;
  // Neither left a stamp: the next batch runs them again.
  for (const Json *row : {&crashed, &failed}) {
    ASSERT_TRUE(fs::is_directory((*row)["directory"].text)) << (*row)["directory"].text;
    EXPECT_FALSE(fs::exists((*row)["directory"].text + "/.vora-batch"));
  }
}

TEST(Batch, RefusesABadLineBeforeItRunsAnything) {
  ScratchDir top;
  top.write("countries.csv", "institution,country\n1001,Atlantis\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *message;
  };
  const Case cases[] = {
      {{"batch"}, 2, "no return"},
      {{"batch", "--jobs", "0", "."}, 2, "--jobs"},
      {{"batch", "--country", "7", "."}, 2, "--country"},
      {{"batch", "--country", "1", "--countries", "countries.csv", "."}, 2, "one or the other"},
      {{"batch", "--countries", "countries.csv", "."}, 2, "line 2"},
      {{"batch", "--countries", "missing.csv", "."}, 2, "missing.csv"},
  };
  for (const Case &c : cases) {
    const RunResult r = run_vora(c.args, top.path());
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(top.exists("vora-batch"));
}

// The processes whose working directory lies under dir.
std::vector<pid_t> processes_in(const std::string &dir) {
  std::vector<pid_t> found;
  const std::string canonical = fs::canonical(dir).string();
  for (const fs::directory_entry &e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::error_code ec;
    const fs::path cwd = fs::read_symlink(e.path() / "cwd", ec);
    if (!ec && cwd.string().starts_with(canonical))
      found.push_back(std::stoi(name));
  }
  return found;
}

TEST(Batch, SigintInTheMiddleEndsTheRunsAndWritesNoIndex) {
  ScratchDir top;
  const std::string in = top.file("in"), work = top.file("work");
  fs::create_directory(in);
  const std::string text = generated_return("contract", "csv", 40000, 30, 3);
  for (int k = 0; k < 12; ++k)
    top.write("in/r" + std::to_string(k) + ".csv",
              text.substr(0, 6) + std::to_string(1000 + k) + text.substr(10));
  // A complete index from an earlier batch of one return stays as it was.
  const RunResult earlier =
      run_vora({"batch", "--work", work, "--", "-e0", in + "/r0.csv"}, top.path());
  ASSERT_TRUE(fs::exists(work + "/index.html")) << earlier.err;
  const std::string old_index = top.read("work/index.html");

  const std::string vora = vora_test::bin_path("vora");
  const std::string err_file = top.file("batch.err");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::freopen(err_file.c_str(), "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    execl(vora.c_str(), vora.c_str(), "batch", "--work", work.c_str(), "--jobs", "2", "--all", "--",
          "-e0", in.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  // Wait for the first run to end, then stop the batch.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (report_test::read_path(err_file).find("[1/") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no run ended";
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string err = report_test::read_path(err_file);
  EXPECT_NE(err.find("no index written"), std::string::npos) << err;
  EXPECT_LT(std::count(err.begin(), err.end(), '\n'), 12) << "every run ended: " << err;
  EXPECT_TRUE(processes_in(work).empty()) << "a run is still going";
  EXPECT_EQ(top.read("work/index.html"), old_index);
  // No file of the batch is half written: beside the index only whole
  // pages, no temporary file or link; each return without a stamp (its run
  // was ended) runs again next time.  A program that was ended may leave
  // its own files as a stopped run does.
  for (const fs::directory_entry &e : fs::directory_iterator(work)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory())
      continue;
    EXPECT_TRUE(name.ends_with(".html") || name.ends_with(".csv")) << e.path();
    if (name.ends_with(".html")) {
      EXPECT_TRUE(report_test::read_path(e.path().string()).ends_with("</html>\n")) << e.path();
    }
  }
  size_t stamps = 0;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(work)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.starts_with(".vora-batch-link")) << e.path();
    stamps += name == ".vora-batch";
  }
  EXPECT_LT(stamps, 12u);
  const RunResult again = run_vora({"batch", "--work", work, "--", "-e0", in}, top.path());
  EXPECT_EQ(progress_lines(again.err).size(), 12u - stamps) << again.err;
  EXPECT_TRUE(fs::exists(work + "/index.html"));
}

TEST(ReportIndex, CsvAndJsonOfTheIndexHaveARowPerRun) {
  ScratchDir top;
  const std::string in = top.file("in"), work = top.file("work");
  fs::create_directory(in);
  std::set<std::string> used;
  top.write("in/a.csv", return_of_new_institution("contract", 60, 5, 3, used));
  top.write("in/b.csv", return_of_new_institution("person", 60, 5, 50, used));
  ASSERT_EQ(run_vora({"batch", "--work", work, "--country", "1", "--quiet", in}, top.path()).status,
            1);
  std::vector<std::string> dirs;
  for (const std::string &inst : used)
    for (const char *code : {"81047", "81046"})
      if (fs::is_directory(work + "/" + inst + "-" + code))
        dirs.push_back(work + "/" + inst + "-" + code);
  ASSERT_EQ(dirs.size(), 2u);
  std::vector<std::string> args = {"report", "--index"};
  args.insert(args.end(), dirs.begin(), dirs.end());
  args.insert(args.end(), {"--csv", "index.csv", "--json", "index.json"});
  const RunResult r = run_vora(args, top.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Json doc = parse_json(top.read("index.json"));
  ASSERT_EQ(doc["index"].items.size(), 2u);
  const std::string csv = top.read("index.csv");
  std::istringstream lines(csv);
  std::string heading;
  std::getline(lines, heading);
  EXPECT_TRUE(heading.starts_with("directory,data_file,institution,program,")) << heading;
  for (const Json &row : doc["index"].items) {
    std::string l;
    ASSERT_TRUE(std::getline(lines, l));
    const std::string inf =
        report_test::read_path(row["directory"].text + "/" + row["program"].text + ".INF");
    EXPECT_EQ(row["errors"].value, inf_count(inf, "NumberOfErrors"));
    EXPECT_TRUE(l.starts_with(row["directory"].text + "," + row["data_file"].text + "," +
                              row["institution"].text + "," + row["program"].text + ","))
        << l;
    EXPECT_NE(l.find("," + std::to_string(inf_count(inf, "NumberOfErrors")) + ","),
              std::string::npos);
  }
}

} // namespace

namespace {

// Both returns of one institution in a batch: the index has a crosscheck
// column with the pair's counts in both rows; a return whose pair is not in
// the batch has none.
TEST(Batch, BothReturnsOfAnInstitutionAreCrosschecked) {
  ScratchDir top;
  const std::string in = top.file("in");
  fs::create_directory(in);
  std::set<std::string> used;
  top.write("in/contract.csv", return_of_new_institution("contract", 60, 0, 7, used));
  const RunResult person = run_vora(
      {"gen", "person", "--staff-from", in + "/contract.csv", "--country", "1"}, top.path());
  ASSERT_EQ(person.status, 0) << person.err;
  // The person of the first contract line is left out: one contract (or
  // more, for a person of several contracts) without its person.
  const std::string contracts = top.read("in/contract.csv");
  const std::string first_staff = contracts.substr(0, contracts.find('\n'));
  // The k-th field (from 0) of a comma-separated line.
  const auto field = [](const std::string &l, int k) {
    size_t a = 0;
    for (int i = 0; i < k; ++i)
      a = l.find(',', a) + 1;
    return l.substr(a, l.find(',', a) - a);
  };
  // STAFFID is the fourth field of a contract and the third of a person.
  const std::string staff = field(first_staff, 3);
  std::istringstream lines(person.out);
  std::string kept, line;
  int dropped = 0;
  while (std::getline(lines, line)) {
    if (field(line, 2) == staff) {
      ++dropped;
      continue;
    }
    kept += line + "\n";
  }
  ASSERT_EQ(dropped, 1);
  top.write("in/person.csv", kept);
  top.write("in/other.csv", return_of_new_institution("contract", 30, 0, 40, used));

  const std::string work = top.file("work");
  const RunResult run = run_vora(
      {"batch", "--work", work, "--country", "1", "--quiet", "--json", work + "/index.json", in},
      top.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const Json doc = parse_json(top.read("work/index.json"));
  const auto rows = rows_by_return(doc);
  ASSERT_EQ(rows.size(), 3u);
  const std::string pair_cell = (*rows.at("person.csv"))["extra"]["crosscheck"].text;
  EXPECT_NE(pair_cell.find("contract-without-person"), std::string::npos) << pair_cell;
  EXPECT_EQ((*rows.at("contract.csv"))["extra"]["crosscheck"].text, pair_cell);
  EXPECT_EQ((*rows.at("other.csv"))["extra"]["crosscheck"].text, "");

  // The crosscheck of runs that have not changed is kept from the batch
  // that made it: the returns are not read again for it, so a copy changed
  // behind the batch's back does not change the cell.
  const std::string person_dir = (*rows.at("person.csv"))["directory"].text;
  std::string copy = report_test::read_path(person_dir + "/return.csv");
  copy.erase(0, copy.find('\n') + 1);
  top.write("work/" + fs::path(person_dir).filename().string() + "/return.csv", copy);
  const auto cell_of_batch = [&](const char *name) {
    const RunResult again = run_vora(
        {"batch", "--work", work, "--country", "1", "--quiet", "--json", "-", in}, top.path());
    EXPECT_EQ(again.status, 0) << again.err;
    const Json again_doc = parse_json(again.out);
    return (*rows_by_return(again_doc).at(name))["extra"]["crosscheck"].text;
  };
  EXPECT_EQ(cell_of_batch("person.csv"), pair_cell);
  // A return that changed is run again, and its pair checked again: one
  // more person left out, one more contract without its person.
  std::string fewer = top.read("in/person.csv");
  fewer.erase(0, fewer.find('\n') + 1);
  top.write("in/person.csv", fewer);
  const std::string changed = cell_of_batch("contract.csv");
  EXPECT_NE(changed, pair_cell);
  EXPECT_NE(changed.find("contract-without-person"), std::string::npos) << changed;
}

// Of several returns of one institution and record the newest runs (of
// equal times, the first named), however their looks end: a return is run
// only once every newer one has been looked at, and the large ones take
// longest to look at.  Each other return's row names the newer return it
// met first in the order of the names.
TEST(Batch, OfSeveralReturnsOfOneInstitutionTheNewestRuns) {
  struct Copy {
    const char *name;
    int hours; // its time, against the first return's
    int times; // its lines, as so many copies of the return's
  };
  struct Case {
    const char *what;
    std::vector<Copy> copies;
    const char *runs;
    std::map<std::string, std::string> superseded_by;
  };
  const Case cases[] = {
      {"oldest named first",
       {{"a.csv", -2, 1}, {"b.csv", -1, 1}, {"c.csv", 0, 1}},
       "c.csv",
       {{"a.csv", "b.csv"}, {"b.csv", "c.csv"}}},
      {"newest named first",
       {{"a.csv", 0, 1}, {"b.csv", -1, 1}, {"c.csv", -2, 1}},
       "a.csv",
       {{"b.csv", "a.csv"}, {"c.csv", "a.csv"}}},
      {"equal times",
       {{"a.csv", 0, 1}, {"b.csv", 0, 1}, {"c.csv", -1, 1}},
       "a.csv",
       {{"b.csv", "a.csv"}, {"c.csv", "a.csv"}}},
      {"the newest is the largest",
       {{"a.csv", -2, 1}, {"b.csv", -1, 1}, {"z.csv", 0, 400}},
       "z.csv",
       {{"a.csv", "b.csv"}, {"b.csv", "z.csv"}}},
      {"the oldest is the largest",
       {{"a.csv", -1, 400}, {"b.csv", 0, 1}, {"c.csv", -2, 1}},
       "b.csv",
       {{"a.csv", "b.csv"}, {"c.csv", "b.csv"}}},
  };
  std::set<std::string> used;
  const std::string base = return_of_new_institution("contract", 40, 5, 3, used);
  // Returns of other institutions beside them, which run whatever the
  // copies are.
  std::vector<std::string> others;
  for (int k = 0; k < 6; ++k)
    others.push_back(return_of_new_institution(k % 2 ? "person" : "contract", 30, 5, 50, used));
  for (const Case &c : cases) {
    for (const char *jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.what) + ", --jobs " + jobs);
      ScratchDir top;
      const std::string in = top.file("in");
      fs::create_directory(in);
      for (size_t k = 0; k < others.size(); ++k)
        top.write("in/other-" + std::to_string(k) + ".csv", others[k]);
      const auto now = fs::last_write_time(top.file("in/other-0.csv"));
      std::map<std::string, std::string> texts;
      for (const Copy &copy : c.copies) {
        std::string text;
        for (int k = 0; k < copy.times; ++k)
          text += base;
        texts[copy.name] = text;
        top.write("in/" + std::string(copy.name), text);
        fs::last_write_time(in + "/" + copy.name, now + std::chrono::hours(copy.hours));
      }
      const RunResult run = run_vora({"batch", "--work", top.file("work"), "--country", "1",
                                      "--jobs", jobs, "--quiet", "--json", "-", in},
                                     top.path());
      EXPECT_EQ(run.status, 1) << run.err;
      const Json doc = parse_json(run.out);
      const auto rows = rows_by_return(doc);
      ASSERT_EQ(rows.size(), c.copies.size() + others.size());
      for (size_t k = 0; k < others.size(); ++k)
        EXPECT_TRUE((*rows.at("other-" + std::to_string(k) + ".csv"))["has_run"].flag) << k;
      const Json &ran = *rows.at(c.runs);
      ASSERT_TRUE(ran["has_run"].flag) << ran["outcome_text"].text;
      // The run is of the newest return's bytes.
      EXPECT_EQ(report_test::read_path(ran["directory"].text + "/return.csv"), texts[c.runs]);
      for (const auto &[name, by] : c.superseded_by) {
        const Json &row = *rows.at(name);
        EXPECT_FALSE(row["has_run"].flag) << name;
        EXPECT_EQ(row["outcome_text"].text.rfind("superseded by " + in + "/" + by + ", ", 0), 0u)
            << name << ": " << row["outcome_text"].text;
      }
    }
  }
}

// The crosscheck of a pair whose runs were made now takes each return's
// record and format from the batch's look at it; read from the returns
// themselves (the kept cell gone, the same runs) the cell is the same, in
// each format and when a run stopped at a data structure error (a run
// that records no format).
TEST(Batch, APairsCrosscheckFromTheLookIsTheOneFromTheReturns) {
  struct Case {
    const char *format;
    bool cut_person; // a line of the person return loses its last fields
    bool cut_contract;
  };
  const Case cases[] = {{"csv", false, false}, {"tab", false, false}, {"fixed", false, false},
                        {"csv", true, false},  {"tab", false, true},  {"fixed", true, false}};
  // Line 5 without its last fields: the run stops there.
  const auto cut = [](std::string text) {
    size_t at = 0;
    for (int k = 0; k < 4; ++k)
      at = text.find('\n', at) + 1;
    text.replace(at, text.find('\n', at) - at, text.substr(at, 30));
    return text;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.cut_person ? ", person cut" : "") +
                 (c.cut_contract ? ", contract cut" : ""));
    ScratchDir top;
    fs::create_directory(top.file("in"));
    const RunResult contract =
        run_vora({"gen", "contract", "--lines", "40", "--errors", "5", "--seed", "4", "--format",
                  c.format, "--country", "1", "--institution", "1007"},
                 top.path());
    ASSERT_EQ(contract.status, 0) << contract.err;
    top.write("staff.csv", contract.out);
    const RunResult person =
        run_vora({"gen", "person", "--staff-from", top.file("staff.csv"), "--staff-format",
                  c.format, "--format", c.format, "--errors", "5", "--country", "1"},
                 top.path());
    ASSERT_EQ(person.status, 0) << person.err;
    // The first person left out: a contract without its person.
    std::string people = person.out.substr(person.out.find('\n') + 1);
    top.write("in/contract.csv", c.cut_contract ? cut(contract.out) : contract.out);
    top.write("in/person.csv", c.cut_person ? cut(people) : people);
    const std::string work = top.file("work");
    const auto cells = [&] {
      const RunResult run = run_vora(
          {"batch", "--work", work, "--country", "1", "--quiet", "--json", "-", top.file("in")},
          top.path());
      EXPECT_NE(run.status, 4) << run.err;
      const Json doc = parse_json(run.out);
      const auto rows = rows_by_return(doc);
      EXPECT_EQ(rows.size(), 2u);
      std::vector<std::string> out;
      for (const char *name : {"person.csv", "contract.csv"})
        out.push_back(rows.count(name) ? (*rows.at(name))["extra"]["crosscheck"].text : "");
      return std::make_pair(out, rows.count("person.csv")
                                     ? (*rows.at("person.csv"))["directory"].text
                                     : std::string());
    };
    const auto [made, person_dir] = cells();
    ASSERT_FALSE(made[0].empty());
    EXPECT_EQ(made[0].rfind("not made", 0), std::string::npos) << made[0];
    EXPECT_EQ(made[1], made[0]);
    ASSERT_TRUE(fs::remove(person_dir + "/.vora-batch-crosscheck"));
    const auto [again, dir] = cells();
    EXPECT_EQ(again, made);
  }
}

} // namespace

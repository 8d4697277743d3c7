// batch_owns_test.cpp - `vora batch` owns its directories: received names
// that would be switches or kit files, links planted where the batch works,
// the work directory and the folder of returns, one batch at a time on a
// work directory, a run reused only while every input that decides it is
// unchanged, the doctor's reading of each return, and the CSV guarded for
// spreadsheets.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
using report_test::inf_count;
using report_test::Json;
using report_test::read_path;
using vora_test::RunResult;
using vora_test::ScratchDir;

size_t lines_of(const std::string &text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The kit's copy of one of a record's files.
std::string kit_file(const std::string &name) {
  return read_path((name.ends_with(".bin") ? std::string(VORA_BUILD_DIR) + "/kit/"
                                           : std::string(VORA_SOURCE_DIR) + "/kit/") +
                   name);
}

// Received names that a program would take for a switch, or that are the
// names of the kit's files or of a run's outputs, and one with a line feed:
// each return runs under the batch's own name, its original untouched, the
// kit files of its directory the kit's, and a second batch finds every run
// as it left it.
TEST(BatchOwnsItsDirectories, ReceivedNamesAreNeitherSwitchesNorKitFiles) {
  ScratchDir top;
  const std::string in = top.file("in"), work = top.file("work");
  fs::create_directory(in);
  const std::vector<std::string> names = {"81047.err", "81047.bin", "81047rl.csv", "81047va.csv",
                                          "81047.INF", "-e1.csv",   "-ofoo.csv",   "new\nline.csv"};
  std::set<std::string> used;
  std::map<std::string, std::string> texts;
  for (size_t k = 0; k < names.size(); ++k) {
    texts[names[k]] =
        return_of_new_institution("contract", 30, 0, 1 + 17 * static_cast<int>(k), used);
    top.write("in/" + names[k], texts[names[k]]);
  }
  // A folder with 81047va.csv in it would be a working directory: the
  // returns are named one by one.
  std::vector<std::string> line = {"batch", "--work", work, "--country", "1", "--json", "-"};
  for (const std::string &n : names)
    line.push_back(in + "/" + n);
  const RunResult first = run_vora(line, top.path());
  EXPECT_EQ(first.status, 0) << first.err;
  const Json doc = parse_json(first.out);
  const auto rows = rows_by_return(doc);
  ASSERT_EQ(rows.size(), names.size()) << first.out.substr(0, 2000);
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(rows.count(name));
    const Json &row = *rows.at(name);
    EXPECT_EQ(row["outcome"].text, "clean") << row["outcome_text"].text;
    EXPECT_EQ(row["records"].value, static_cast<double>(lines_of(texts[name])));
    EXPECT_EQ(row["data_file"].text, in + "/" + name);
    EXPECT_EQ(read_path(in + "/" + name), texts[name]);
    const std::string dir = row["directory"].text;
    EXPECT_EQ(read_path(dir + "/return.csv"), texts[name]);
    for (const char *kit : {"81047va.csv", "81047.bin", "81047rl.csv"})
      EXPECT_EQ(read_path(dir + "/" + kit), kit_file(kit)) << kit;
    // The run names the batch's copy, so that its page and history find it.
    EXPECT_NE(read_path(dir + "/81047.INF").find("=return.csv"), std::string::npos);
    EXPECT_EQ(inf_count(read_path(dir + "/81047.INF"), "NumberOfRecords"),
              static_cast<long>(lines_of(texts[name])));
  }
  const RunResult second = run_vora(line, top.path());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(progress_lines(second.err).empty()) << second.err;
}

// A link planted where the batch makes a directory or keeps a kit file is
// never followed: the file it points to stays as it was, the row says why
// the return did not run, and the other returns run.
TEST(BatchOwnsItsDirectories, APlantedLinkIsNeverFollowed) {
  struct Case {
    const char *name;
    // Plants the link for the institution's working directory dir; the
    // victim directory holds a file of the user's.
    std::function<void(const std::string &dir, const std::string &victim)> plant;
  };
  const Case cases[] = {
      {"directory",
       [](const std::string &dir, const std::string &victim) {
         fs::create_directories(fs::path(dir).parent_path());
         fs::create_directory_symlink(victim, dir);
       }},
      {"valid-entries file",
       [](const std::string &dir, const std::string &victim) {
         fs::create_directories(dir);
         fs::create_symlink(victim + "/contracts-1002.csv", dir + "/81047va.csv");
       }},
      {"return",
       [](const std::string &dir, const std::string &victim) {
         fs::create_directories(dir);
         fs::create_symlink(victim + "/contracts-1002.csv", dir + "/return.csv");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir top;
    std::set<std::string> used;
    const std::string target = return_of_new_institution("contract", 30, 0, 3, used);
    const std::string other = return_of_new_institution("contract", 30, 0, 40, used);
    fs::create_directory(top.file("in"));
    top.write("in/target.csv", target);
    top.write("in/other.csv", other);
    fs::create_directory(top.file("victim"));
    top.write("victim/contracts-1002.csv", "the user's own file\n");
    const std::string work = top.file("work");
    c.plant(work + "/" + institution_of(target) + "-81047", top.file("victim"));
    const RunResult r = run_vora(
        {"batch", "--work", work, "--country", "1", "--json", "-", top.file("in")}, top.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(top.read("victim/contracts-1002.csv"), "the user's own file\n");
    std::vector<std::string> victim_files;
    for (const fs::directory_entry &e : fs::directory_iterator(top.file("victim")))
      victim_files.push_back(e.path().filename().string());
    EXPECT_EQ(victim_files, std::vector<std::string>{"contracts-1002.csv"});
    const Json doc = parse_json(r.out);
    const auto rows = rows_by_return(doc);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ((*rows.at("target.csv"))["outcome"].text, "not-run");
    EXPECT_NE((*rows.at("target.csv"))["outcome_text"].text.find("symbolic link"),
              std::string::npos)
        << (*rows.at("target.csv"))["outcome_text"].text;
    EXPECT_EQ((*rows.at("other.csv"))["outcome"].text, "clean");
  }
}

TEST(BatchOwnsItsDirectories, TheWorkDirectoryIsNoLinkAndNotTheFolderOfReturns) {
  ScratchDir top;
  std::set<std::string> used;
  fs::create_directory(top.file("in"));
  top.write("in/a.csv", return_of_new_institution("contract", 20, 0, 2, used));
  top.write("in/b.csv", return_of_new_institution("person", 20, 0, 9, used));

  // The folder of returns as the work directory: refused before anything
  // is written there.
  const RunResult same = run_vora({"batch", "--work", "in", "--country", "1", "in"}, top.path());
  EXPECT_EQ(same.status, 2);
  EXPECT_NE(same.err.find("is the folder of returns"), std::string::npos) << same.err;
  EXPECT_EQ(top.files().size(), 1u);
  std::vector<std::string> in_files;
  for (const fs::directory_entry &e : fs::directory_iterator(top.file("in")))
    in_files.push_back(e.path().filename().string());
  EXPECT_EQ(in_files.size(), 2u);

  // A link as the work directory: refused, nothing written where it points.
  fs::create_directory(top.file("elsewhere"));
  fs::create_directory_symlink(top.file("elsewhere"), top.file("linked"));
  const RunResult linked =
      run_vora({"batch", "--work", "linked", "--country", "1", "in"}, top.path());
  EXPECT_EQ(linked.status, 2);
  EXPECT_NE(linked.err.find("symbolic link"), std::string::npos) << linked.err;
  EXPECT_TRUE(fs::is_empty(top.file("elsewhere")));

  // A work directory inside the folder of returns is left out of them: the
  // second batch has the same two rows, each not run again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const RunResult r =
        run_vora({"batch", "--work", "in/work", "--country", "1", "--json", "-", "in"}, top.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const Json doc = parse_json(r.out);
    ASSERT_EQ(doc["index"].items.size(), 2u) << r.out.substr(0, 2000);
    for (const Json &row : doc["index"].items)
      EXPECT_TRUE(row["has_run"].flag) << row["outcome_text"].text;
    EXPECT_EQ(progress_lines(r.err).size(), round == 0 ? 2u : 0u) << r.err;
  }
}

// A batch on a work directory that another batch holds says which batch
// holds it and waits for it: neither sees the other's runs fail.
TEST(BatchOwnsItsDirectories, ASecondBatchWaitsForTheFirstAndSaysWhichItIs) {
  ScratchDir top;
  const std::string in = top.file("in"), work = top.file("work");
  fs::create_directory(in);
  const std::string text = report_test::generated_return("contract", "csv", 40000, 30, 3);
  for (int k = 0; k < 6; ++k)
    top.write("in/r" + std::to_string(k) + ".csv",
              text.substr(0, 6) + std::to_string(1000 + k) + text.substr(10));
  const std::string vora = vora_test::bin_path("vora");
  const std::string err_file = top.file("first.err"), out_file = top.file("first.json");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::freopen(err_file.c_str(), "w", stderr);
    std::freopen(out_file.c_str(), "w", stdout);
    execl(vora.c_str(), vora.c_str(), "batch", "--work", work.c_str(), "--jobs", "2", "--json", "-",
          "--", "-e0", in.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  // The first batch holds the lock once it names itself beside it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(work + "/.vora-batch-holder") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const RunResult second =
      run_vora({"batch", "--work", work, "--json", "-", "--", "-e0", in}, top.path());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(second.err.find("is in use by the batch of process " + std::to_string(pid)),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.status, WEXITSTATUS(status)) << second.err;
  // Every run of the first is whole, and the second shows each as the
  // first made it.
  const Json first_doc = parse_json(read_path(out_file));
  const Json second_doc = parse_json(second.out);
  const auto first_rows = rows_by_return(first_doc);
  const auto second_rows = rows_by_return(second_doc);
  ASSERT_EQ(first_rows.size(), 6u) << read_path(out_file).substr(0, 2000);
  ASSERT_EQ(second_rows.size(), 6u) << second.out.substr(0, 2000);
  for (const auto &[name, row] : first_rows) {
    SCOPED_TRACE(name);
    EXPECT_TRUE((*row)["has_run"].flag) << (*row)["outcome_text"].text;
    EXPECT_TRUE((*second_rows.at(name))["has_run"].flag)
        << (*second_rows.at(name))["outcome_text"].text;
    EXPECT_EQ((*second_rows.at(name))["errors"].value, (*row)["errors"].value);
    EXPECT_GT((*row)["errors"].value, 0);
  }
  // The second found every run as the first left it.
  EXPECT_TRUE(progress_lines(second.err).empty()) << second.err;
  EXPECT_FALSE(fs::exists(work + "/.vora-batch-holder"));
}

// A kit of its own beside a copy of vora, so that a test may change the
// programs and the kit's files.
struct OwnKit {
  ScratchDir top;
  std::string bin, kit;
  OwnKit() : bin(top.file("bin")), kit(top.file("kit")) {
    fs::create_directories(bin);
    fs::create_directories(kit);
    for (const char *name : {"vora", "81047", "81046"})
      fs::copy_file(vora_test::bin_path(name), bin + "/" + name);
    for (const char *name : {"81047va.csv", "81047rl.csv", "81046va.csv", "81046rl.csv",
                             "veldcode.csv", "postcode.csv", "81047.bin", "81046.bin"})
      top.write("kit/" + std::string(name), kit_file(name));
  }
  RunResult run(const std::vector<std::string> &args) const {
    std::vector<std::string> line = {"VORA_KIT=" + kit, bin + "/vora"};
    line.insert(line.end(), args.begin(), args.end());
    return vora_test::run_program("/usr/bin/env", line, top.path());
  }
};

void append(const std::string &path, const std::string &text) {
  std::FILE *f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A run is made again when anything that decides it changed since the
// batch made it, and only then; after that run, the next batch finds it
// fresh again.
TEST(BatchFreshness, ARunIsReusedOnlyWhileEveryInputIsUnchanged) {
  struct Paths {
    std::string top, ret, dir, work, bin;
  };
  struct Case {
    const char *name;
    std::function<void(const Paths &)> change;
    std::vector<std::string> options; // of the second batch, before the folder
    bool runs_again;
  };
  const std::vector<std::string> england = {"--country", "1"};
  const Case cases[] = {
      {"nothing", [](const Paths &) {}, england, false},
      {"only the time",
       [](const Paths &p) {
         fs::last_write_time(p.ret, fs::last_write_time(p.ret) + std::chrono::seconds(5));
       },
       england, false},
      {"bytes, with the size and time kept",
       [](const Paths &p) {
         const auto when = fs::last_write_time(p.ret);
         std::string text = read_path(p.ret);
         const std::string first = text.substr(0, text.find('\n') + 1);
         text.replace(text.rfind('\n', text.size() - 2) + 1, std::string::npos, first);
         std::FILE *f = std::fopen(p.ret.c_str(), "wb");
         std::fwrite(text.data(), 1, text.size(), f);
         std::fclose(f);
         fs::last_write_time(p.ret, when);
       },
       england, true},
      {"valid-entries file",
       [](const Paths &p) {
         std::string kept;
         std::istringstream lines(read_path(p.dir + "/81047va.csv"));
         for (std::string l; std::getline(lines, l);)
           if (!l.starts_with("GRADE,"))
             kept += l + "\n";
         std::FILE *f = std::fopen((p.dir + "/81047va.csv").c_str(), "wb");
         std::fwrite(kept.data(), 1, kept.size(), f);
         std::fclose(f);
       },
       england, true},
      {"catalogue", [](const Paths &p) { append(p.dir + "/81047.bin", "\n"); }, england, true},
      {"rule list", [](const Paths &p) { append(p.dir + "/81047rl.csv", "\n"); }, england, true},
      {"subject codes",
       [](const Paths &p) { append(p.work + "/veldcode.csv", "Other,Z999,Other\n"); }, england,
       true},
      {"postcodes", [](const Paths &p) { append(p.work + "/postcode.csv", "ZZ,ZZ9 9ZZ,Other\n"); },
       england, true},
      {"program", [](const Paths &p) { append(p.bin + "/81047", std::string(1, '\0')); }, england,
       true},
      {"country", [](const Paths &) {}, {"--country", "3"}, true},
      {"switches", [](const Paths &) {}, {"--country", "1", "--", "-w0"}, true},
      {"a run made there since",
       [](const Paths &p) {
         std::set<std::string> used = {institution_of(read_path(p.ret))};
         std::FILE *f = std::fopen((p.dir + "/mine.csv").c_str(), "wb");
         const std::string mine = return_of_new_institution("contract", 40, 0, 77, used);
         std::fwrite(mine.data(), 1, mine.size(), f);
         std::fclose(f);
         const RunResult r =
             vora_test::run_program(p.bin + "/81047", {"mine.csv", "-x", "-g1"}, p.dir);
         ASSERT_EQ(r.status, 1) << r.err;
       },
       england, true},
      {"the stamp", [](const Paths &p) { fs::remove(p.dir + "/.vora-batch"); }, england, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OwnKit kit;
    std::set<std::string> used;
    const std::string text = return_of_new_institution("contract", 60, 4, 11, used);
    fs::create_directory(kit.top.file("in"));
    kit.top.write("in/r.csv", text);
    const Paths p = {kit.top.path(), kit.top.file("in/r.csv"),
                     kit.top.file("work/" + institution_of(text) + "-81047"), kit.top.file("work"),
                     kit.bin};
    const std::vector<std::string> first_line = {"batch", "--work", "work", "--country", "1", "in"};
    const RunResult first = kit.run(first_line);
    ASSERT_EQ(progress_lines(first.err).size(), 1u) << first.err;
    c.change(p);
    std::vector<std::string> line = {"batch", "--work", "work", "--json", "-"};
    line.insert(line.end(), c.options.begin(), c.options.end());
    // The folder goes before "--" when there are switches.
    const auto dashes = std::find(line.begin(), line.end(), "--");
    line.insert(dashes, "in");
    const RunResult second = kit.run(line);
    EXPECT_EQ(progress_lines(second.err).size(), c.runs_again ? 1u : 0u) << second.err;
    const Json doc = parse_json(second.out);
    ASSERT_EQ(doc["index"].items.size(), 1u) << second.out.substr(0, 2000);
    const Json &row = doc["index"].items[0];
    // The row is of the return, never of a run made there by another.
    EXPECT_EQ(row["records"].value, static_cast<double>(lines_of(read_path(p.ret))))
        << row["outcome_text"].text;
    bool quiet = false;
    for (const Json &note : row["notes"].items)
      quiet = quiet || note.text.starts_with("not run again");
    EXPECT_EQ(quiet, !c.runs_again);
    const RunResult third = kit.run(line);
    EXPECT_TRUE(progress_lines(third.err).empty()) << third.err;
  }
}

// The field names of the person record, as an export's header row has them.
constexpr const char *kPersonHeader =
    "RECID,INSTID,STAFFID,BIRTHDTE,GENDER,NATION,ETHNIC,NATID1,NATID2,DISABLED,DATEFHEI,PREVEMP,"
    "PREVHEI,HQHELD,ACCDIS1,ACCDIS2,REGBODY,ABLWELSH,DATELEFT,LEDEST,RESACT,UOA,TOTSAL";

std::string replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// The doctor's reading decides the record, the format and the institution
// (of the first record line); a return the program cannot read as it
// stands is a row with the doctor's findings and its fix, and is not run;
// one it can read runs, its findings in its row.
TEST(BatchLooksWithTheDoctor, RecordFormatInstitutionAndFindingsAreTheDoctors) {
  ScratchDir top;
  std::set<std::string> used;
  const std::string contract = return_of_new_institution("contract", 30, 0, 5, used);
  const std::string person = return_of_new_institution("person", 30, 0, 30, used);
  // A return of the format whose institution is one not in used.
  const auto of_format = [&used](const char *record, const char *format, int seed) {
    for (int k = seed;; ++k) {
      const ScratchDir scratch;
      const RunResult r = run_vora({"gen", record, "--lines", "30", "--seed", std::to_string(k),
                                    "--format", format, "--country", "1"},
                                   scratch.path());
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string institution = r.out.substr(std::string(format) == "fixed" ? 5 : 6, 4);
      if (used.insert(institution).second)
        return r.out;
    }
  };
  const std::string tab_person = of_format("person", "tab", 31);
  const std::string fixed = of_format("contract", "fixed", 61);
  const std::string fixed_after_blank = of_format("contract", "fixed", 91);
  struct Case {
    const char *file;
    std::string text;
    std::string institution; // "" when not run
    const char *program;
    const char *format_word; // in the recorded command line, or ""
    const char *kind;        // among the row's findings, or ""
    const char *why;         // in the outcome text of a return not run
  };
  const Case cases[] = {
      {"semicolons.csv", replaced(contract, ',', ';'), "", "81047", "", "delimiter", "';'"},
      {"header.csv", std::string(kPersonHeader) + "\n" + person, institution_of(person), "81046",
       "", "header-row", ""},
      {"tabs.txt", tab_person, tab_person.substr(6, 4), "81046", "=-tt", "", ""},
      {"fixed.txt", fixed, fixed.substr(5, 4), "81047", "=-tf", "", ""},
      {"blank-first.txt", "\n" + fixed_after_blank, "", "", "", "", ""},
      {"abc.csv", "abc\n", "", "", "", "", "RECID"},
  };
  fs::create_directory(top.file("in"));
  for (const Case &c : cases)
    top.write("in/" + std::string(c.file), c.text);
  const RunResult r = run_vora(
      {"batch", "--work", "work", "--country", "1", "--json", "-", "--quiet", "in"}, top.path());
  ASSERT_TRUE(r.status == 1 || r.status == 2) << r.status << r.err;
  const Json doc = parse_json(r.out);
  const auto rows = rows_by_return(doc);
  ASSERT_EQ(rows.size(), std::size(cases)) << r.out.substr(0, 3000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const Json &row = *rows.at(c.file);
    const std::string findings = row["extra"]["findings"].text;
    if (*c.kind != '\0') {
      EXPECT_NE((" " + findings + " ").find(" " + std::string(c.kind) + " "), std::string::npos)
          << findings;
      EXPECT_TRUE(row["extra"]["fix"].text.starts_with("vora fix ")) << row["extra"]["fix"].text;
    }
    if (*c.why != '\0') {
      EXPECT_EQ(row["outcome"].text, "not-run");
      EXPECT_NE(row["outcome_text"].text.find(c.why), std::string::npos)
          << row["outcome_text"].text;
      continue;
    }
    if (c.institution.empty())
      continue; // a row, whatever the program made of it
    EXPECT_TRUE(row["has_run"].flag || row["outcome"].text == "structure-error")
        << row["outcome_text"].text;
    EXPECT_EQ(row["institution"].text, c.institution);
    EXPECT_EQ(row["program"].text, c.program);
    const std::string inf = top.read(row["directory"].text + "/" + c.program + ".INF");
    if (*c.format_word != '\0') {
      EXPECT_NE(inf.find(c.format_word), std::string::npos) << inf;
    }
  }
  // A second batch takes each look from the stamp of its run, and its rows
  // say what the first said.
  const RunResult again = run_vora(
      {"batch", "--work", "work", "--country", "1", "--json", "-", "--quiet", "in"}, top.path());
  EXPECT_EQ(again.status, r.status) << again.err;
  const Json again_doc = parse_json(again.out);
  const auto again_rows = rows_by_return(again_doc);
  ASSERT_EQ(again_rows.size(), rows.size());
  for (const auto &[name, row] : rows) {
    SCOPED_TRACE(name);
    const Json &now = *again_rows.at(name);
    for (const char *member : {"institution", "program", "outcome", "outcome_text"})
      EXPECT_EQ(now[member].text, (*row)[member].text) << member;
    EXPECT_EQ(now["lines"].value, (*row)["lines"].value);
    EXPECT_EQ(now["extra"]["findings"].text, (*row)["extra"]["findings"].text);
    EXPECT_EQ(now["extra"]["fix"].text, (*row)["extra"]["fix"].text);
    std::vector<std::string> notes_then, notes_now;
    for (const Json &n : (*row)["notes"].items)
      notes_then.push_back(n.text);
    for (const Json &n : now["notes"].items)
      if (!n.text.starts_with("not run again"))
        notes_now.push_back(n.text);
    EXPECT_EQ(notes_now, notes_then);
  }
  // The second batch took each row as the first kept it beside its run;
  // read afresh (the kept rows gone), every byte of the index is the same.
  size_t kept = 0;
  for (const fs::directory_entry &e : fs::directory_iterator(top.path() + "/work"))
    kept += e.is_directory() && fs::remove(e.path() / ".vora-batch-row") ? 1 : 0;
  EXPECT_GE(kept, 3u);
  const RunResult afresh = run_vora(
      {"batch", "--work", "work", "--country", "1", "--json", "-", "--quiet", "in"}, top.path());
  EXPECT_EQ(afresh.status, again.status) << afresh.err;
  EXPECT_EQ(afresh.out, again.out);
  // The fixed-length return after a blank line is one of its institution:
  // its row is there beside the one without the blank line.
  const Json &blank = *rows.at("blank-first.txt");
  EXPECT_EQ(blank["program"].text, "81047");
  EXPECT_EQ(blank["institution"].text, fixed_after_blank.substr(5, 4));
}

// The CSV of the index: raw by default, guarded with --spreadsheet, for a
// file name and an institution that a spreadsheet would run as formulas.
TEST(BatchIndexCsv, SpreadsheetGuardsCellsThatAreFormulas) {
  ScratchDir top;
  std::set<std::string> used;
  std::string text = return_of_new_institution("contract", 10, 0, 4, used);
  const std::string institution = institution_of(text);
  for (size_t at = 0; (at = text.find("," + institution + ",", at)) != std::string::npos;)
    text.replace(at + 1, institution.size(), "=1+1");
  const std::string name = "=HYPERLINK(\"x\")+cmd.csv";
  top.write(name, text);
  for (const bool guard : {false, true}) {
    SCOPED_TRACE(guard);
    std::vector<std::string> line = {"batch", "--work", "work", "--quiet", "--csv", "-", name};
    if (guard)
      line.insert(line.begin() + 1, "--spreadsheet");
    const RunResult r = run_vora(line, top.path());
    ASSERT_FALSE(r.out.empty()) << r.err;
    const std::string row = r.out.substr(r.out.find("\r\n") + 2);
    EXPECT_EQ(row.find(",\"=HYPERLINK(\"\"x\"\")+cmd.csv\",") != std::string::npos, !guard) << row;
    EXPECT_EQ(row.find(",\"'=HYPERLINK(\"\"x\"\")+cmd.csv\",") != std::string::npos, guard) << row;
    EXPECT_EQ(row.find(",=1+1,") != std::string::npos, !guard) << row;
    EXPECT_EQ(row.find(",\"'=1+1\",") != std::string::npos, guard) << row;
  }
}

// A console write that fails is status 4, whichever stream it is, and the
// index is written all the same.
TEST(BatchConsole, AFailedWriteIsStatusFour) {
  ScratchDir top;
  std::set<std::string> used;
  top.write("r.csv", return_of_new_institution("contract", 10, 20, 4, used));
  for (const char *redirect : {"2>/dev/full", ">/dev/full"}) {
    SCOPED_TRACE(redirect);
    fs::remove_all(top.file("work"));
    const RunResult r = vora_test::run_program(
        "/bin/sh",
        {"-c", "exec \"$0\" batch --work work --country 1 r.csv " + std::string(redirect),
         vora_test::bin_path("vora")},
        top.path());
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_TRUE(top.exists("work/index.html"));
  }
}

} // namespace

namespace {

// Every file under dir with its size and time, but the index's own views.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>
files_under(const std::string &dir) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name == "index.html")
      continue;
    files[e.path().string()] = {e.file_size(), e.last_write_time()};
  }
  return files;
}

// A batch where nothing changed reads the returns and writes the index,
// and nothing else: no working directory's file (run, page, history,
// stamp, crosscheck) is written again.
TEST(BatchFreshness, ABatchWhereNothingChangedWritesOnlyTheIndex) {
  ScratchDir top;
  std::set<std::string> used;
  fs::create_directory(top.file("in"));
  top.write("in/contract.csv", return_of_new_institution("contract", 40, 5, 7, used));
  const RunResult person = run_vora(
      {"gen", "person", "--staff-from", top.file("in/contract.csv"), "--country", "1"}, top.path());
  ASSERT_EQ(person.status, 0) << person.err;
  top.write("in/person.csv", person.out);
  top.write("in/other.csv", return_of_new_institution("person", 30, 5, 40, used));
  const std::vector<std::string> line = {"batch", "--work", "work", "--country",
                                         "1",     "--json", "-",    "in"};
  const RunResult first = run_vora(line, top.path());
  ASSERT_EQ(first.status, 1) << first.err;
  const auto before = files_under(top.file("work"));
  ASSERT_GT(before.size(), 20u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const RunResult second = run_vora(line, top.path());
  EXPECT_EQ(second.status, 1) << second.err;
  // The pair's crosscheck is the one the first batch made.
  const Json first_doc = parse_json(first.out), second_doc = parse_json(second.out);
  const std::string cell =
      (*rows_by_return(first_doc).at("person.csv"))["extra"]["crosscheck"].text;
  EXPECT_FALSE(cell.empty());
  EXPECT_EQ((*rows_by_return(second_doc).at("person.csv"))["extra"]["crosscheck"].text, cell);
  EXPECT_TRUE(progress_lines(second.err).empty()) << second.err;
  const auto after = files_under(top.file("work"));
  for (const auto &[path, facts] : before) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(after.count(path));
    EXPECT_EQ(after.at(path).first, facts.first);
    EXPECT_TRUE(after.at(path).second == facts.second) << "written again";
  }
  EXPECT_EQ(after.size(), before.size());
}

} // namespace

namespace {

// The doctor's look at a return is kept in the stamp of its run: a stamp
// without it (of an older vora) is not a reason to run again, and the
// batch keeps the look it made for the next one.
TEST(BatchFreshness, TheLookOfAReturnIsKeptInTheStampOfItsRun) {
  ScratchDir top;
  std::set<std::string> used;
  fs::create_directory(top.file("in"));
  const std::string text = return_of_new_institution("contract", 30, 5, 7, used);
  top.write("in/r.csv", text);
  const std::vector<std::string> line = {"batch", "--work", "work", "--country", "1", "in"};
  ASSERT_EQ(run_vora(line, top.path()).status, 1);
  const std::string stamp = "work/" + institution_of(text) + "-81047/.vora-batch";
  const std::string whole = top.read(stamp);
  ASSERT_NE(whole.find("\nlook:institution=" + institution_of(text) + "\n"), std::string::npos)
      << whole;
  std::string without;
  std::istringstream lines(whole);
  for (std::string l; std::getline(lines, l);)
    if (!l.starts_with("look:"))
      without += l + "\n";
  top.write(stamp, without);
  const RunResult again = run_vora(line, top.path());
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_TRUE(progress_lines(again.err).empty()) << again.err;
  EXPECT_EQ(top.read(stamp), whole);
}

// With --all every return runs again; the doctor's look kept in a stamp
// stands only for the bytes it was made of: a return written over with
// others of the same size is looked at again.
TEST(BatchFreshness, WithAllAKeptLookStandsOnlyForTheSameBytes) {
  std::set<std::string> used;
  const std::string text = return_of_new_institution("contract", 30, 5, 11, used);
  struct Case {
    const char *name;
    std::string again; // the return's bytes for the batch with --all
    int status;
    const char *kind; // among the row's findings, or ""
    const char *why;  // in the outcome text of a return not run, or ""
  };
  const Case cases[] = {
      {"the same bytes", text, 1, "", ""},
      {"the same size, fields cut by ';'", replaced(text, ',', ';'), 2, "delimiter", "';'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.again.size(), text.size());
    ScratchDir top;
    fs::create_directory(top.file("in"));
    top.write("in/r.csv", text);
    std::vector<std::string> line = {"batch", "--work", "work", "--country",
                                     "1",     "--json", "-",    "in"};
    const RunResult first = run_vora(line, top.path());
    ASSERT_EQ(first.status, 1) << first.err;
    const Json first_doc = parse_json(first.out);
    const Json &first_row = *rows_by_return(first_doc).at("r.csv");
    const std::string stamp = "work/" + institution_of(text) + "-81047/.vora-batch";
    const std::string look_before = top.read(stamp);
    top.write("in/r.csv", c.again);
    line.insert(line.begin() + 1, "--all");
    const RunResult r = run_vora(line, top.path());
    ASSERT_EQ(r.status, c.status) << r.err;
    const Json doc = parse_json(r.out);
    const Json &row = *rows_by_return(doc).at("r.csv");
    const std::string findings = row["extra"]["findings"].text;
    if (*c.kind != '\0')
      EXPECT_NE((" " + findings + " ").find(" " + std::string(c.kind) + " "), std::string::npos)
          << findings;
    else
      EXPECT_EQ(findings, "");
    if (*c.why != '\0') {
      EXPECT_EQ(row["outcome"].text, "not-run");
      EXPECT_NE(row["outcome_text"].text.find(c.why), std::string::npos)
          << row["outcome_text"].text;
      continue;
    }
    // Run again, and its stamp keeps the same look of the same bytes.
    EXPECT_EQ(progress_lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(row["outcome"].text, first_row["outcome"].text);
    EXPECT_GT(row["errors"].value, 0);
    EXPECT_EQ(row["errors"].value, first_row["errors"].value);
    std::string kept_before, kept_now;
    for (auto [whole, look] :
         {std::pair{look_before, &kept_before}, std::pair{top.read(stamp), &kept_now}}) {
      std::istringstream lines(whole);
      for (std::string l; std::getline(lines, l);)
        if (l.starts_with("look:"))
          *look += l + "\n";
    }
    EXPECT_NE(kept_before, "");
    EXPECT_EQ(kept_now, kept_before);
  }
}

} // namespace

namespace {

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  return lines;
}

std::string joined_lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines)
    text += l + "\n";
  return text;
}

// Field k (from 0) of every line changed by fn.
std::vector<std::string> each_field(std::vector<std::string> lines, size_t k,
                                    const std::function<std::string(const std::string &)> &fn) {
  for (std::string &l : lines) {
    std::vector<std::string> fields;
    std::istringstream in(l);
    for (std::string f; std::getline(in, f, ',');)
      fields.push_back(f);
    if (!l.empty() && l.back() == ',')
      fields.emplace_back();
    if (k < fields.size())
      fields[k] = fn(fields[k]);
    l.clear();
    for (size_t i = 0; i < fields.size(); ++i)
      l += (i ? "," : "") + fields[i];
  }
  return lines;
}

// For each damaged return, the batch's row names the kinds that vora
// inspect finds (those that change a run, in its order) and the same fix
// command, whether the return ran or not.
TEST(BatchLooksWithTheDoctor, TheRowNamesWhatInspectNames) {
  struct Case {
    const char *name;
    const char *record;
    std::function<std::vector<std::string>(std::vector<std::string>)> damage;
    const char *kind; // one of the kinds, at least
  };
  const auto semicolons = [](std::vector<std::string> l) {
    for (std::string &x : l)
      std::replace(x.begin(), x.end(), ',', ';');
    return l;
  };
  const Case cases[] = {
      {"semicolons", "contract", semicolons, "delimiter"},
      {"bars", "person",
       [](std::vector<std::string> l) {
         for (std::string &x : l)
           std::replace(x.begin(), x.end(), ',', '|');
         return l;
       },
       "delimiter"},
      {"bom", "contract",
       [](std::vector<std::string> l) {
         l[0] = "\xef\xbb\xbf" + l[0];
         return l;
       },
       "bom"},
      {"header", "person",
       [](std::vector<std::string> l) {
         l.insert(l.begin(), kPersonHeader);
         return l;
       },
       "header-row"},
      {"empty-end", "contract",
       [](std::vector<std::string> l) {
         l.insert(l.end(), {"", ""});
         return l;
       },
       "empty-lines"},
      {"zeros-lost", "contract",
       [](std::vector<std::string> l) {
         return each_field(l, 12, [](const std::string &v) {
           return v.size() > 1 && v[0] == '0' ? v.substr(1) : v;
         });
       },
       "leading-zeros"},
      {"slash-dates", "person",
       [](std::vector<std::string> l) {
         return each_field(l, 3, [](const std::string &v) {
           return v.size() == 8 ? v.substr(6, 2) + "/" + v.substr(4, 2) + "/" + v.substr(0, 4) : v;
         });
       },
       "date-format"},
      {"spreadsheet", "contract",
       [semicolons](std::vector<std::string> l) {
         l = each_field(l, 12, [](const std::string &v) {
           return v.size() > 1 && v[0] == '0' ? v.substr(1) : v;
         });
         l.push_back("");
         return semicolons(l);
       },
       "delimiter"},
  };
  ScratchDir top;
  fs::create_directory(top.file("in"));
  std::set<std::string> used;
  int seed = 3;
  for (const Case &c : cases) {
    const std::string text = return_of_new_institution(c.record, 60, 0, seed, used);
    seed += 37;
    top.write("in/" + std::string(c.name) + ".csv", joined_lines(c.damage(split_lines(text))));
  }
  const RunResult r = run_vora(
      {"batch", "--work", "work", "--country", "1", "--json", "-", "--quiet", "in"}, top.path());
  ASSERT_TRUE(r.status == 1 || r.status == 2) << r.err;
  const Json doc = parse_json(r.out);
  const auto rows = rows_by_return(doc);
  ASSERT_EQ(rows.size(), std::size(cases)) << r.out.substr(0, 2000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "in/" + std::string(c.name) + ".csv";
    const RunResult inspected = run_vora({"inspect", "--json", file}, top.path());
    const Json found = parse_json(inspected.out);
    std::string kinds;
    for (const Json &f : found["findings"].items) {
      if (f["severity"].text == "note" ||
          (" " + kinds + " ").find(" " + f["kind"].text + " ") != std::string::npos)
        continue;
      kinds += (kinds.empty() ? "" : " ") + f["kind"].text;
    }
    EXPECT_NE((" " + kinds + " ").find(std::string(" ") + c.kind + " "), std::string::npos)
        << kinds;
    const Json &row = *rows.at(std::string(c.name) + ".csv");
    EXPECT_EQ(row["extra"]["findings"].text, kinds);
    EXPECT_EQ(row["extra"]["fix"].text, found["fix"].text);
    EXPECT_FALSE(row["extra"]["fix"].text.empty());
  }
}

} // namespace

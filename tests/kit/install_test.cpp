// install_test.cpp - the installed kit: cmake --install puts the programs,
// the tools, the kit and the manual pages under a prefix, and the installed
// programs validate the installed samples in a directory laid out as a user
// lays one out.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

namespace fs = std::filesystem;

// The cmake that configured the build tree, as its cache records it.
std::string find_cmake() {
  const std::string key = "CMAKE_COMMAND:INTERNAL=";
  for (const std::string &line : split_lines(read_text(build_path("CMakeCache.txt")))) {
    if (line.rfind(key, 0) == 0 && access(line.c_str() + key.size(), X_OK) == 0)
      return line.substr(key.size());
  }
  for (const char *candidate : {"/usr/bin/cmake", "/usr/local/bin/cmake"}) {
    if (access(candidate, X_OK) == 0)
      return candidate;
  }
  return "";
}

class InstalledKit : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    prefix_ = new ScratchDir;
    const std::string cmake = find_cmake();
    if (cmake.empty())
      return;
    install_ = run_program(cmake, {"--install", VORA_BUILD_DIR, "--prefix", prefix_->path()},
                           prefix_->path());
    installed_ = true;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override {
    if (!installed_)
      GTEST_SKIP() << "cmake not found";
    ASSERT_EQ(install_.status, 0) << install_.out << install_.err;
  }
  static std::string installed(const std::string &relative) {
    return prefix_->path() + "/" + relative;
  }

  static ScratchDir *prefix_;
  static RunResult install_;
  static bool installed_;
};

ScratchDir *InstalledKit::prefix_ = nullptr;
RunResult InstalledKit::install_;
bool InstalledKit::installed_ = false;

TEST_F(InstalledKit, EveryFileIsInItsPlace) {
  for (const char *program : {"81047", "81046", "vora"}) {
    const std::string path = installed(std::string("bin/") + program);
    EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
  }
  for (const char *file :
       {"81047va.csv", "81046va.csv", "81047rl.csv", "81046rl.csv", "veldcode.csv", "postcode.csv"})
    EXPECT_EQ(read_text(installed(std::string("share/vora/kit/") + file)),
              read_text(source_path(std::string("kit/") + file)))
        << file;
  for (const char *file : {"81047.bin", "81046.bin", "sample-contract.csv", "sample-person.csv"})
    EXPECT_EQ(read_text(installed(std::string("share/vora/kit/") + file)),
              read_text(build_path(std::string("kit/") + file)))
        << file;
  EXPECT_EQ(read_text(installed("share/doc/vora/copyright")),
            read_text(source_path("cmake/debian/copyright")));
  for (const char *schema : {"vora-report-json", "vora-crosscheck", "vora-error", "vora-inspect",
                             "vora-explain", "vora-show"}) {
    const std::string name = std::string(schema) + ".schema.json";
    EXPECT_EQ(read_text(installed("share/doc/vora/" + name)),
              read_text(source_path("docs/" + name)))
        << name;
  }
}

// Every page of docs/ is installed compressed, and only compressed.
TEST_F(InstalledKit, ManualPagesAreCompressed) {
  int pages = 0;
  for (const auto &entry : fs::directory_iterator(source_path("docs"))) {
    if (entry.path().extension() != ".1")
      continue;
    ++pages;
    const std::string page = entry.path().filename().string();
    const std::string gz = installed("share/man/man1/" + page + ".gz");
    ASSERT_TRUE(fs::exists(gz)) << gz;
    EXPECT_FALSE(fs::exists(installed("share/man/man1/" + page))) << page;
    RunResult r = run_program("/bin/sh", {"-c", "gzip -dc < \"$0\"", gz}, prefix_->path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, read_text(entry.path().string())) << page;
  }
  EXPECT_GT(pages, 0);
}

// The installed guide is written for the installed kit: it names the
// installed places and none of the source tree's.
TEST_F(InstalledKit, GuideDescribesTheInstalledKit) {
  const std::string guide = read_text(installed("share/doc/vora/README.md"));
  ASSERT_FALSE(guide.empty());
  EXPECT_NE(guide.find("share/vora/kit"), std::string::npos);
  for (const char *source_only : {"build/", "make demo", "make test", "<!--", "-->"})
    EXPECT_EQ(guide.find(source_only), std::string::npos) << source_only;
}

// The bash completion of vora, when the source tree has one.
TEST_F(InstalledKit, CompletionIsInstalledWhereBashFindsIt) {
  const std::string source = source_path("tools/vora/completion.bash");
  if (!fs::exists(source))
    GTEST_SKIP() << "no tools/vora/completion.bash";
  EXPECT_EQ(read_text(installed("share/bash-completion/completions/vora")), read_text(source));
}

// The layout of the README: the shared lists in a directory, the program's
// own files and the return in a directory below it, so that veldcode.csv
// and postcode.csv are found through ../.
TEST_F(InstalledKit, InstalledProgramsValidateTheSamples) {
  struct Sample {
    const char *program;
    const char *file;
  };
  for (const Sample s :
       {Sample{"81047", "sample-contract.csv"}, Sample{"81046", "sample-person.csv"}}) {
    ScratchDir top;
    const std::string kit = installed("share/vora/kit/");
    const std::string code = s.program;
    fs::copy_file(kit + "veldcode.csv", top.file("veldcode.csv"));
    fs::copy_file(kit + "postcode.csv", top.file("postcode.csv"));
    const std::string work = top.file("return");
    fs::create_directory(work);
    for (const std::string &file : {code + "va.csv", code + ".bin", code + "rl.csv"})
      fs::copy_file(kit + file, work + "/" + file);
    fs::copy_file(kit + s.file, work + "/" + s.file);

    RunResult r = run_program(installed("bin/" + code), {s.file, "-x", "-q"}, work);
    // The samples hold a few errors on purpose.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<ReportLine> report = read_report(read_text(work + "/" + code + ".err"));
    ASSERT_FALSE(report.empty()) << code;
    EXPECT_NE(r.out.find("\n" + std::to_string(report.size()) + " Errors in " + code + ".err\n"),
              std::string::npos)
        << r.out;
    for (const ReportLine &line : report) {
      EXPECT_FALSE(line.message.empty()) << code << " rule " << line.rule;
      EXPECT_EQ(line.message.find("No error for"), std::string::npos) << code << " " << line.rule;
    }
    EXPECT_TRUE(fs::exists(work + "/" + code + ".INF"));
  }
}

// The installed generator and program agree: a generated clean return
// passes.
TEST_F(InstalledKit, InstalledGeneratorMakesCleanReturns) {
  ScratchDir dir;
  const std::string kit = installed("share/vora/kit/");
  for (const std::string file : {"81046va.csv", "veldcode.csv", "postcode.csv"})
    fs::copy_file(kit + file, dir.file(file));
  RunResult g = run_program(installed("bin/vora"), {"gen", "person", "--lines", "500"}, dir.path());
  ASSERT_EQ(g.status, 0) << g.err;
  dir.write("people.csv", g.out);
  RunResult r = run_program(installed("bin/81046"), {"people.csv", "-q"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
}

// A first session after install, in an empty directory: lay out a working
// directory, make a return for England, look at it, validate it with -g1,
// enter the contact name the program asks for, validate again.
TEST_F(InstalledKit, FirstSessionFromAnEmptyDirectory) {
  ScratchDir top;
  const std::string vora = installed("bin/vora");
  RunResult init = run_program(vora, {"init", "returns", "--record", "contract"}, top.path());
  ASSERT_EQ(init.status, 0) << init.out << init.err;
  const std::string work = top.file("returns/contract");

  RunResult gen = run_program(
      vora, {"gen", "contract", "--lines", "1000", "--errors", "2", "--country", "1"}, work);
  ASSERT_EQ(gen.status, 0) << gen.err;
  top.write("returns/contract/c.csv", gen.out);

  RunResult inspect = run_program(vora, {"inspect", "returns/contract/c.csv"}, top.path());
  EXPECT_EQ(inspect.status, 0) << inspect.out << inspect.err;
  EXPECT_NE(inspect.out.find("81047"), std::string::npos) << inspect.out;

  // 2 per cent of 1,000 records break one rule each; nothing of the set-up
  // is missing.
  RunResult first = run_program(installed("bin/81047"), {"c.csv", "-x", "-c", "-g1"}, work);
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("\n20 Errors in 81047.err\n"), std::string::npos) << first.out;
  EXPECT_EQ(first.err.find("Can't open"), std::string::npos) << first.err;
  EXPECT_EQ(first.out.find("Can't open"), std::string::npos) << first.out;
  const std::vector<ReportLine> report = read_report(read_text(work + "/81047.err"));
  EXPECT_EQ(report.size(), 20u);
  for (const ReportLine &line : report)
    EXPECT_EQ(line.message.find("No error for"), std::string::npos) << line.rule;
  EXPECT_NE(first.out.find("include a Contact Name."), std::string::npos) << first.out;

  RunResult set = run_program(vora, {"control", "--set", "Contact.Name=X"}, work);
  ASSERT_EQ(set.status, 0) << set.out << set.err;

  RunResult second = run_program(installed("bin/81047"), {"c.csv", "-x", "-c", "-g1"}, work);
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(second.out.find("include a Contact Name."), std::string::npos) << second.out;
  // The other details are still missing, and still asked for.
  EXPECT_NE(second.out.find("include a Contact Telephone"), std::string::npos) << second.out;
  std::string control;
  for (const auto &entry : fs::directory_iterator(work))
    if (entry.path().extension() == ".ctl")
      control = read_text(entry.path().string());
  EXPECT_NE(control.find("\r\nName=X\r\n"), std::string::npos) << control;
}

// vora init lays out a directory from the installed kit, found beside the
// installed vora, and the installed program validates a return there.
TEST_F(InstalledKit, InstalledInitLaysOutFromTheInstalledKit) {
  ScratchDir dir;
  RunResult init =
      run_program(installed("bin/vora"), {"init", "returns", "--record", "contract"}, dir.path());
  ASSERT_EQ(init.status, 0) << init.err;
  const std::string kit = fs::path(installed("share/vora/kit")).lexically_normal().string();
  EXPECT_NE(init.out.find("Kit files from " + kit + ":\n"), std::string::npos) << init.out;
  for (const std::string file : {"veldcode.csv", "postcode.csv", "contract/81047va.csv",
                                 "contract/81047.bin", "contract/81047rl.csv"})
    EXPECT_EQ(dir.read("returns/" + file),
              read_text(kit + "/" + fs::path(file).filename().string()))
        << file;
  const std::string work = dir.file("returns/contract");
  RunResult g = run_program(installed("bin/vora"),
                            {"gen", "contract", "--lines", "300", "--country", "2"}, work);
  ASSERT_EQ(g.status, 0) << g.err;
  dir.write("returns/contract/c.csv", g.out);
  RunResult r = run_program(installed("bin/81047"), {"c.csv", "-x", "-q", "-g2"}, work);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
}

} // namespace
} // namespace vora_test

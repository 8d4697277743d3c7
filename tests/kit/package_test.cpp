// package_test.cpp - the Debian package that `make package` builds: cpack
// makes it from the build tree, lintian finds no error in it, and it carries
// the files a Debian package must carry (copyright, changelog) in Debian's
// layout, with the changelog's version the package's.
#include <fcntl.h>
#include <sys/file.h>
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

// A program that the configuration recorded in the cache under key, as
// "CMAKE_CPACK_COMMAND:INTERNAL=".
std::string cached_program(const std::string &key) {
  for (const std::string &line : split_lines(read_text(build_path("CMakeCache.txt")))) {
    if (line.rfind(key, 0) == 0 && access(line.c_str() + key.size(), X_OK) == 0)
      return line.substr(key.size());
  }
  return "";
}

std::string on_path(const std::string &name) {
  for (const char *dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string candidate = std::string(dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

class DebianPackage : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const std::string cpack = cached_program("CMAKE_CPACK_COMMAND:INTERNAL=");
    if (cpack.empty() || on_path("dpkg-deb").empty())
      return;
    // CTest runs each test of this suite as a process of its own, often at
    // the same time; cpack brings the build tree up to date first, so two at
    // once would build into the same tree.  One at a time, then.
    const int lock =
        open(build_path("package-test.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0)
      flock(lock, LOCK_EX);
    made_ = run_program(
        cpack, {"-G", "DEB", "--config", build_path("CPackConfig.cmake"), "-B", dir_->path()},
        dir_->path());
    if (lock >= 0)
      close(lock);
    for (const auto &entry : fs::directory_iterator(dir_->path()))
      if (entry.path().extension() == ".deb")
        deb_ = entry.path().string();
    tried_ = true;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!tried_)
      GTEST_SKIP() << "cpack or dpkg-deb not found";
    ASSERT_EQ(made_.status, 0) << made_.out << made_.err;
    ASSERT_FALSE(deb_.empty()) << made_.out;
  }
  // The bytes of one file of the package.
  static std::string member(const std::string &path) {
    return run_program(
               "/bin/sh",
               {"-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - \"$1\"", deb_, "./" + path},
               dir_->path())
        .out;
  }
  static RunResult dpkg_deb(const std::vector<std::string> &args) {
    return run_program(on_path("dpkg-deb"), args, dir_->path());
  }

  static ScratchDir *dir_;
  static RunResult made_;
  static std::string deb_;
  static bool tried_;
};

ScratchDir *DebianPackage::dir_ = nullptr;
RunResult DebianPackage::made_;
std::string DebianPackage::deb_;
bool DebianPackage::tried_ = false;

TEST_F(DebianPackage, LintianFindsNoError) {
  const std::string lintian = on_path("lintian");
  if (lintian.empty())
    GTEST_SKIP() << "lintian is not installed (apt-get install lintian)";
  RunResult r = run_program(lintian, {"--fail-on", "error", deb_}, dir_->path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string &line : split_lines(r.out)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    // The package's programs are stripped (cpack strips what it installs).
    EXPECT_EQ(line.find("unstripped-binary-or-object"), std::string::npos) << line;
  }
}

TEST_F(DebianPackage, CarriesCopyrightAndChangelog) {
  EXPECT_EQ(member("usr/share/doc/vora/copyright"),
            read_text(source_path("cmake/debian/copyright")));

  // The changelog is compressed, and its latest entry is the package's
  // version: a new version needs a new entry.
  const std::string changelog = run_program("/bin/sh", {"-c", "gzip -dc"}, dir_->path(),
                                            member("usr/share/doc/vora/changelog.gz"))
                                    .out;
  EXPECT_EQ(changelog, read_text(source_path("cmake/debian/changelog")));
  const RunResult version = dpkg_deb({"-f", deb_, "Version"});
  ASSERT_EQ(version.status, 0) << version.err;
  std::string v = version.out;
  v.erase(v.find_last_not_of("\n") + 1);
  EXPECT_EQ(changelog.rfind("vora (" + v + ") ", 0), 0u)
      << "package version " << v << ", changelog begins: " << changelog.substr(0, 40);
}

// Every manual page of docs/ is in the package, compressed, and no page is
// left uncompressed.
TEST_F(DebianPackage, CarriesEveryManualPageCompressed) {
  const RunResult listing = dpkg_deb({"-c", deb_});
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::vector<std::string> pages;
  for (const auto &entry : fs::directory_iterator(source_path("docs")))
    if (entry.path().extension() == ".1")
      pages.push_back(entry.path().filename().string());
  ASSERT_FALSE(pages.empty());
  for (const std::string &page : pages) {
    EXPECT_NE(listing.out.find(" ./usr/share/man/man1/" + page + ".gz\n"), std::string::npos)
        << page << "\n"
        << listing.out;
    EXPECT_EQ(listing.out.find(" ./usr/share/man/man1/" + page + "\n"), std::string::npos) << page;
  }
}

} // namespace
} // namespace vora_test

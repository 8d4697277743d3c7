// platform_test.cpp - the platform layer on this system: what a path is, the
// opens that refuse links, FIFOs and directories, the temporary file and the
// replace that takes its place, the lock, and the stream kept in memory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "scratch.h"
#include "vora/platform.h"

namespace {

namespace platform = vora::platform;
using platform::FileKind;
using vora_test::ScratchDir;

// Lays out one entry of each kind in dir: "file" (6 bytes), "dir", "link"
// (to file), "dangling" (to nothing) and "fifo".
void lay_out(const ScratchDir &dir) {
  dir.write("file", "abcdef");
  ASSERT_EQ(::mkdir(dir.file("dir").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("file", dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink("none", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0666), 0);
}

struct KindCase {
  const char *name;
  FileKind followed;     // file_info(path)
  FileKind not_followed; // file_info(path, false)
  bool readable;         // open_read gives a descriptor
  platform::WriteOpen write;
};

constexpr KindCase kKindCases[] = {
    {"file", FileKind::regular, FileKind::regular, true, platform::WriteOpen::opened},
    {"dir", FileKind::directory, FileKind::directory, false, platform::WriteOpen::failed},
    {"link", FileKind::regular, FileKind::link, true, platform::WriteOpen::refused},
    {"dangling", FileKind::missing, FileKind::link, false, platform::WriteOpen::refused},
    {"fifo", FileKind::other, FileKind::other, false, platform::WriteOpen::refused},
    {"none", FileKind::missing, FileKind::missing, false, platform::WriteOpen::opened},
};

TEST(Platform, EachKindIsToldAndOpenedAsItMayBe) {
  ScratchDir dir;
  lay_out(dir);
  for (const KindCase &c : kKindCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    EXPECT_EQ(platform::file_info(path.c_str()).kind, c.followed);
    EXPECT_EQ(platform::file_info(path.c_str(), false).kind, c.not_followed);
    FileKind seen = FileKind::missing;
    const int in = platform::open_read(path.c_str(), &seen);
    EXPECT_EQ(in >= 0, c.readable);
    if (in >= 0)
      ::close(in);
    int out = -1;
    EXPECT_EQ(platform::open_write(path.c_str(), out), c.write);
    EXPECT_EQ(out >= 0, c.write == platform::WriteOpen::opened);
    if (out >= 0)
      ::close(out);
  }
  // A write open never empties the file, and one through a link leaves
  // the linked file as it was.
  EXPECT_EQ(dir.read("file"), "abcdef");
  EXPECT_EQ(platform::file_info(dir.file("file").c_str()).size, 6u);
}

TEST(Platform, SameFileByIdentityNotByName) {
  ScratchDir dir;
  dir.write("a", "x");
  dir.write("copy", "x");
  ASSERT_EQ(::link(dir.file("a").c_str(), dir.file("hard").c_str()), 0);
  ASSERT_EQ(::symlink("a", dir.file("soft").c_str()), 0);
  const std::string a = dir.file("a");
  EXPECT_TRUE(platform::same_file(a.c_str(), dir.file("hard").c_str()));
  EXPECT_TRUE(platform::same_file(a.c_str(), dir.file("soft").c_str()));
  EXPECT_TRUE(platform::same_file(a.c_str(), (dir.path() + "/./a").c_str()));
  EXPECT_FALSE(platform::same_file(a.c_str(), dir.file("copy").c_str()));
  EXPECT_FALSE(platform::same_file(a.c_str(), dir.file("none").c_str()));
}

TEST(Platform, TemporaryFileTakesTheTargetsPlaceWhole) {
  ScratchDir dir;
  dir.write("target", "old");
  std::string name = dir.file(".t-XXXXXX");
  const int fd = platform::make_temp_file(name);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(name.find("XXXXXX"), std::string::npos);
  EXPECT_EQ(name.substr(0, dir.file(".t-").size()), dir.file(".t-"));
  ASSERT_EQ(::write(fd, "new\n", 4), 4);
  EXPECT_TRUE(platform::sync_file(fd));
  ::close(fd);
  // A second file from the same template is another file.
  std::string other = dir.file(".t-XXXXXX");
  const int fd2 = platform::make_temp_file(other);
  ASSERT_GE(fd2, 0);
  ::close(fd2);
  EXPECT_NE(other, name);

  EXPECT_EQ(platform::replace_file(name.c_str(), dir.file("target").c_str()),
            platform::Replace::done);
  EXPECT_EQ(dir.read("target"), "new\n");
  EXPECT_FALSE(dir.exists(name.substr(dir.path().size() + 1)));
  EXPECT_EQ(platform::replace_file(dir.file("gone").c_str(), dir.file("target").c_str()),
            platform::Replace::failed);
  EXPECT_EQ(dir.read("target"), "new\n");

  // create_new_file makes a file that is not there, never opens one that is.
  EXPECT_LT(platform::create_new_file(dir.file("target").c_str()), 0);
  const int made = platform::create_new_file(dir.file("made").c_str());
  ASSERT_GE(made, 0);
  ::close(made);
}

TEST(Platform, ReadAtReadsTheBytesAskedFor) {
  ScratchDir dir;
  dir.write("f", "0123456789");
  const int fd = platform::open_read(dir.file("f").c_str());
  ASSERT_GE(fd, 0);
  char got[8] = {};
  EXPECT_EQ(platform::read_at(fd, got, 4, 3), 4);
  EXPECT_EQ(std::string(got, 4), "3456");
  EXPECT_EQ(platform::read_at(fd, got, 8, 8), 2);
  EXPECT_EQ(std::string(got, 2), "89");
  EXPECT_EQ(platform::read_at(fd, got, 8, 10), 0);
  ::close(fd);
}

TEST(Platform, LockIsExclusiveAndLeavesTheFileReadable) {
  ScratchDir dir;
  dir.write("va.csv", "list");
  FileKind kind;
  const int first = platform::open_lockable(dir.file("va.csv").c_str(), kind);
  const int second = platform::open_lockable(dir.file("va.csv").c_str(), kind);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(kind, FileKind::regular);
  EXPECT_EQ(platform::try_lock(first), platform::Lock::taken);
  EXPECT_EQ(platform::try_lock(second), platform::Lock::held);
  EXPECT_EQ(dir.read("va.csv"), "list");
  ::close(first);
  EXPECT_EQ(platform::try_lock(second), platform::Lock::taken);
  ::close(second);
}

TEST(Platform, DirectoriesAreOpenedAndLockedWithoutFollowingLinks) {
  ScratchDir dir;
  lay_out(dir);
  ASSERT_EQ(::symlink("dir", dir.file("dirlink").c_str()), 0);
  struct DirCase {
    const char *name;
    bool opens;
  };
  constexpr DirCase kCases[] = {
      {"dir", true}, {"dirlink", false}, {"link", false}, {"file", false}, {"none", false}};
  for (const DirCase &c : kCases) {
    SCOPED_TRACE(c.name);
    const int fd = platform::open_directory(dir.file(c.name).c_str());
    EXPECT_EQ(fd >= 0, c.opens);
    if (fd >= 0)
      ::close(fd);
  }
  const int d = platform::open_directory(dir.file("dir").c_str());
  ASSERT_GE(d, 0);
  // A name in it is written and read there, never through a link.
  const int w = platform::open_in_directory(d, "holder", true);
  ASSERT_GE(w, 0);
  ASSERT_EQ(::write(w, "me\n", 3), 3);
  ::close(w);
  EXPECT_EQ(dir.read("dir/holder"), "me\n");
  const int r = platform::open_in_directory(d, "holder", false);
  ASSERT_GE(r, 0);
  ::close(r);
  ASSERT_EQ(::symlink("../file", dir.file("dir/planted").c_str()), 0);
  EXPECT_LT(platform::open_in_directory(d, "planted", true), 0);
  EXPECT_EQ(dir.read("file"), "abcdef");
  platform::remove_in_directory(d, "holder");
  EXPECT_FALSE(dir.exists("dir/holder"));
  // The directory's lock, taken on a copy of its descriptor as the batch
  // takes it, holds against another opening of it and ends with the copy.
  const int copy = platform::duplicate(d);
  const int other = platform::open_directory(dir.file("dir").c_str());
  ASSERT_GE(copy, 0);
  ASSERT_GE(other, 0);
  EXPECT_EQ(platform::try_lock(copy), platform::Lock::taken);
  ::close(d);
  EXPECT_EQ(platform::try_lock(other), platform::Lock::held);
  platform::close_locked(copy);
  EXPECT_EQ(platform::try_lock(other), platform::Lock::taken);
  platform::close_locked(other);
}

TEST(Platform, ChildrenRunInTheirDirectoryWithTheirEnvironment) {
  ScratchDir dir;
  // A child whose output comes through its pipe, and its status.
  platform::Child child;
  std::string problem;
  ASSERT_TRUE(
      platform::start_child({"/bin/sh", "-c", "echo \"$WORD $(pwd)\"; echo err >&2; exit 7"},
                            dir.path(), true, {"WORD=given"}, child, problem))
      << problem;
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(child.output, buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<size_t>(n));
  ::close(child.output);
  int status = -1, signal = -1;
  platform::wait_child(child, status, signal);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(signal, 0);
  EXPECT_EQ(output, "given " + platform::absolute_path(dir.path().c_str()) + "\nerr\n");
  // A directory that is a link is not entered.
  ASSERT_EQ(::symlink(dir.path().c_str(), dir.file("link").c_str()), 0);
  platform::Child refused;
  EXPECT_FALSE(platform::start_child({"/bin/true"}, dir.file("link"), true, {}, refused, problem));
  EXPECT_NE(problem.find("never through a link"), std::string::npos) << problem;
  // A quiet child writes nowhere but its files.
  platform::Child quiet;
  ASSERT_TRUE(platform::start_quiet_child({"/bin/sh", "-c", "echo out; echo kept > f; exit 1"},
                                          dir.path(), {}, quiet));
  EXPECT_EQ(quiet.output, -1);
  platform::wait_child(quiet, status, signal);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dir.read("f"), "kept\n");
}

TEST(Platform, MemoryStreamGivesEveryByteWritten) {
  platform::MemoryStream kept;
  ASSERT_NE(kept.stream(), nullptr);
  std::string expected;
  for (int k = 0; k < 5000; ++k) {
    std::fprintf(kept.stream(), "%d\r\n", k);
    expected += std::to_string(k) + "\r\n";
  }
  std::fputc('\0', kept.stream());
  expected.push_back('\0');
  EXPECT_EQ(kept.take(), expected);
  EXPECT_EQ(kept.stream(), nullptr);
}

// The processors that other work keeps busy, as /proc/loadavg tells them:
// the threads ready to run less the caller, or the minute's load average
// when lower, in the process's share of the machine; a text of another form
// tells none.
struct BusyCase {
  const char *name;
  const char *loadavg;
  long mine;   // processors the process may run on
  long online; // processors of the machine
  long busy;
};

const BusyCase kBusyCases[] = {
    {"the caller alone", "0.00 0.01 0.05 1/120 4321\n", 15, 15, 0},
    {"others ready", "10.80 7.10 6.00 11/320 7602\n", 15, 15, 10},
    {"many ready, the minute light", "2.50 3.00 3.10 21/400 9\n", 15, 15, 2},
    {"the minute heavy, few ready", "14.20 12.0 9.0 3/400 9\n", 15, 15, 2},
    {"more than the processors", "40.1 30.2 20.3 41/900 1\n", 15, 15, 40},
    {"a share of the machine", "20.0 1.0 1.0 17/300 5\n", 4, 16, 4},
    {"a share rounded down", "9.0 1.0 1.0 8/300 5\n", 4, 16, 1},
    {"online told wrong", "9.0 1.0 1.0 8/300 5\n", 4, -1, 7},
    {"no runnable count", "1.0 1.0 1.0\n", 15, 15, 0},
    {"no slash", "1.0 1.0 1.0 7 300\n", 15, 15, 0},
    {"none ready", "1.0 1.0 1.0 0/300 5\n", 15, 15, 0},
    {"no load average", "x 1.0 1.0 8/300 5\n", 15, 15, 0},
    {"not a number", "1.0 1.0 1.0 x/300 5\n", 15, 15, 0},
    {"empty", "", 15, 15, 0},
};

class ProcessorsBusy : public testing::TestWithParam<BusyCase> {};

TEST_P(ProcessorsBusy, AreReadFromTheLoadLine) {
  const BusyCase &c = GetParam();
  EXPECT_EQ(platform::processors_busy_in(c.loadavg, c.mine, c.online), c.busy) << c.name;
}

INSTANTIATE_TEST_SUITE_P(LoadLines, ProcessorsBusy, testing::ValuesIn(kBusyCases),
                         [](const testing::TestParamInfo<BusyCase> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(Platform, PathsAndProgramsOfThisSystem) {
  EXPECT_STREQ(platform::path_separators(), "/");
  EXPECT_STREQ(platform::executable_suffix(), "");
  const std::string self = platform::executable_path();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  EXPECT_TRUE(platform::can_run(self.c_str()));
  EXPECT_TRUE(platform::same_file(self.c_str(), "/proc/self/exe"));
  EXPECT_GE(platform::processor_count(), 1);
  EXPECT_EQ(platform::process_id(), static_cast<long>(::getpid()));
  EXPECT_FALSE(platform::process_gone(platform::process_id()));
}

} // namespace

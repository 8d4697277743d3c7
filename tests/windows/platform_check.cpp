// platform_check.cpp - the Windows side of the platform layer, checked in a
// scratch directory under Wine (the table of tests/windows runs it): each
// kind of entry told and opened as it may be, names that differ in case as
// one file, the temporary file and the replace (also of a file held open),
// reads at offsets, the lock, the kept stream, the program's own path, and
// a child process with its output, as the batch's pool runs one.
// Prints one line per failed check and ends with status 1 when any failed.
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "vora/platform.h"

namespace {

namespace platform = vora::platform;
using platform::FileKind;

int failures = 0;

void check(bool ok, const char *what, int line) {
  if (!ok) {
    std::printf("FAILED line %d: %s\n", line, what);
    ++failures;
  }
}
#define CHECK(x) check((x), #x, __LINE__)

void write(const std::string &path, const char *bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  std::fputs(bytes, f);
  std::fclose(f);
}

std::string read(const std::string &path) {
  std::string text;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return "<none>";
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  std::fclose(f);
  return text;
}

struct KindCase {
  const char *name;
  FileKind kind;
  bool readable;
  platform::WriteOpen write;
};

void kinds(const std::string &dir) {
  write(dir + "\\file", "abcdef\n");
  CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
  const KindCase cases[] = {
      {"file", FileKind::regular, true, platform::WriteOpen::opened},
      {"FILE", FileKind::regular, true, platform::WriteOpen::opened}, // the same file
      {"sub", FileKind::directory, false, platform::WriteOpen::failed},
      {"NUL", FileKind::other, false, platform::WriteOpen::refused},
      {"none", FileKind::missing, false, platform::WriteOpen::opened},
  };
  for (const KindCase &c : cases) {
    const std::string path = std::string(c.name) == "NUL" ? "NUL" : dir + "\\" + c.name;
    std::printf("  kind of %s\n", c.name);
    CHECK(platform::file_info(path.c_str()).kind == c.kind);
    const int in = platform::open_read(path.c_str());
    CHECK((in >= 0) == c.readable);
    if (in >= 0)
      _close(in);
    int out = -1;
    CHECK(platform::open_write(path.c_str(), out) == c.write);
    if (out >= 0)
      _close(out);
  }
  CHECK(read(dir + "\\file") == "abcdef\n"); // a write open empties nothing
  CHECK(platform::file_info((dir + "\\file").c_str()).size == 7);
  CHECK(platform::same_file((dir + "\\file").c_str(), (dir + "/FILE").c_str()));
  CHECK(!platform::same_file((dir + "\\file").c_str(), (dir + "\\none").c_str()));
  const int64_t now_ns = static_cast<int64_t>(std::time(nullptr)) * 1000000000;
  const int64_t mtime = platform::file_info((dir + "\\file").c_str()).mtime_ns;
  CHECK(mtime > now_ns - 3600LL * 1000000000 && mtime < now_ns + 3600LL * 1000000000);
}

void replace(const std::string &dir) {
  write(dir + "\\target", "old");
  std::string name = dir + "\\.t-XXXXXX";
  const int fd = platform::make_temp_file(name);
  CHECK(fd >= 0);
  CHECK(name.find("XXXXXX") == std::string::npos);
  CHECK(_write(fd, "new\n", 4) == 4); // binary: four bytes, no CR
  CHECK(platform::sync_file(fd));
  _close(fd);
  CHECK(platform::replace_file(name.c_str(), (dir + "\\target").c_str()) ==
        platform::Replace::done);
  CHECK(read(dir + "\\target") == "new\n");
  CHECK(platform::file_info(name.c_str()).kind == FileKind::missing);
  CHECK(platform::create_new_file((dir + "\\target").c_str()) < 0);

  // Held open without leave to replace it, as a spreadsheet holds a file.
  write(dir + "\\second", "second");
  const HANDLE held =
      CreateFileA((dir + "\\target").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(held != INVALID_HANDLE_VALUE);
  const DWORD start = GetTickCount();
  CHECK(platform::replace_file((dir + "\\second").c_str(), (dir + "\\target").c_str()) ==
        platform::Replace::in_use);
  CHECK(GetTickCount() - start >= 1500); // it tried again before it gave up
  CloseHandle(held);
  CHECK(read(dir + "\\target") == "new\n");
  CHECK(platform::replace_file((dir + "\\second").c_str(), (dir + "\\target").c_str()) ==
        platform::Replace::done);
  CHECK(read(dir + "\\target") == "second");
  CHECK(platform::replace_file((dir + "\\gone").c_str(), (dir + "\\target").c_str()) ==
        platform::Replace::failed);
}

void reads_and_lock(const std::string &dir) {
  write(dir + "\\digits", "0123456789");
  const int fd = platform::open_read((dir + "\\digits").c_str());
  CHECK(fd >= 0);
  char got[8] = {};
  CHECK(platform::read_at(fd, got, 4, 3) == 4 && std::memcmp(got, "3456", 4) == 0);
  CHECK(platform::read_at(fd, got, 8, 8) == 2 && std::memcmp(got, "89", 2) == 0);
  CHECK(platform::read_at(fd, got, 8, 10) == 0);
  _close(fd);

  FileKind kind;
  const int first = platform::open_lockable((dir + "\\digits").c_str(), kind);
  const int second = platform::open_lockable((dir + "\\DIGITS").c_str(), kind);
  CHECK(first >= 0 && second >= 0 && kind == FileKind::regular);
  CHECK(platform::try_lock(first) == platform::Lock::taken);
  CHECK(platform::try_lock(second) == platform::Lock::held);
  CHECK(read(dir + "\\digits") == "0123456789"); // the lock bars no reader
  _close(first);
  CHECK(platform::try_lock(second) == platform::Lock::taken);
  _close(second);

  // A directory is locked through a file in it, and opened only when it
  // is a directory.
  CHECK(platform::open_directory((dir + "\\digits").c_str()) < 0);
  const int a = platform::open_directory(dir.c_str());
  const int b = platform::open_directory(dir.c_str());
  CHECK(a >= 0 && b >= 0);
  const int copy = platform::duplicate(a);
  CHECK(copy >= 0);
  CHECK(platform::try_lock(copy) == platform::Lock::taken);
  _close(a);
  CHECK(platform::try_lock(b) == platform::Lock::held);
  platform::close_locked(copy);
  CHECK(platform::try_lock(b) == platform::Lock::taken);
  platform::close_locked(b);
  const int d = platform::open_directory(dir.c_str());
  const int w = platform::open_in_directory(d, "holder", true);
  CHECK(w >= 0 && _write(w, "me\n", 3) == 3);
  _close(w);
  CHECK(read(dir + "\\holder") == "me\n");
  platform::remove_in_directory(d, "holder");
  CHECK(platform::file_info((dir + "\\holder").c_str()).kind == FileKind::missing);
  _close(d);
}

void stream_and_self() {
  platform::MemoryStream kept;
  CHECK(kept.stream() != nullptr);
  std::string expected;
  for (int k = 0; k < 3000; ++k) {
    std::fprintf(kept.stream(), "%d\n", k);
    expected += std::to_string(k) + "\n";
  }
  CHECK(kept.take() == expected);

  CHECK(std::strcmp(platform::executable_suffix(), ".exe") == 0);
  CHECK(std::strchr(platform::path_separators(), '\\') != nullptr);
  const std::string self = platform::executable_path();
  CHECK(self.size() > 4 && self.compare(self.size() - 4, 4, ".exe") == 0);
  CHECK(platform::can_run(self.c_str()));
  CHECK(platform::processor_count() >= 1);
  CHECK(!platform::process_gone(platform::process_id()));
  CHECK(!platform::is_terminal(1)); // the table reads it through a pipe
}

// The pool's part: a child in its directory with its environment, its
// standard output and error through one pipe, its exit status; the wake
// pipe, whose empty read does not wait.
void children(const std::string &dir) {
  std::vector<std::string> env = platform::environment();
  env.push_back("VORA_CHECK_WORD=passed on");
  platform::Child child;
  std::string problem;
  CHECK(platform::start_child({platform::executable_path(), "--child", "with space"}, dir, true,
                              env, child, problem));
  std::string output;
  for (;;) {
    std::vector<bool> ready;
    if (platform::wait_readable({child.output}, 5000, ready) < 0 || !ready[0])
      break;
    char buffer[256];
    const int n = _read(child.output, buffer, sizeof buffer);
    if (n <= 0)
      break;
    output.append(buffer, static_cast<size_t>(n));
  }
  _close(child.output);
  int status = -1, signal = -1;
  platform::wait_child(child, status, signal);
  CHECK(status == 7 && signal == 0);
  char here[MAX_PATH];
  GetFullPathNameA(dir.c_str(), sizeof here, here, nullptr);
  const std::string expected = std::string("with space|passed on|") + here + "\n" + "to stderr\n";
  CHECK(output == expected);
  if (output != expected)
    std::printf("  child wrote: %s\n", output.c_str());

  int wake[2];
  CHECK(platform::make_wake_pipe(wake));
  CHECK(_write(wake[1], "x", 1) == 1);
  std::vector<bool> ready;
  CHECK(platform::wait_readable({wake[0]}, 1000, ready) == 1 && ready[0]);
  char byte;
  CHECK(_read(wake[0], &byte, 1) == 1 && byte == 'x');
  CHECK(_read(wake[0], &byte, 1) <= 0); // empty: no wait
  CHECK(platform::wait_readable({wake[0]}, 50, ready) == 0);
}

// The child of children(): its word, its environment and its directory on
// standard output, a line on standard error, status 7.
int child_main(const char *word) {
  char here[MAX_PATH];
  GetCurrentDirectoryA(sizeof here, here);
  const char *passed = std::getenv("VORA_CHECK_WORD");
  std::printf("%s|%s|%s\n", word, passed != nullptr ? passed : "<none>", here);
  std::fflush(stdout);
  std::fprintf(stderr, "to stderr\n");
  return 7;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
    return child_main(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: platform_check SCRATCH_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  kinds(dir);
  replace(dir);
  reads_and_lock(dir);
  stream_and_self();
  children(dir);
  std::printf("%s\n", failures == 0 ? "every check holds" : "some checks failed");
  return failures == 0 ? 0 : 1;
}

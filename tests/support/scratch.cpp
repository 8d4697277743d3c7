// scratch.cpp - scratch directories and child processes for the tests.
#include "scratch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vora_test {

// Gives a test its own temporary directory and runs programs in it as child processes. ScratchDir
// creates the directory, resolves file names against it and removes the whole tree when destroyed.
// run_program writes the input to a file there, forks, and lets the child redirect its standard
// streams to files before it executes the program; the parent waits, reads the captured output
// back and deletes those files, so a later files() does not list them.
ScratchDir::ScratchDir() {
  // mkdtemp replaces the six X's in place, so this buffer must be writable and holds the real name
  // afterwards.
  std::string tmpl = (fs::temp_directory_path() / "vora-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Make everything writable again so that read-only fixtures can be removed;
  // a link planted by a test is not followed, so that the file it points to
  // (a device, a file outside the directory) keeps its mode.
  for (auto &e : fs::recursive_directory_iterator(path_, ec)) {
    if (!e.is_symlink(ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The loop above visits only what is inside the directory, so the top directory needs its own
  // change before entries can be removed from it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string ScratchDir::file(const std::string &name) const {
  return path_ + "/" + name;
}

void ScratchDir::write(const std::string &name, const std::string &content) const {
  std::ofstream f(file(name), std::ios::binary);
  f << content;
}

std::string ScratchDir::read(const std::string &name) const {
  std::ifstream f(file(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool ScratchDir::exists(const std::string &name) const {
  return fs::exists(file(name));
}

std::vector<std::string> ScratchDir::files() const {
  std::vector<std::string> names;
  // Directory order is unspecified, hence the sort below; subdirectories are listed by name as
  // well.
  for (auto &e : fs::directory_iterator(path_))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void ScratchDir::copy_from_source(const std::string &relative, const std::string &name) const {
  fs::copy_file(std::string(VORA_SOURCE_DIR) + "/" + relative, file(name),
                fs::copy_options::overwrite_existing);
}

std::string bin_path(const std::string &name) {
  return std::string(VORA_BIN_DIR) + "/" + name;
}

namespace {

std::string slurp(int fd) {
  std::string s;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // Zero is the end of the file and a negative count an error; either way the bytes read so far
    // are returned.
    if (n <= 0)
      break;
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

} // namespace

RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::string &dir, const std::string &input) {
  // Standard output and error go to files, so that a large output never
  // blocks the child.
  std::string out_path = dir + "/.stdout-capture";
  std::string err_path = dir + "/.stderr-capture";
  std::string in_path = dir + "/.stdin-feed";
  {
    // The stream closes at the end of this block, which flushes the input to disk before the child
    // opens it.
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // inherited from the test program.
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    std::vector<char *> argv;
    std::string argv0 = program;
    argv.push_back(argv0.data());
    std::vector<std::string> copies = args;
    // Taken by reference, because argv must point into copies, which lives until execv.
    for (auto &a : copies)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // A bare name such as "81047" is looked up in the build's program directory, while argv[0]
    // keeps the name as given.
    std::string path = program.find('/') == std::string::npos ? bin_path(program) : program;
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  // An exit status of 3 stays 3; a child killed by signal 9 gives 128 + 9 = 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int fd = open(out_path.c_str(), O_RDONLY);
  r.out = slurp(fd);
  close(fd);
  fd = open(err_path.c_str(), O_RDONLY);
  r.err = slurp(fd);
  close(fd);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  unlink(in_path.c_str());
  return r;
}

} // namespace vora_test

// scratch.h - running the built programs in a scratch directory.
#pragma once

#include <string>
#include <vector>

namespace vora_test {

// A fresh temporary directory, removed with its contents at the end.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  // path()/name
  std::string file(const std::string &name) const;
  void write(const std::string &name, const std::string &content) const;
  std::string read(const std::string &name) const;
  bool exists(const std::string &name) const;
  // Names of the files in the directory (not recursive), sorted.
  std::vector<std::string> files() const;
  // Copies a file of the source tree (path relative to the tree's top).
  void copy_from_source(const std::string &relative, const std::string &name) const;

private:
  std::string path_;
};

struct RunResult {
  int status = -1; // exit status as the shell sees it (0 to 255)
  std::string out; // standard output
  std::string err; // standard error
};

// Path of a built program, e.g. bin_path("81047").
std::string bin_path(const std::string &name);

// Runs program with args in dir, feeding input on standard input.
RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::string &dir, const std::string &input = "");

} // namespace vora_test

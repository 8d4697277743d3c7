// safe_file.h - the one way a tool of the kit writes a file: into a unique
// temporary file made beside the target, renamed over it only when every
// byte is written.  A failed or interrupted write leaves the old file as it
// was; a target that exists and is not a regular file (a symbolic link, a
// directory, a device, a FIFO) is refused, so that a planted link never
// turns a write against the file it points to.
//
//   SafeFile out;
//   if (!out.open(path, problem)) ...
//   std::fputs(text, out.stream());
//   if (!out.commit(problem)) ...
//
// A SafeFile that is destroyed before commit() removes its temporary file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vora_cli {

class SafeFile {
public:
  SafeFile() = default;
  SafeFile(const SafeFile &) = delete;
  SafeFile &operator=(const SafeFile &) = delete;
  ~SafeFile();

  // Makes the temporary file for target.  False, with problem set to
  // "<target>: <why>", when target exists and is not a regular file or
  // the temporary file cannot be made.
  bool open(const std::string &target, std::string &problem);
  // The stream to write to; nullptr before open().
  std::FILE *stream() const { return stream_; }
  // Flushes, closes and renames the temporary file over the target; the
  // new file gets the mode of the old one, or 0666 less the umask.
  // False, with problem set and the target untouched, when any write
  // failed.
  bool commit(std::string &problem);
  // Removes the temporary file, leaving the target as it was.
  void discard();

private:
  std::FILE *stream_ = nullptr;
  std::string target_;
  std::string temp_;
};

// Writes bytes to target through a SafeFile.
bool write_file_safely(const std::string &target, std::string_view bytes, std::string &problem);

// Whether path names an existing regular file (links followed); problem
// says why not: "<path>: is a directory", "is not a regular file", or the
// error of stat.  Inputs that must be files are tested with this before
// they are opened, so that a FIFO or a device is never waited on.
bool is_regular_input(const std::string &path, std::string &problem);

// Whether a and b name the same file (the same device and inode, through
// links and other names too).  False when either does not exist.
bool same_file(const std::string &a, const std::string &b);

// The lock of a program's working directory that the program itself takes
// for its run: a command that changes the program's files there holds it
// around its read, change and rename, so that no update is lost and no file
// is replaced under a running program.
//
//   ProgramLock lock;
//   if (!lock.take(dir, "81047", 5000, problem)) ...
//
// The lock ends when the ProgramLock is destroyed.
class ProgramLock {
public:
  ProgramLock() = default;
  ProgramLock(const ProgramLock &) = delete;
  ProgramLock &operator=(const ProgramLock &) = delete;
  ProgramLock(ProgramLock &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ~ProgramLock();

  // Takes the lock of program code in dir, waiting up to wait_ms
  // milliseconds for a run that holds it.  True when taken, and also where
  // the program itself runs unguarded (no valid-entries file in dir, a file
  // system without locks).  False, with problem set to a sentence, when a
  // run still holds it at the end of the wait, or the valid-entries file is
  // a FIFO or a device.
  bool take(const std::string &dir, std::string_view code, int wait_ms, std::string &problem);

private:
  int fd_ = -1;
};

} // namespace vora_cli

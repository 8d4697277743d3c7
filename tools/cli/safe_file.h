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
// The temporary file is named .vora-<pid>-XXXXXX after the process that
// writes it; one that a killed command left (its process is gone) is
// removed when a later command first writes into that directory.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
  // failed.  The same as finish() and then publish().
  bool commit(std::string &problem);
  // The first half of commit(): every byte flushed and the file closed,
  // the target still as it was.  False, with problem set and the temporary
  // file removed, when a write failed or the target is no longer a name a
  // file may take.  Files that are replaced together are all finished
  // before any is published, so that a full disk leaves them all as they
  // were.
  bool finish(std::string &problem);
  // The second half: renames the finished temporary file over the target.
  bool publish(std::string &problem);
  // Removes the temporary file, leaving the target as it was.
  void discard();

private:
  std::FILE *stream_ = nullptr;
  std::string target_;
  std::string temp_;
  bool finished_ = false; // finish() succeeded; publish() is next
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

// A file a command reads or writes, by what the command calls it in its
// messages: {"out.csv", "the repaired file"}.
struct FileRole {
  std::string path;
  std::string what;
};

// Whether writing target would write over input: the same name, the same
// path once made absolute with its links and dots resolved as far as they
// exist (so "./a" and "a", or a name not yet there behind a link to a
// directory), or the same file (the same device and inode) through a link
// or another name.  Never throws: a path that cannot be resolved (a link
// loop, a directory that cannot be searched, a name too long) is compared
// as it is written, made absolute.
bool writes_over(const std::string &target, const std::string &input);

// Whether path lies inside directory once both are made absolute with
// their links and dots resolved: a name of the directory, of a directory
// below it, or a link that leads there.  A path that leads out of it
// (../../secret, /etc/x, a link to elsewhere) does not.  Never throws.
// A working directory's information file names the data file of its run;
// a tool reads that file only when it lies inside the directory (or was
// itself named on the command line), so that a planted information file
// cannot make it read, and show, a file of someone else's.
bool lies_inside(const std::string &directory, const std::string &path);

// The one check of a command's outputs before it writes any: false, with
// problem set, when an output would write over an input ("<out>: is <the
// input's what>; give another name") or over another output ("<later>: is
// <the earlier's what>; give <the later's what> another name").  Outputs
// with an empty path are not asked for and are left out.
bool refuse_outputs_over_inputs(const std::vector<FileRole> &outputs,
                                const std::vector<FileRole> &inputs, std::string &problem);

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

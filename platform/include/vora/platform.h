// platform.h - what differs between the systems the kit runs on: files
// opened without following links or waiting on devices, temporary files and
// the atomic replacement of a file, the lock of a working directory,
// processes for the batch's pool, the console, the clock, the processor
// count.  One implementation per system (posix.cpp, windows.cpp); the rest
// of the kit calls these functions and compiles the same for both.
//
// Files are plain C runtime descriptors on both systems, opened in binary
// mode (a byte read is the byte in the file; "\n" is written as one byte).
//
// Where Windows has no equivalent of a guard:
//   - a link: Windows has symbolic links and junctions (reparse points); a
//     file or directory that is one is refused as a POSIX link is.  Hard
//     links are files like any other on both systems.
//   - a FIFO: none in the file system; a device (CON, NUL, COM1) is not a
//     disk file and is refused as a device is on POSIX.
//   - permission bits: Windows keeps only "read-only"; a replaced file
//     keeps that attribute, and the mode asked for a new file is not applied.
//   - a file in use: Windows refuses to replace a file that another program
//     holds open; the replace retries for a moment, then says so.
//   - the console: bytes reach it as they reach a file; a console whose code
//     page is not UTF-8 is switched to UTF-8 while the process runs (the
//     tools quote a return's characters in UTF-8) and switched back after.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace vora::platform {

// --- Files ---------------------------------------------------------------

enum class FileKind {
  missing,   // nothing there (or it cannot be looked at)
  regular,   // a regular (disk) file
  directory, // a directory
  link,      // a symbolic link (POSIX) or reparse point (Windows), not followed
  other,     // a FIFO, a device, a socket
};

// What a look at a path or a descriptor tells.
struct FileInfo {
  FileKind kind = FileKind::missing;
  uint64_t size = 0;
  int64_t mtime_ns = 0; // last modification, nanoseconds since 1970
  uint64_t device = 0;  // with inode: which file it is, on this machine
  uint64_t inode = 0;
  unsigned mode = 0;         // the permission bits (07777), 0666 or 0444 on Windows
  bool write_allowed = true; // whether this process may open it for writing
};

// Looks at path, following a final link when follow is true; kind is
// missing when there is nothing there.
FileInfo file_info(const char *path, bool follow = true);
// Looks at an open descriptor.
FileInfo file_info(int fd);
// Whether two paths name the same file (by identity, not by name).
bool same_file(const char *a, const char *b);
// The absolute form of path (on POSIX with its links resolved); empty when
// it does not exist.
std::string absolute_path(const char *path);

// Opens a regular file for reading: a FIFO is not waited on, and a FIFO, a
// device or a directory gives -1.  kind, when given, says what was there.
int open_read(const char *path, FileKind *kind = nullptr);
// Opens path for the directory lock: reading only, never waiting on a FIFO;
// kind says what it is (a directory is opened too).  -1 when it cannot.
int open_lockable(const char *path, FileKind &kind);

// What became of opening a file for writing.
enum class WriteOpen {
  opened,
  refused, // a link, a FIFO, a device, a directory: never written through
  failed,  // cannot be opened (errno says why)
};
// Opens path for writing, creating it (mode 0666 less the umask) and
// without emptying it; a final link is refused, not followed.
WriteOpen open_write(const char *path, int &fd);

// Makes a new file from a name template ending in "XXXXXX", which is
// replaced by the name made; returns its descriptor or -1.
int make_temp_file(std::string &name_template);
// Creates path, which must not exist, for writing; -1 when it cannot.
int create_new_file(const char *path);
// The mode a new file gets: 0666 less the process's umask (0666 on Windows).
unsigned default_file_mode();
// Gives the file open on fd the permission bits mode.
bool set_file_mode(int fd, unsigned mode);
// Brings what was written on fd to the disk.
bool sync_file(int fd);
// Reads up to size bytes at offset into to; several threads may read one
// descriptor at once.  Returns the bytes read, 0 at the end, -1 on error.
// The descriptor's position afterwards is the same on POSIX and moved on
// Windows: a reader that goes on from its position seeks first.
long long read_at(int fd, void *to, size_t size, uint64_t offset);

// What became of replacing a file.
enum class Replace {
  done,
  in_use, // another program holds the target open (Windows)
  failed, // errno says why
};
// Puts the file from in the place of to in one step: a reader sees the old
// file or the new one, never a part.  On Windows a target in use is retried
// for about two seconds.
Replace replace_file(const char *from, const char *to);
// Opens the directory path without following a link at its name: -1 when
// it is a link, not a directory, or cannot be opened (errno as the system
// says: a link gives ENOTDIR or ELOOP).
int open_directory(const char *path);
// Opens name in the directory open at dir, never following a link at
// name: for reading, or for writing (created, emptied).  -1 when it cannot.
int open_in_directory(int dir, const char *name, bool write);
// Removes name from the directory open at dir.
void remove_in_directory(int dir, const char *name);
// A second descriptor of fd that no child inherits; -1 when none.
int duplicate(int fd);
// Makes a directory (mode, 0777 by default, less the umask; Windows keeps
// no mode); false when it cannot.
bool make_directory(const char *path, unsigned mode = 0777);
// Makes a new directory from a name template ending in "XXXXXX", which is
// replaced by the name made (mode 0700 on POSIX); false when it cannot.
bool make_temp_directory(std::string &name_template);
// The directory for temporary files: TMPDIR or /tmp on POSIX, the user's
// temporary directory on Windows; no separator at its end.
std::string temporary_directory();
// Calls fn(name) for each entry of the directory dir ("." and ".." left out).
void each_entry(const char *dir, void (*fn)(const char *name, void *context), void *context);
// Removes dir/name when it is a regular file (not a link) of this process's
// user (on Windows: any regular file).
void remove_own_file(const char *dir, const char *name);
// Whether the process pid is known to be gone (false while it runs, or
// when that cannot be told).
bool process_gone(long pid);

// The last byte c among the n bytes at bytes, or null.
const void *find_last_byte(const void *bytes, int c, size_t n);

// A stream whose bytes are kept for the caller (in memory on POSIX, in a
// temporary file that goes with the stream on Windows).
class MemoryStream {
public:
  MemoryStream();
  MemoryStream(const MemoryStream &) = delete;
  MemoryStream &operator=(const MemoryStream &) = delete;
  ~MemoryStream();
  // The stream to write to; null when none could be made.
  std::FILE *stream() const { return stream_; }
  // Closes the stream and gives every byte written to it.
  std::string take();

private:
  std::FILE *stream_ = nullptr;
  char *data_ = nullptr;
  size_t size_ = 0;
};

// --- The lock of a working directory ----------------------------------------

enum class Lock {
  taken, // held until the descriptor is closed or the process ends
  held,  // another process holds it
  none,  // the file system has no locks
};
// Takes an exclusive lock on fd (a file or a directory) without waiting.
// The lock does not stop anyone from reading the file.  On Windows a
// directory is locked through a file .vora-lock in it, which stays.
Lock try_lock(int fd);
// Closes fd and ends a lock that try_lock took on it.
void close_locked(int fd);

// --- Processes ------------------------------------------------------------

// A child process whose standard output and error go into one pipe.
struct Child {
  intptr_t id = -1; // the process (a pid, or a process handle)
  int output = -1;  // the read end of its pipe, -1 once closed
};
// Starts argv (argv[0] a path) in directory with the environment env
// ("NAME=value" words), standard input empty, in a group of its own so
// that a Ctrl-C at the console reaches this process alone.  With no_link
// the directory is entered only when its name is no link (POSIX: the
// directory opened without following one is what the child enters).
// False, with problem saying why, when it cannot.
bool start_child(const std::vector<std::string> &argv, const std::string &directory, bool no_link,
                 const std::vector<std::string> &env, Child &child, std::string &problem);
// Starts argv (argv[0] a path) in directory with the environment env, its
// standard input, output and error the null device, in this process's
// group; child.output stays -1.  False when it cannot.
bool start_quiet_child(const std::vector<std::string> &argv, const std::string &directory,
                       const std::vector<std::string> &env, Child &child);
// Waits for the child to end: its exit status, or the signal that ended it
// (then status is -1).
void wait_child(Child &child, int &status, int &signal);
// Whether the child has ended, without waiting (it is then reaped).
bool child_ended(Child &child);
// Asks the child's group to stop (hard: ends it at once).
void stop_child(const Child &child, bool hard);
// The name of a signal that ended a child.
std::string signal_name(int signal);
// The process's environment, as "NAME=value" words.
std::vector<std::string> environment();

// Waits up to ms milliseconds until one of fds can be read (or is at its
// end); ready[i] says which.  Returns the number ready, -1 on error.
int wait_readable(const std::vector<int> &fds, int ms, std::vector<bool> &ready);
// A pipe whose ends are not inherited by children; the read end does not
// block.  False when it cannot be made.
bool make_wake_pipe(int fds[2]);
// Calls handler (which may only do what a signal handler may) when the
// user interrupts the process (Ctrl-C) or it is asked to terminate.
void on_stop_request(void (*handler)());

// --- Path forms -----------------------------------------------------------

// The path of the running program; empty when it cannot be told.
std::string executable_path();
// What the name of a program ends with: "" on POSIX, ".exe" on Windows.
const char *executable_suffix();
// Whether path is a program this process may run.
bool can_run(const char *path);

// The characters that separate the parts of a path: "/", and on Windows
// "\\" as well (a drive letter's colon is not one).
const char *path_separators();

// --- Console, clock, processors ---------------------------------------------

// A write to a pipe that no one reads fails with an error instead of ending
// the process (on Windows it always does).
void ignore_broken_pipes();
// Whether fd is a terminal or console.
bool is_terminal(int fd);
// The local time of t; false when it cannot be told.
bool local_time(std::time_t t, std::tm &out);
// Sleeps for ms milliseconds.
void sleep_ms(int ms);
// The processors this process may run on.
long processor_count();
// The processors that other work keeps busy, among those this process may
// run on: on Linux the threads that are ready to run now, the caller aside,
// or the last minute's load average when that is lower, in the share of
// the machine's processors that the process may use; 0 where the system
// does not tell (Windows keeps no such count that a program can read at
// once).
long processors_busy();
// The processors busy that the text of Linux's /proc/loadavg tells ("0.50
// 0.40 0.30 R/T P": the minute's load average first, R threads ready to
// run, the caller among them) for a
// process that may run on mine of the machine's online processors; 0 when
// the text is not of that form.  (The Linux processors_busy() on that
// file.)
long processors_busy_in(const char *loadavg, long mine, long online);
// The process's id.
long process_id();

} // namespace vora::platform

// posix.cpp - the platform layer on Linux and other POSIX systems.  See
// vora/platform.h.
#include "vora/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Wraps Linux system calls for files, directories, locks, child processes, signals and processor
// load in small functions that report failure by value. The path openers share open_nowait, which
// opens first and then looks at the open descriptor, so the kind it reports belongs to what was
// opened. A child goes from start_child, which fills in its id and the read end of its output,
// through wait_readable, to wait_child or child_ended, which collect it. The state kept here is
// the stop handler that on_stop_request sets and the signal handler calls.
extern char **environ;

namespace vora::platform {
namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode))
    return FileKind::regular;
  if (S_ISDIR(mode))
    return FileKind::directory;
  if (S_ISLNK(mode))
    return FileKind::link;
  return FileKind::other;
}

FileInfo info_of(const struct stat &st) {
  FileInfo info;
  info.kind = kind_of(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. The cast to 64 bits
  // comes first so that the product is computed in 64 bits.
  info.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  // Keeps the permission, set-id and sticky bits and drops the file type, which kind already
  // carries: 0100644 becomes 0644.
  info.mode = st.st_mode & 07777;
  return info;
}

// Opens path with flags | O_NONBLOCK and clears O_NONBLOCK again on a
// regular file; kind says what is there.
int open_nowait(const char *path, int flags, FileKind &kind) {
  // Stays missing when open or fstat fails for whatever reason, a denied permission included, so
  // missing does not prove that the path is absent.
  kind = FileKind::missing;
  // Without O_NONBLOCK, opening a FIFO that has no peer would wait here. The mode 0666 matters
  // only when flags hold O_CREAT, and the umask then cuts it down.
  const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0)
    return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  kind = kind_of(st.st_mode);
  if (kind == FileKind::regular && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The result points into the strings of words, so words must outlive it and stay unchanged. The
// null pointer at the end is the terminator that argv and envp need: two words give three
// pointers.
std::vector<char *> pointers(std::vector<std::string> &words) {
  std::vector<char *> out;
  for (std::string &w : words)
    out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

} // namespace

FileInfo file_info(const char *path, bool follow) {
  struct stat st;
  // With follow false a link is described itself, not its target. A failed call gives a default
  // FileInfo.
  if ((follow ? ::stat(path, &st) : ::lstat(path, &st)) != 0)
    return FileInfo();
  FileInfo info = info_of(st);
  // A rename bypasses the file's own permissions, and the superuser passes
  // every access test: a file without any write bit is not for writing.
  info.write_allowed =
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path, W_OK) == 0;
  return info;
}

// Leaves write_allowed at its default, because the access test in the other overload needs a path.
FileInfo file_info(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return FileInfo();
  return info_of(st);
}

bool same_file(const char *a, const char *b) {
  struct stat sa;
  struct stat sb;
  // stat follows links, so a link and its target are the same file. The device is compared too,
  // since inode numbers are unique only within one file system.
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string absolute_path(const char *path) {
  char resolved[PATH_MAX];
  // realpath resolves links and dot parts and needs the path to exist; a failure gives an empty
  // string.
  if (::realpath(path, resolved) == nullptr)
    return std::string();
  return resolved;
}

int open_read(const char *path, FileKind *kind) {
  FileKind seen;
  const int fd = open_nowait(path, O_RDONLY, seen);
  // The kind is handed out before the refusal below, so a caller that gets -1 can still tell a
  // directory from a path that could not be opened.
  if (kind != nullptr)
    *kind = seen;
  if (fd >= 0 && seen != FileKind::regular) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Unlike open_read, this hands back a descriptor for a directory or other kind as well, and the
// caller decides by kind. flock accepts a directory's descriptor.
int open_lockable(const char *path, FileKind &kind) {
  return open_nowait(path, O_RDONLY, kind);
}

WriteOpen open_write(const char *path, int &fd) {
  FileKind kind;
  // There is no O_TRUNC, so an existing file keeps its bytes when opened. O_NOFOLLOW guards only
  // the last part of the path; links in the directories before it are followed.
  fd = open_nowait(path, O_WRONLY | O_CREAT | O_NOFOLLOW, kind);
  if (fd < 0)
    // ELOOP: a link, dangling or not; ENXIO: a FIFO that no one reads.
    return errno == ELOOP || errno == ENXIO ? WriteOpen::refused : WriteOpen::failed;
  if (kind != FileKind::regular) {
    ::close(fd);
    fd = -1;
    return WriteOpen::refused;
  }
  return WriteOpen::opened;
}

int make_temp_file(std::string &name_template) {
  // mkstemp writes the chosen name over the XXXXXX that must end the template, so afterwards the
  // caller's string holds the real name.
  return ::mkstemp(name_template.data());
}

int create_new_file(const char *path) {
  // O_EXCL makes the call fail with EEXIST when the name is taken, even by a dangling link.
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

unsigned default_file_mode() {
  // The mask can be read only by setting it, so the next call puts it back. A mask of 022 gives
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool set_file_mode(int fd, unsigned mode) {
  // fchmod sets the mode as given; the umask does not reduce it as it does at creation.
  return ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

bool sync_file(int fd) {
  return ::fsync(fd) == 0;
}

long long read_at(int fd, void *to, size_t size, uint64_t offset) {
  // pread leaves the descriptor's own position alone. It may return fewer bytes than asked, 0 at
  // the end of the file and -1 on an error.
  return ::pread(fd, to, size, static_cast<off_t>(offset));
}

Replace replace_file(const char *from, const char *to) {
  // rename swaps the target in one step, even while others hold it open, but fails when the two
  // paths lie on different file systems.
  return std::rename(from, to) == 0 ? Replace::done : Replace::failed;
}

int open_directory(const char *path) {
  return ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int open_in_directory(int dir, const char *name, bool write) {
  // The name is looked up from the open directory, so renaming that directory does not redirect
  // it. Writing empties an existing file at once; reading uses O_NONBLOCK so that a FIFO cannot
  // stall the open.
  return write ? ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)
               : ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

void remove_in_directory(int dir, const char *name) {
  ::unlinkat(dir, name, 0);
}

int duplicate(int fd) {
  // The copy shares the file position and any flock with the original, so a lock lasts until both
  // are closed. A plain dup would leave the copy open across exec.
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool make_directory(const char *path, unsigned mode) {
  return ::mkdir(path, static_cast<mode_t>(mode)) == 0;
}

bool make_temp_directory(std::string &name_template) {
  return ::mkdtemp(name_template.data()) != nullptr;
}

std::string temporary_directory() {
  const char *tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// The stream keeps the addresses of data_ and size_ and updates them on a flush or close, so the
// object must stay where it is while the stream is open.
MemoryStream::MemoryStream() : stream_(::open_memstream(&data_, &size_)) {}

MemoryStream::~MemoryStream() {
  if (stream_ != nullptr)
    std::fclose(stream_);
  std::free(data_);
}

std::string MemoryStream::take() {
  if (stream_ == nullptr)
    return std::string();
  // Closing flushes the stream and makes data_ and size_ final, so it has to come before the copy.
  // The buffer stays allocated until the destructor frees it, and a second take returns an empty
  // string.
  std::fclose(stream_);
  stream_ = nullptr;
  return std::string(data_, size_);
}

void each_entry(const char *dir, void (*fn)(const char *name, void *context), void *context) {
  DIR *d = ::opendir(dir);
  if (d == nullptr)
    return;
  // The name passed to fn lives in the directory stream and may be overwritten by the next
  // readdir, so fn must copy it to keep it.
  while (const dirent *entry = ::readdir(d)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      fn(entry->d_name, context);
  }
  ::closedir(d);
}

void remove_own_file(const char *dir, const char *name) {
  // The check and the removal both go through this one descriptor, so they act in the same
  // directory even if its path is renamed in between.
  const int d = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0)
    return;
  struct stat st;
  if (::fstatat(d, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == ::geteuid())
    ::unlinkat(d, name, 0);
  ::close(d);
}

bool process_gone(long pid) {
  // Signal 0 sends nothing and only tests for the process. EPERM means that it exists under
  // another user, so only ESRCH counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

const void *find_last_byte(const void *bytes, int c, size_t n) {
  return ::memrchr(bytes, c, n);
}

Lock try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return Lock::taken;
    // An interrupted call is tried again. EWOULDBLOCK means another holder has the lock; other
    // errors mean that no lock could be had here.
    if (errno != EINTR)
      return errno == EWOULDBLOCK ? Lock::held : Lock::none;
  }
}

void close_locked(int fd) {
  ::close(fd);
}

// posix_spawn (no copy of this process's memory for each run): a process
// group of its own, SIGINT and SIGTERM at their defaults, standard input
// from /dev/null, standard output and error into a pipe.
bool start_child(const std::vector<std::string> &argv_words, const std::string &directory,
                 bool no_link, const std::vector<std::string> &env, Child &child,
                 std::string &problem) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the programs started; the copies made on 1 and 2 below
  // do not carry the flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    problem = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // posix_spawn wants pointers to non-const characters, so the words are copied, and the copies
  // live until the call returns.
  std::vector<std::string> argv_copy = argv_words;
  std::vector<std::string> env_copy = env;
  std::vector<char *> argv = pointers(argv_copy);
  std::vector<char *> envp = pointers(env_copy);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // A directory of the batch's own is opened without following a link at
  // its name, and the child enters what was opened.
  int dir_fd = -1;
  if (no_link) {
    dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) {
      problem = "cannot enter " + directory + " (never through a link): " + std::strerror(errno);
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attr);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      return false;
    }
    posix_spawn_file_actions_addfchdir_np(&actions, dir_fd);
  } else {
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  sigset_t defaults, none;
  // exec resets caught signals by itself but leaves ignored ones ignored, so the defaults have to
  // be asked for.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE); // vora ignores it; the programs keep the default
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A blocked signal would stay blocked across exec, so the child starts with an empty mask.
  posix_spawnattr_setsigmask(&attr, &none);
  // Group 0 means that the child leads a new group whose number is its own pid; stop_child relies
  // on this.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // The program is taken as a path, with no search of PATH. The error comes back as the result,
  // not in errno. dir_fd must still be open here, because the child enters the directory through
  // it.
  const int failed = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[1]);
  if (dir_fd >= 0)
    ::close(dir_fd);
  if (failed != 0) {
    problem =
        "cannot run " + argv_words.front() + " in " + directory + ": " + std::strerror(failed);
    ::close(pipe_fds[0]);
    return false;
  }
  child.id = pid;
  // The caller now owns the read end. It reaches end of file only when every write end is closed,
  // which is why the parent closed its own above.
  child.output = pipe_fds[0];
  return true;
}

bool start_quiet_child(const std::vector<std::string> &argv_words, const std::string &directory,
                       const std::vector<std::string> &env, Child &child) {
  std::vector<std::string> argv_copy = argv_words;
  std::vector<std::string> env_copy = env;
  std::vector<char *> argv = pointers(argv_copy);
  std::vector<char *> envp = pointers(env_copy);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = -1;
  // With no attributes the child stays in this process's group and inherits its signal mask,
  // unlike one from start_child.
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    return false;
  child.id = pid;
  child.output = -1;
  return true;
}

void wait_child(Child &child, int &status, int &signal) {
  int st = 0;
  while (::waitpid(static_cast<pid_t>(child.id), &st, 0) < 0 && errno == EINTR) {
  }
  // Exactly one of the two tells the outcome: exit(3) gives status 3 and signal 0, and a child
  // killed by SIGKILL gives status -1 and signal 9.
  status = -1;
  signal = 0;
  if (WIFEXITED(st))
    status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st))
    signal = WTERMSIG(st);
}

bool child_ended(Child &child) {
  int status = 0;
  // WNOHANG returns 0 while the child runs. A match also reaps it, so its exit status is consumed
  // here and the pid may be used again.
  const pid_t r = ::waitpid(static_cast<pid_t>(child.id), &status, WNOHANG);
  return r == static_cast<pid_t>(child.id) || (r < 0 && errno != EINTR);
}

// The negative id addresses the whole process group, so programs that the child started in its
// group get the signal too.
void stop_child(const Child &child, bool hard) {
  ::kill(-static_cast<pid_t>(child.id), hard ? SIGKILL : SIGTERM);
}

std::string signal_name(int signal) {
  return strsignal(signal);
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e)
    env.emplace_back(*e);
  return env;
}

int wait_readable(const std::vector<int> &fds, int ms, std::vector<bool> &ready) {
  std::vector<pollfd> polled;
  for (const int fd : fds)
    polled.push_back({fd, POLLIN, 0});
  ready.assign(fds.size(), false);
  const int n = ::poll(polled.data(), polled.size(), ms);
  // An interrupted wait looks like a timeout: 0, with all of ready false, so the caller can go
  // round its loop again.
  if (n < 0)
    return errno == EINTR ? 0 : -1;
  for (size_t i = 0; i < fds.size(); ++i)
    ready[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return n;
}

bool make_wake_pipe(int fds[2]) {
  // With both ends non-blocking, a write to a full pipe or a read of an empty one fails at once
  // with EAGAIN.
  return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
}

namespace {
void (*stop_handler)() = nullptr;
// Runs inside a signal handler, so stop_handler may do only async-signal-safe work. errno is put
// back so that interrupted code does not see it change.
void on_signal(int) {
  const int saved = errno;
  if (stop_handler != nullptr)
    stop_handler();
  errno = saved;
}
} // namespace

void on_stop_request(void (*handler)()) {
  // Set before the signals are hooked up, so that the first one already finds the handler.
  stop_handler = handler;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

std::string executable_path() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no NUL and cuts a long path silently, so a completely filled buffer is treated
  // as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path)
    return std::string();
  return std::string(path, static_cast<size_t>(n));
}

const char *executable_suffix() {
  return "";
}

bool can_run(const char *path) {
  return ::access(path, X_OK) == 0;
}

const char *path_separators() {
  return "/";
}

void ignore_broken_pipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

bool is_terminal(int fd) {
  return ::isatty(fd) != 0;
}

bool local_time(std::time_t t, std::tm &out) {
  return ::localtime_r(&t, &out) != nullptr;
}

void sleep_ms(int ms) {
  // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second. A signal
  // can end the pause early.
  const timespec pause = {ms / 1000, static_cast<long>(ms % 1000) * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
}

long processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on, which can be fewer than the machine has.
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return CPU_COUNT(&set);
  return static_cast<long>(std::thread::hardware_concurrency());
}

// Estimates how many of our processors other work keeps busy. For "3.70 2.10 1.50 5/812 4242" the
// average is 3 and 5 threads are runnable, 4 without this one, so others is 3. Text of another
// form gives 0.
long processors_busy_in(const char *loadavg, long mine, long online) {
  if (*loadavg < '0' || *loadavg > '9')
    return 0;
  // The minute's load average, its whole part.
  const long average = std::strtol(loadavg, nullptr, 10);
  const char *at = loadavg;
  // Steps past three spaces to the fourth field, which holds runnable/total threads.
  for (int field = 0; field < 3 && at != nullptr; ++field) {
    at = std::strchr(at, ' ');
    if (at != nullptr)
      ++at;
  }
  if (at == nullptr || *at < '0' || *at > '9')
    return 0;
  char *end = nullptr;
  const long runnable = std::strtol(at, &end, 10);
  if (*end != '/' || runnable < 1)
    return 0;
  // The threads ready now rise and fall by many from one moment to the
  // next, and the minute's average holds this program's own runs of the
  // minute before: the lower of the two is the work of others that goes on.
  const long others = std::min(runnable - 1, average);
  // When this process may use only some of the processors, it is charged its share: 3 busy, with 4
  // of 8 ours, gives 3 * 4 / 8 = 1, rounded down.
  if (online > mine && mine > 0)
    return others * mine / online;
  return others;
}

long processors_busy() {
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char text[128];
  // One byte is kept back for the NUL that the parser's string functions need.
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0)
    return 0;
  text[n] = '\0';
  return processors_busy_in(text, processor_count(), ::sysconf(_SC_NPROCESSORS_ONLN));
}

long process_id() {
  return static_cast<long>(::getpid());
}

} // namespace vora::platform

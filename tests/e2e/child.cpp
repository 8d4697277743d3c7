// child.cpp - child processes for the end-to-end fault tests (see child.h).
#include "child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "scratch.h"

namespace vora_test {

namespace {

const passwd *nobody() {
  static const passwd *entry = getpwnam("nobody");
  return entry;
}

// Whether a system call number is one of the renames.
bool is_rename(unsigned long long nr) {
#ifdef SYS_rename
  if (nr == SYS_rename)
    return true;
#endif
#ifdef SYS_renameat2
  if (nr == SYS_renameat2)
    return true;
#endif
  return nr == SYS_renameat;
}

// What the child needs after fork, prepared before it: a child of a
// process with threads may not allocate.
struct ChildPlan {
  std::string exe;
  std::string dir;
  std::vector<std::string> words;
  std::vector<char *> argv;
  std::vector<std::string> env_words;
  std::vector<char *> envp;
  uid_t uid = 0;
  gid_t gid = 0;
  bool change_user = false;
  std::string disk;      // the mount point of the full disk, when one is asked for
  std::string disk_file; // the file on it
  std::string filler;    // the file that fills it
};

// Puts a full disk under the file name of the working directory: in a mount
// namespace of the child's own, a tmpfs of one page is filled up and a file
// on it is bound over name.  Only system calls, as after fork.
bool fill_disk_under(const ChildPlan &plan, const char *name) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;
  if (mount("tmpfs", plan.disk.c_str(), "tmpfs", 0, "size=4k") != 0)
    return false;
  const int target = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW, 0644);
  const int file = open(plan.disk_file.c_str(), O_WRONLY | O_CREAT, 0666);
  const int filler = open(plan.filler.c_str(), O_WRONLY | O_CREAT, 0666);
  if (target < 0 || file < 0 || filler < 0)
    return false;
  static const char block[4096] = {};
  while (write(filler, block, sizeof block) > 0) {
  }
  while (write(filler, block, 1) > 0) {
  }
  close(target);
  close(file);
  close(filler);
  return mount(plan.disk_file.c_str(), name, nullptr, MS_BIND, nullptr) == 0;
}

// Sets up the child side after fork and starts the program; never returns.
[[noreturn]] void exec_child(ChildPlan &plan, const ChildSetup &setup, int out_fd, int err_fd) {
  if (chdir(plan.dir.c_str()) != 0)
    _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  if (!setup.full_file.empty() && !fill_disk_under(plan, setup.full_file.c_str()))
    _exit(kCannotFillDisk);
  if (setup.file_size != 0) {
    const rlimit r = {setup.file_size, setup.file_size};
    setrlimit(RLIMIT_FSIZE, &r);
    signal(SIGXFSZ, SIG_IGN);
  }
  if (setup.address_space != 0) {
    const rlimit r = {setup.address_space, setup.address_space};
    setrlimit(RLIMIT_AS, &r);
  }
  if (plan.change_user &&
      (setgroups(0, nullptr) != 0 || setgid(plan.gid) != 0 || setuid(plan.uid) != 0))
    _exit(126);
  if (setup.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
    _exit(kCannotTrace);
  execve(plan.exe.c_str(), plan.argv.data(), plan.envp.data());
  _exit(127);
}

// Reads both pipes until the child has closed them.
void drain(int out_fd, int err_fd, Outcome &o) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string *sinks[2] = {&o.out, &o.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0)
      break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0)
        continue;
      char buf[65536];
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, static_cast<size_t>(n));
        continue;
      }
      close(fds[k].fd);
      fds[k].fd = -1;
      --open_pipes;
    }
  }
}

// Follows a traced child from its exec to its end, counting the renames it
// begins and killing it at the one asked for.  Returns its wait status.
int follow(pid_t pid, const ChildSetup &setup, Outcome &o) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
    return status; // the exec stop
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int pass_signal = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(pass_signal)));
    pass_signal = 0;
    if (waitpid(pid, &status, 0) != pid)
      return status;
    if (WIFEXITED(status) || WIFSIGNALED(status))
      return status;
    if (!WIFSTOPPED(status))
      continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void *>(sizeof info), &info) <= 0)
      continue;
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !is_rename(info.entry.nr))
      continue;
    if (++o.renames == setup.kill_at_rename) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      o.killed = true;
      return status;
    }
  }
}

} // namespace

uid_t nobody_uid() {
  return nobody() != nullptr ? nobody()->pw_uid : static_cast<uid_t>(-1);
}

gid_t nobody_gid() {
  return nobody() != nullptr ? nobody()->pw_gid : static_cast<gid_t>(-1);
}

bool can_run_unprivileged() {
  if (geteuid() != 0)
    return true;
  // nobody must reach the built programs: a tree under a private home
  // directory keeps them out.
  static const bool reachable = [] {
    if (nobody() == nullptr)
      return false;
    const std::string exe = bin_path("testrec");
    const uid_t uid = nobody()->pw_uid;
    const gid_t gid = nobody()->pw_gid;
    const pid_t pid = fork();
    if (pid == 0) {
      const bool ok = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 &&
                      access(exe.c_str(), X_OK) == 0;
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }();
  return reachable;
}

void give_to_runner(const std::string &dir, bool unprivileged) {
  if (!unprivileged || geteuid() != 0 || nobody() == nullptr)
    return;
  namespace fs = std::filesystem;
  lchown(dir.c_str(), nobody_uid(), nobody_gid());
  for (const auto &e : fs::recursive_directory_iterator(dir))
    lchown(e.path().c_str(), nobody_uid(), nobody_gid());
}

Outcome run_child(const std::string &name, const std::string &dir,
                  const std::vector<std::string> &argv, const ChildSetup &setup) {
  ChildPlan plan;
  plan.exe = bin_path(name);
  plan.dir = dir;
  plan.words = argv;
  for (std::string &w : plan.words)
    plan.argv.push_back(w.data());
  plan.argv.push_back(nullptr);
  for (char **e = environ; *e != nullptr; ++e) {
    // The leak checker traces the process itself at exit, which a traced
    // process cannot allow.
    if (!setup.traced || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
      plan.env_words.emplace_back(*e);
  }
  if (setup.traced)
    plan.env_words.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  for (std::string &w : plan.env_words)
    plan.envp.push_back(w.data());
  plan.envp.push_back(nullptr);
  if (setup.unprivileged && geteuid() == 0) {
    if (nobody() == nullptr)
      throw std::runtime_error("no user nobody");
    plan.change_user = true;
    plan.uid = nobody()->pw_uid;
    plan.gid = nobody()->pw_gid;
  }
  if (!setup.full_file.empty()) {
    char disk[] = "/tmp/vora-full-XXXXXX";
    if (mkdtemp(disk) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    plan.disk = disk;
    plan.disk_file = plan.disk + "/file";
    plan.filler = plan.disk + "/filler";
  }
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (setup.traced)
      exec_child(plan, setup, null, null);
    exec_child(plan, setup, out_pipe[1], err_pipe[1]);
  }
  close(null);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome o;
  int status = 0;
  if (setup.traced) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    status = follow(pid, setup, o);
  } else {
    drain(out_pipe[0], err_pipe[0], o);
  }
  rusage usage{};
  int reaped = 0;
  if (!o.killed && !(setup.traced && (WIFEXITED(status) || WIFSIGNALED(status))))
    wait4(pid, &reaped, 0, &usage);
  else
    reaped = status;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.status = WIFEXITED(reaped) ? WEXITSTATUS(reaped) : 128 + WTERMSIG(reaped);
  o.peak_kb = usage.ru_maxrss;
  if (!plan.disk.empty())
    rmdir(plan.disk.c_str()); // mounted only in the child's namespace
  return o;
}

} // namespace vora_test

// pool.cpp - the pool of runs: posix_spawn in process groups, a poll loop
// over the children's output and a self-pipe for the stop signals.  See
// pool.h.
#include "pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char **environ;

namespace vora_batch {

namespace {

constexpr size_t kKeptOutput = 4096; // bytes of a child's output kept
constexpr int kTickMs = 250;
constexpr int kGraceSeconds = 3; // from SIGTERM to SIGKILL

// Set by the signal handler, read by every thread: a lock-free atomic, which
// a handler may store to.
std::atomic<int> stop_flag{0};
static_assert(std::atomic<int>::is_always_lock_free);
int wake_pipe[2] = {-1, -1};

void on_stop_signal(int) {
  stop_flag.store(1);
  if (wake_pipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
    errno = saved;
  }
}

// One running child.
struct Child {
  size_t job = 0;
  pid_t pid = -1;
  int fd = -1; // its output, -1 once it is closed
  std::chrono::steady_clock::time_point started;
};

// The environment of the children: vora's own, with VORA_THREADS=1 when
// asked.  Made before any fork, so that a child only calls exec.
std::vector<std::string> child_environment(bool single_threaded) {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    if (single_threaded && std::strncmp(*e, "VORA_THREADS=", 13) == 0)
      continue;
    env.emplace_back(*e);
  }
  if (single_threaded)
    env.emplace_back("VORA_THREADS=1");
  return env;
}

std::vector<char *> pointers(std::vector<std::string> &words) {
  std::vector<char *> out;
  for (std::string &w : words)
    out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// Starts a job with posix_spawn (no copy of vora's memory for each run):
// its own process group, SIGINT and SIGTERM at their defaults, standard
// input from /dev/null, standard output and error into a pipe, and its
// working directory.  False (with result.output saying why) when it cannot.
bool start(const PoolJob &job, std::vector<std::string> &argv_words, char **envp, Child &child,
           PoolResult &result) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.output = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  std::vector<char *> argv = pointers(argv_words);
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
  if (job.no_link) {
    dir_fd = ::open(job.directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) {
      result.output =
          "cannot enter " + job.directory + " (never through a link): " + std::strerror(errno);
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attr);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      return false;
    }
    posix_spawn_file_actions_addfchdir_np(&actions, dir_fd);
  } else {
    posix_spawn_file_actions_addchdir_np(&actions, job.directory.c_str());
  }
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE); // vora ignores it; the programs keep the default
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[1]);
  if (dir_fd >= 0)
    ::close(dir_fd);
  if (failed != 0) {
    result.output =
        "cannot run " + argv_words.front() + " in " + job.directory + ": " + std::strerror(failed);
    ::close(pipe_fds[0]);
    return false;
  }
  child.pid = pid;
  child.fd = pipe_fds[0];
  child.started = std::chrono::steady_clock::now();
  result.started = true;
  return true;
}

void keep_output(std::string &kept, const char *bytes, size_t n) {
  kept.append(bytes, n);
  if (kept.size() > 2 * kKeptOutput)
    kept.erase(0, kept.size() - kKeptOutput);
}

void finish(Child &child, PoolResult &result) {
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  if (result.output.size() > kKeptOutput)
    result.output.erase(0, result.output.size() - kKeptOutput);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - child.started).count();
}

// Ends every running child: SIGTERM to its group, SIGKILL after the grace
// time, and waits for each.
void end_children(std::vector<Child> &running) {
  for (const Child &c : running)
    ::kill(-c.pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGraceSeconds);
  for (Child &c : running) {
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
      if (r == c.pid || (r < 0 && errno != EINTR))
        break;
      if (std::chrono::steady_clock::now() >= deadline)
        ::kill(-c.pid, SIGKILL);
      ::usleep(20000);
    }
    if (c.fd >= 0)
      ::close(c.fd);
  }
  running.clear();
}

} // namespace

void catch_stop_signals() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

bool stop_requested() {
  return stop_flag.load() != 0;
}

void wake_pool() {
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
  }
}

bool run_pool(const std::vector<PoolJob> &jobs, unsigned width, bool single_threaded,
              const std::function<bool(size_t &)> &take, const std::function<bool()> &exhausted,
              std::vector<PoolResult> &results, const std::function<void(size_t)> &done,
              const std::function<void()> &tick) {
  results.assign(jobs.size(), PoolResult());
  std::vector<std::string> env_words = child_environment(single_threaded);
  std::vector<char *> envp = pointers(env_words);
  std::vector<Child> running;
  char buffer[8192];
  auto last_tick = std::chrono::steady_clock::now();
  for (;;) {
    if (stop_requested()) {
      end_children(running);
      return false;
    }
    // exhausted() is asked before take(), so that a job made ready in
    // between is still taken.
    const bool last = exhausted();
    size_t k = 0;
    bool took = false;
    while (running.size() < width && take(k)) {
      took = true;
      std::vector<std::string> argv = jobs[k].argv;
      Child child;
      child.job = k;
      if (start(jobs[k], argv, envp.data(), child, results[k]))
        running.push_back(child);
      else
        done(k);
    }
    if (running.empty() && last && !took)
      break;
    if (running.empty() && took)
      continue;
    std::vector<pollfd> fds;
    fds.push_back({wake_pipe[0], POLLIN, 0});
    for (const Child &c : running)
      fds.push_back({c.fd, POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), kTickMs);
    if (ready < 0 && errno != EINTR)
      break;
    if (fds[0].revents & POLLIN) {
      while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
      }
    }
    for (size_t i = running.size(); i-- > 0;) {
      if ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        continue;
      Child &c = running[i];
      const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
      if (n > 0) {
        keep_output(results[c.job].output, buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      ::close(c.fd);
      c.fd = -1;
      finish(c, results[c.job]);
      const size_t job = c.job;
      running.erase(running.begin() + static_cast<long>(i));
      done(job);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_tick >= std::chrono::milliseconds(kTickMs)) {
      last_tick = now;
      tick();
    }
  }
  return !stop_requested();
}

} // namespace vora_batch

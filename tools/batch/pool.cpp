// pool.cpp - the pool of runs: children in process groups of their own, a
// loop that waits on the children's output and a self-pipe for the stop
// signals.  See pool.h.
#include "pool.h"

#include "vora/platform.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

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

void on_stop_signal() {
  stop_flag.store(1);
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wake_pipe[1], &byte, 1);
  }
}

// One running child.
struct Child {
  size_t job = 0;
  vora::platform::Child process; // its output is -1 once it is closed
  std::chrono::steady_clock::time_point started;
};

// The environment of the children: vora's own, with VORA_THREADS=1 when
// asked.  Made before any fork, so that a child only calls exec.
std::vector<std::string> child_environment(bool single_threaded) {
  std::vector<std::string> env;
  for (std::string &e : vora::platform::environment()) {
    if (single_threaded && e.compare(0, 13, "VORA_THREADS=") == 0)
      continue;
    env.push_back(std::move(e));
  }
  if (single_threaded)
    env.emplace_back("VORA_THREADS=1");
  return env;
}

// Starts a job: standard input empty, standard output and error into a
// pipe, its working directory, and a process group of its own (see
// vora/platform.h).  False (with result.output saying why) when it cannot.
bool start(const PoolJob &job, const std::vector<std::string> &env, Child &child,
           PoolResult &result) {
  if (!vora::platform::start_child(job.argv, job.directory, job.no_link, env, child.process,
                                   result.output))
    return false;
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
  vora::platform::wait_child(child.process, result.status, result.signal);
  if (result.output.size() > kKeptOutput)
    result.output.erase(0, result.output.size() - kKeptOutput);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - child.started).count();
}

// Ends every running child: SIGTERM to its group, SIGKILL after the grace
// time, and waits for each.
void end_children(std::vector<Child> &running) {
  for (const Child &c : running)
    vora::platform::stop_child(c.process, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGraceSeconds);
  for (Child &c : running) {
    while (!vora::platform::child_ended(c.process)) {
      if (std::chrono::steady_clock::now() >= deadline)
        vora::platform::stop_child(c.process, true);
      vora::platform::sleep_ms(20);
    }
    if (c.process.output >= 0)
      ::close(c.process.output);
  }
  running.clear();
}

} // namespace

void catch_stop_signals() {
  if (wake_pipe[0] < 0 && !vora::platform::make_wake_pipe(wake_pipe))
    wake_pipe[0] = wake_pipe[1] = -1;
  vora::platform::on_stop_request(on_stop_signal);
}

bool stop_requested() {
  return stop_flag.load() != 0;
}

void wake_pool() {
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const auto n = ::write(wake_pipe[1], &byte, 1);
  }
}

bool run_pool(const std::vector<PoolJob> &jobs, unsigned width, bool single_threaded,
              const std::function<bool(size_t &)> &take, const std::function<bool()> &exhausted,
              std::vector<PoolResult> &results, const std::function<void(size_t)> &done,
              const std::function<void()> &tick) {
  results.assign(jobs.size(), PoolResult());
  const std::vector<std::string> env = child_environment(single_threaded);
  std::vector<Child> running;
  char buffer[8192];
  std::vector<bool> ready;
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
      Child child;
      child.job = k;
      if (start(jobs[k], env, child, results[k]))
        running.push_back(child);
      else
        done(k);
    }
    if (running.empty() && last && !took)
      break;
    if (running.empty() && took)
      continue;
    std::vector<int> fds;
    fds.push_back(wake_pipe[0]);
    for (const Child &c : running)
      fds.push_back(c.process.output);
    if (vora::platform::wait_readable(fds, kTickMs, ready) < 0)
      break;
    if (ready[0]) {
      while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
      }
    }
    for (size_t i = running.size(); i-- > 0;) {
      if (!ready[i + 1])
        continue;
      Child &c = running[i];
      const auto n = ::read(c.process.output, buffer, sizeof buffer);
      if (n > 0) {
        keep_output(results[c.job].output, buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      ::close(c.process.output);
      c.process.output = -1;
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

// pool.h - a pool of runs of the programs: at most N children at once, each
// in a process group of its own, in its working directory, with its
// standard output and error gathered (the last few kilobytes kept).
//
// SIGINT and SIGTERM stop the pool: no run is started after them, every
// running child's group is sent SIGTERM (SIGKILL when it has not ended a
// few seconds later), and run() returns false once all have ended.  The
// children have groups of their own so that a Ctrl-C at the terminal
// reaches vora alone, which ends them in order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vora_batch {

// One run: argv[0] is the program's path.
struct PoolJob {
  std::string directory;
  std::vector<std::string> argv;
  bool no_link = false; // the directory is entered only when its name is no link
};

struct PoolResult {
  bool started = false; // the program was started (false: the message says why)
  int status = -1;      // its exit status, -1 when a signal ended it
  int signal = 0;       // the signal that ended it, else 0
  std::string output;   // the end of what it wrote to standard output and error
  double seconds = 0;
};

// The signals that stop the pool are caught from here on: call it before
// the batch does anything it would have to undo.
void catch_stop_signals();
// Whether SIGINT or SIGTERM has arrived.
bool stop_requested();

// Runs jobs as they become ready, at most width at once; with
// single_threaded each child has VORA_THREADS=1.  take(k) gives the index
// of a job that is ready to run (false when none is ready now), and
// exhausted() says that no more will become ready; whoever makes a job
// ready calls wake_pool().  done(k) is called as job k ends, tick() every
// quarter second while runs are going.  False when a signal stopped the
// pool.
bool run_pool(const std::vector<PoolJob> &jobs, unsigned width, bool single_threaded,
              const std::function<bool(size_t &)> &take, const std::function<bool()> &exhausted,
              std::vector<PoolResult> &results, const std::function<void(size_t)> &done,
              const std::function<void()> &tick);
// Wakes the pool to look for ready jobs (safe from any thread).
void wake_pool();

} // namespace vora_batch

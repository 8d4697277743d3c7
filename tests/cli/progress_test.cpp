// The progress bar: its text, and that it reaches standard error only when
// that is a terminal and bars are not silenced.
#include "progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using vora_cli::Progress;

TEST(Progress, LineSaysShareRateAndTimeLeft) {
  struct Case {
    const char *name;
    uint64_t done, total, lines;
    double seconds;
    size_t width;
    std::string want;
  };
  const Case cases[] = {
      {"a quarter in 10 s", 250, 1000, 5000, 10, 79, "job  25%  500 lines/s  0:30 left"},
      {"thousands grouped", 1, 2, 3000000, 1, 79, "job  50%  3,000,000 lines/s  0:01 left"},
      {"hours", 1, 1000, 10, 10, 79, "job  0%  1 lines/s  2:46:30 left"},
      {"done: nothing left", 1000, 1000, 10, 2, 79, "job  100%  5 lines/s"},
      {"past the total", 1200, 1000, 10, 2, 79, "job  100%  5 lines/s"},
      {"total unknown", 50, 0, 100, 4, 79, "job  25 lines/s"},
      {"no time yet", 0, 1000, 0, 0, 79, "job  0%"},
      {"cut to the width", 250, 1000, 5000, 10, 8, "job  25%"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Progress::line("job", c.done, c.total, c.lines, c.seconds, c.width), c.want)
        << c.name;
}

// Runs work with standard error on a new terminal (or on a pipe) and
// returns what reached it.
std::string stderr_of(bool terminal, const std::function<void()> &work) {
  int reader = -1, writer = -1;
  if (terminal) {
    EXPECT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
  } else {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    reader = fds[0];
    writer = fds[1];
  }
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(writer, STDERR_FILENO);
  work();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(writer);
  std::string got;
  char buffer[4096];
  pollfd p{reader, POLLIN, 0};
  while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN) != 0) {
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n <= 0)
      break;
    got.append(buffer, static_cast<size_t>(n));
  }
  close(reader);
  return got;
}

void some_work() {
  Progress bar("vora test", 1000);
  for (uint64_t done = 0; done <= 1000; done += 100)
    bar.update(done, done * 2);
}

TEST(Progress, DrawsOnATerminalAndClearsItsLine) {
  setenv("VORA_PROGRESS_AFTER_MS", "0", 1);
  const std::string got = stderr_of(true, some_work);
  unsetenv("VORA_PROGRESS_AFTER_MS");
  ASSERT_NE(got.find("vora test  "), std::string::npos) << got;
  EXPECT_NE(got.find("%"), std::string::npos) << got;
  EXPECT_NE(got.find("lines/s"), std::string::npos) << got;
  // The line ends blank, the cursor at its start.
  const std::string blank = "\r" + std::string(79, ' ') + "\r";
  ASSERT_GE(got.size(), blank.size());
  EXPECT_EQ(got.substr(got.size() - blank.size()), blank);
}

TEST(Progress, SilentOnAPipeWhenQuietAndBeforeItsDelay) {
  setenv("VORA_PROGRESS_AFTER_MS", "0", 1);
  EXPECT_EQ(stderr_of(false, some_work), "");
  Progress::set_quiet(true);
  EXPECT_EQ(stderr_of(true, some_work), "");
  Progress::set_quiet(false);
  // Short work on a terminal, with the default delay of a second.
  unsetenv("VORA_PROGRESS_AFTER_MS");
  EXPECT_EQ(stderr_of(true, some_work), "");
}

} // namespace

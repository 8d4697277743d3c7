// progress.cpp - the progress bar of long work (progress.h).
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli.h"
#include "vora/platform.h"

namespace vora_cli {

namespace {

// Draws and clears a one-line status bar on standard error. The constructor settles whether the
// bar is enabled and when it may first appear; update() then calls look() only once enough units
// are done, and look() draws only when the clock allows it. line() builds the text from its
// arguments alone. Bars share quiet_bars but read it only when constructed, so set_quiet() has to
// come before the bar it should silence.
bool quiet_bars = false;

// How long work goes before a bar is shown: a second, or
// VORA_PROGRESS_AFTER_MS milliseconds (the tests show it at once).
std::chrono::milliseconds delay() {
  const char *text = std::getenv("VORA_PROGRESS_AFTER_MS");
  // A value that doesn't start with a digit, such as an empty or negative one, leaves the default
  // in force.
  if (text != nullptr && *text >= '0' && *text <= '9')
    return std::chrono::milliseconds(std::strtol(text, nullptr, 10));
  return std::chrono::milliseconds(1000);
}

constexpr auto kRedraw = std::chrono::milliseconds(200);
constexpr size_t kWidth = 79; // a terminal's line less its last column

std::string clock_text(double seconds) {
  const auto s = static_cast<unsigned long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", s / 60, s % 60);
  return text;
}

} // namespace

Progress::Progress(std::string_view label, uint64_t total) : label_(label), total_(total) {
  enabled_ = !quiet_bars && vora::platform::is_terminal(STDERR_FILENO);
  start_ = std::chrono::steady_clock::now();
  next_draw_ = start_ + delay();
  // About a thousand looks at the clock over the whole work.
  step_ = total_ > 1000 ? total_ / 1000 : 1;
  next_look_ = step_;
}

void Progress::set_quiet(bool quiet) {
  quiet_bars = quiet;
}

std::string Progress::line(std::string_view label, uint64_t done, uint64_t total, uint64_t lines,
                           double seconds, size_t width) {
  std::string text(label);
  if (total > 0) {
    // Capped so that done beyond total still shows 100%.
    const uint64_t shown = done > total ? total : done;
    text += "  " + std::to_string(shown * 100 / total) + "%";
  }
  if (seconds > 0 && lines > 0)
    text += "  " + with_commas(static_cast<unsigned long long>(lines / seconds)) + " lines/s";
  // Time left is the elapsed time scaled by the work remaining: 10 seconds for 25 of 100 units
  // gives 10 * 75 / 25 = 30, shown as 0:30.
  if (total > 0 && done > 0 && done < total && seconds > 0)
    text += "  " +
            clock_text(seconds * static_cast<double>(total - done) / static_cast<double>(done)) +
            " left";
  if (text.size() > width)
    text.resize(width);
  return text;
}

void Progress::look(uint64_t done, uint64_t lines) {
  next_look_ = done + step_;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_)
    return;
  next_draw_ = now + kRedraw;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = line(label_, done, total_, lines, seconds, kWidth);
  // Padding to the full width overwrites whatever a longer earlier text left on the line.
  text.resize(kWidth, ' ');
  std::fprintf(stderr, "\r%s\r", text.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::finish() {
  if (!drawn_)
    return;
  // Reset so that the destructor's call after an explicit finish() writes nothing.
  drawn_ = false;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(kWidth), "");
  std::fflush(stderr);
}

} // namespace vora_cli

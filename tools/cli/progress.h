// progress.h - the one-line progress bar of long work, on standard error
// when it is a terminal.
//
//   Progress bar("vora inspect contracts.csv", file_size);
//   for (...) bar.update(bytes_read, lines_read);
//   bar.finish();
//
// Nothing is drawn when standard error is not a terminal (scripts and logs
// see no change), after set_quiet(true) (--quiet), or before the work has
// taken about a second; the bar is then redrawn at most five times a
// second: per cent, lines a second, time left.  finish() (or the
// destructor) clears the line, so what the command prints next stands
// where it would have stood without the bar.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vora_cli {

class Progress {
public:
  // total is the size of the work in the units update() counts (bytes of a
  // file, returns of a batch); 0 when it is not known.
  Progress(std::string_view label, uint64_t total);
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;
  ~Progress() { finish(); }

  // done units of total, lines of them so far.  Cheap: the clock is read
  // only every so many units.
  void update(uint64_t done, uint64_t lines) {
    if (!enabled_ || done < next_look_)
      return;
    look(done, lines);
  }
  // Clears the bar, when one was drawn.
  void finish();
  // Whether a bar may be drawn at all (standard error is a terminal and
  // bars are not silenced): a caller counts lines for it only then.
  bool active() const { return enabled_; }

  // Whether bars are silenced (--quiet) for the rest of the command.
  static void set_quiet(bool quiet);

  // The bar's text for these figures, without its leading carriage return:
  // "label  42%  1,234 lines/s  0:12 left", at most width columns.
  static std::string line(std::string_view label, uint64_t done, uint64_t total, uint64_t lines,
                          double seconds, size_t width);

private:
  void look(uint64_t done, uint64_t lines);

  std::string label_;
  uint64_t total_ = 0;
  uint64_t next_look_ = 0; // the clock is read again when done reaches it
  uint64_t step_ = 1;      // units between two looks at the clock
  bool enabled_ = false;   // standard error is a terminal and bars are not silenced
  bool drawn_ = false;     // a bar stands on the terminal's line
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_draw_;
};

} // namespace vora_cli

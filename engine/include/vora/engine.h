// engine.h - the driver's entry and the engine state that the rule sets share.
#pragma once

#include <cstdio>
#include <ctime>

#include "vora/layout.h"
#include "vora/line_scanner.h"

namespace vora {

// Index of the field being validated; set by the engine before a validator
// runs.  Like the line buffer and the counters, it is the validating
// thread's own.
extern constinit thread_local int current_field;
// Level of the rule that the validator returns; set by the validator.
extern constinit thread_local unsigned current_severity;

// What the lines validated by one thread add up to: the run's on the main
// thread; a pipeline worker's hold what the line it validates adds.
struct RunCounters {
  unsigned long line_no = 0;       // current line, from 1; lines processed after the loop
  int line_length = 0;             // characters of the current line before its terminator
  unsigned long error_count = 0;   // errors counted by validate_field
  unsigned long warning_count = 0; // warnings counted by validate_field
  unsigned char checksum = 0;      // exclusive-or of the non-blank characters
  char institution_id[256] = {};   // second field of the first line
};

// The facts of the run as a whole, which only the main thread reads and
// writes: its clock, its files, how its loop ended.
struct RunFacts {
  time_t start_time = 0;         // clock at start
  time_t end_time = 0;           // clock after the last line
  unsigned contact_flags = 0;    // missing contact keys: 1 Name, 2 Email, 4 Telephone, 8 Fax
  char inf_file[300] = {};       // the information file's name; empty until known
  char temp_file[16] = {};       // the settings files' temporary name while the run holds its
                                 // lock; empty: a unique name for each rewrite
  bool stopped_at_limit = false; // the error limit ended the loop before the end of the data
};

namespace detail {
extern constinit thread_local RunCounters counters;
} // namespace detail

// The counters of the calling thread.
inline RunCounters &run_counters() {
  return detail::counters;
}
// The run's facts (main thread only).
RunFacts &run_facts();

// Splits the current line (line_buffer(), run_counters().line_length) in the
// run's input format and returns the splitter's result (vora/split.h).
int split_line();

// Writes text and a line feed to standard output when level is at most the
// run's diagnostic level.
void verbose_print(const char *text, unsigned level);

// Waits until one character can be read from standard input.
void wait_for_keypress();

// Runs the whole validation for a rule set and ends the process with the
// run's exit status.
[[noreturn]] void run_validation(int argc, char **argv, const RecordSet &set);

} // namespace vora

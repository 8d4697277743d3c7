// errors.h - the two routines that end a run early.
#pragma once

namespace vora {

enum InternalErrorCode {
  IERR_USAGE = 1,
  IERR_MINPUT = 2,
  IERR_SWITCH = 3,
  IERR_FINPUT = 4,
  IERR_FOUTPUT = 5,
  IERR_MEMORY = 6,
};

// The name of an internal error code, as written to the information file.
const char *internal_error_name(int code);

// Ends the run for a condition under which the engine cannot work.
[[noreturn]] void internal_error(int code);

// Ends a run that has run its course: when a write to standard output or
// standard error failed (a full disk, a closed descriptor), says so on the
// other stream ("Can't write: standard output") and ends the run with
// internal error 5, never with the status of a run that was seen whole.
void check_console_streams();

// Reports a line whose structure is broken; returns only with -y.
void structure_error(const char *message);

} // namespace vora

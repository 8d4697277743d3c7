// state.cpp - the engine state of one run: the bound record, the counters,
// the line buffer and the two values shared with the validators.
#include <cstdio>

#include "line_tokens.h"
#include "vora/engine.h"
#include "vora/layout.h"

namespace vora {

// Everything here belongs to the thread that validates lines: the main
// thread, or one worker of the pipeline each.
constinit thread_local int current_field = 0;
constinit thread_local unsigned current_severity = 0;

namespace detail {
constinit thread_local char line[kLineBufferSize];
} // namespace detail

namespace {
constinit thread_local RecordSet bound_record{};
constinit thread_local RunCounters counters;
} // namespace

RunCounters &run_counters() {
  return counters;
}

int applies_always(int arg) {
  return !arg;
}

void bind_record(const RecordSet &set) {
  bound_record = set;
  LineTokenAccess::bind(&bound_record);
  clear_line_tokens(); // the table described a line of the record bound before
}
const RecordSet &record() {
  return bound_record;
}

} // namespace vora

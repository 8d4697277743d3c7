// state.cpp - the engine state of one run: the bound record, the counters,
// the line buffer and the two values shared with the validators.
#include <cstdio>

#include "vora/engine.h"
#include "vora/layout.h"

namespace vora {

int current_field = 0;
unsigned current_severity = 0;

namespace {
RecordSet bound_record{};
RunCounters counters;
char line[kLineBufferSize];
} // namespace

int applies_always(int arg) {
  return !arg;
}

void bind_record(const RecordSet &set) {
  bound_record = set;
}
const RecordSet &record() {
  return bound_record;
}

RunCounters &run_counters() {
  return counters;
}
char *line_buffer() {
  return line;
}

} // namespace vora

// state.cpp - the engine state of one run: each thread's own line scanner
// (its line buffer, token table and bound record), the counters and the two
// values shared with the validators.
#include <cstdio>

#include "errors.h"
#include "line_tokens.h"
#include "vora/engine.h"
#include "vora/layout.h"

namespace vora {

// Everything here belongs to the thread that validates lines: the main
// thread, or one worker of the pipeline each.
constinit thread_local int current_field = 0;
constinit thread_local unsigned current_severity = 0;

namespace detail {
constinit thread_local RunCounters counters;
constinit thread_local LineScanner thread_scanner;
} // namespace detail

RunFacts &run_facts() {
  static RunFacts facts;
  return facts;
}

void bind_record(const RecordSet &set) {
  bind_scanner(thread_scanner(), set);
}

} // namespace vora

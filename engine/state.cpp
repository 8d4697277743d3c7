// state.cpp - the engine state of one run: the bound record, the counters,
// the line buffer and the two values shared with the validators.
#include <cstdio>

#include "line_tokens.h"
#include "vora/engine.h"
#include "vora/errors.h"
#include "vora/layout.h"

namespace vora {

// Everything here belongs to the thread that validates lines: the main
// thread, or one worker of the pipeline each.
constinit thread_local int current_field = 0;
constinit thread_local unsigned current_severity = 0;

namespace detail {
constinit thread_local char line[kLineBufferSize];
constinit thread_local const char *block_line = nullptr;
constinit thread_local RunCounters counters;
constinit thread_local RecordSet bound_record{};
} // namespace detail

using detail::bound_record;

RunFacts &run_facts() {
  static RunFacts facts;
  return facts;
}

void bind_record(const RecordSet &set) {
  if (set.profile != nullptr && set.profile->field_count > kMaxRecordFields) {
    std::fprintf(stderr, "A record of %d fields has more than the %d the engine holds.\n",
                 set.profile->field_count, kMaxRecordFields);
    internal_error(IERR_MEMORY);
  }
  bound_record = set;
  LineTokenAccess::bind(&bound_record);
  refit_line_tokens(); // the line split last is read through the new record's widths
}

} // namespace vora

// worker.h - the engine's line step and what a pipeline worker keeps of a
// line for the writer (private to the engine).
//
// A worker's context is its thread: its own line scanner (the line buffer
// or the line of its block that it validates in place, the token table and
// the bound record, vora/line_scanner.h), the primitives' result buffers,
// the date cache, current_field and current_severity and the counters are
// thread-local objects of their files.  The settings, the record's tables, the reference
// lists and the rule catalogue are shared and only read while lines are
// validated; the run's facts (run_facts) are the main thread's.
//
// Whatever a line changes beyond its own thread is kept in the worker's
// LineSink instead of being done: its report bytes, its structure errors,
// its rule hits, its counts and checksum.  The writer commits them in the
// order of the data file, with the same effects and in the same order as
// the in-line step has them: line by line where the error limit or a
// structure error may end the run within a block, and a block at once
// where neither can.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "vora/engine.h"
#include "vora/layout.h"
#include "vora/reader.h"

namespace vora {

// What a step needs of the run; fixed once start-up is done.
struct LineLoop {
  int field_count;    // fields of the record
  RuleDef *rules;     // the rule catalogue
  int tolerance;      // fields that the field-count tests let a line lack
  int dump;           // field dump mode
  int structure_only; // -z: test the structure only
  int quiet;          // -q: no progress marks
  bool every_field;   // every field is validated and only a broken rule writes (no -i, -n, -v)
};

// The line work of a step on the piece of got characters in the line
// buffer: its line end, characters, split, field count, the institution
// identifier of line 1 and its fields.  No progress mark; the buffer is not
// cleared.
void check_line(char *line, int got, const LineLoop &loop);

// The end of a step: the progress mark (errors_before is the error count
// before the line), the line count and the error limit's message.
void end_line(unsigned long errors_before, const LineLoop &loop);

// One step: check_line, end_line, and the line buffer cleared for the next
// piece.
void validate_line(char *line, int got, const LineLoop &loop);

// Whether the run validates a delimited line that ends with its line feed
// where it lies (the reader's buffer, a pipeline block) rather than in the
// line buffer: not in fixed-length input, whose columns may lie beyond a
// line's end, where the line buffer holds NULs, nor in the field dump.
bool validates_in_place(const LineLoop &loop);

// check_line of a piece that ends with its line feed, where it lies: it is
// the current line for the step (see is_current_line), which may read a
// line buffer's worth of bytes from its start, and the token table is
// emptied after it so that nothing reads the piece once the step is done.
void check_line_in_place(char *piece, int got, const LineLoop &loop);

// Whether the error limit ends the loop before the line just read.
bool error_limit_reached();

// A rule hit of a line: the catalogue entry and the level it was hit with.
struct RuleHit {
  uint32_t rule_index; // entry of the rule catalogue
  unsigned severity;   // current_severity of the hit
};

// A structure error of a line: where it falls among the line's report
// bytes, and its message (NUL-terminated, in LineSink::messages).
struct StructureEvent {
  uint32_t report_at;  // report bytes of the line written before it
  uint32_t message_at; // offset of the message
};

// What one line changed; each end marks where the line's share of the
// sink's lists ends (the line before ends where it begins).
struct LineOutcome {
  uint32_t report_end;    // end of its report bytes
  uint32_t hits_end;      // end of its rule hits
  uint32_t events_end;    // end of its structure errors
  uint32_t errors;        // errors it counted
  uint32_t warnings;      // warnings it counted
  unsigned char checksum; // exclusive-or of its non-blank characters
};

// Where a worker's lines write.  The lists grow to the largest block seen
// and are reused; clear() keeps their room.
struct LineSink {
  std::vector<char> report;                                // report bytes of the lines, in order
  std::vector<RuleHit> hits;                               // rule hits, in order
  std::vector<StructureEvent> events;                      // structure errors, in order
  std::vector<char> messages;                              // their messages
  std::vector<LineOutcome> lines;                          // one per line validated
  char institution_id[sizeof RunCounters::institution_id]; // line 1's identifier, when held
  bool has_institution = false;                            // whether institution_id holds it
  bool fatal = false;         // a structure error ended the run (no -y)
  uint32_t errors = 0;        // errors its lines counted
  uint32_t warnings = 0;      // warnings its lines counted
  unsigned char checksum = 0; // exclusive-or of the lines' checksums

  void clear();
  // Appends formatted text to the report bytes.
  void print(const char *format, va_list args);
  // Notes the rule hit of the entry index of the catalogue.
  void hit(uint32_t index, unsigned severity) { hits.push_back({index, severity}); }
  // Notes a structure error with its message.
  void structure(const char *message);
  // Closes the outcome of the line that the calling worker's counters
  // describe.  (Here, so that the worker's line loop takes it in line.)
  void close_line(const RunCounters &c) {
    lines.push_back({static_cast<uint32_t>(report.size()), static_cast<uint32_t>(hits.size()),
                     static_cast<uint32_t>(events.size()), static_cast<uint32_t>(c.error_count),
                     static_cast<uint32_t>(c.warning_count), c.checksum});
  }
};

// The calling thread's sink: null on the in-line path, where every line's
// changes are made at once.
extern constinit thread_local LineSink *line_sink;

// Writes formatted text to file, or, in a worker, to its sink: the error
// report's lines go through here.
[[gnu::format(printf, 2, 3)]] void report_printf(FILE *file, const char *format, ...);

// How a run's lines are shared out among threads.
struct Plan {
  int workers;        // 1: in-line
  size_t block_bytes; // bytes a block holds
  size_t blocks;      // blocks in flight
};

// The most workers a run takes, chosen or set by VORA_THREADS.
constexpr long kMaxWorkers = 64;

// The plan for a data file of file_bytes bytes on processors processors,
// busy of them kept busy by other work, with the workers and the block
// size that the environment sets (0: choose).  Chosen, a file under 1 MB
// runs in-line, the workers are at most processors - 3, at most the
// processors that are not busy (but never fewer than half of processors -
// 3) and at most one for each 256 KB of the file, and a
// block is 64 KB to 1 MB, about an eighth of a worker's share, with all
// blocks in flight within 4 MB. most_workers bounds the workers chosen
// (not those set).
Plan plan_run(uint64_t file_bytes, long processors, long set_workers, long set_block, long busy = 0,
              long most_workers = kMaxWorkers);

// The most workers the programs choose: one reader keeps no more busy at
// its pace, and more would only cut the blocks in flight into smaller ones,
// each with its hand-offs.
constexpr long kProgramWorkers = 8;

// Validates the lines of the data file with workers when the run can use
// them, up to the end of the data or the line that ends the run, and
// returns true; false (having read nothing) when the run is to go in-line.
bool run_pipelined(PieceReader &reader, const LineLoop &loop);

} // namespace vora

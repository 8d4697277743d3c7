// pipeline.cpp - validating the data file's lines with several workers.
//
// One reader cuts the data file into blocks of whole pieces, exactly the
// pieces that the in-line loop reads, each piece's end found once; N workers
// validate blocks, each line with the engine's own step (a delimited line
// that ends with its line feed where it lies in the block, any other piece
// in the worker's line buffer), keeping what the line changes beyond its
// thread in the block's sink (worker.h); the writer, the main thread, commits the
// blocks' lines in the order of the file with the effects of the in-line
// step: report bytes, structure errors, rule hits, counts, checksum,
// institution identifier, progress mark, the error limit; line by line in
// a block where the limit or a structure error may end the run, the block
// at once where neither can.  When the limit or a structure error ends the
// run at a line, nothing of the lines after it is committed, and the reader
// and workers are stopped.
//
// VORA_THREADS picks N; 1 runs in-line without threads.  Unset, N and the
// size of a block are chosen from the data file's size (plan_run): a file
// under kInLineBytes runs in-line, a larger one takes up to three fewer
// workers than the processors (the reader and the writer have two of the
// others, and one is left to the rest of the machine, so that a run under
// outside load does not lose its workers' turns), and no more than the
// processors that other work leaves free as the run starts; blocks grow
// with the file, within a bound on the bytes that the blocks in flight hold.
// VORA_BLOCK_BYTES sets the bytes a block holds (a test aid: tiny blocks
// make small files cross many blocks); a data file that ends within its
// first block is then validated in-line.  A data file that is not a
// regular file is always validated in-line.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "errors.h"
#include "report.h"
#include "vora/engine.h"
#include "vora/platform.h"
#include "vora/settings.h"
#include "worker.h"

namespace vora {

constinit thread_local LineSink *line_sink = nullptr;

namespace {
// Under -y a line of junk writes a report line for each bad character, far
// more than the line holds: a block whose lines have written this many
// bytes leaves its other lines to the main thread, which validates them in
// line, so that the blocks in flight hold a bounded amount of output.
constexpr size_t kSinkBytes = 512 * 1024;
// The validated blocks that the writer waits for before it commits them.
constexpr size_t kCommitBatch = 4;
// The filled blocks that a worker takes at once, and that wake one.
constexpr size_t kClaimBatch = 2;
} // namespace

void LineSink::clear() {
  // A sink keeps its room for the next block, unless a block of junk made
  // it grow past what a block of lines needs.
  if (report.capacity() > 2 * kSinkBytes)
    std::vector<char>().swap(report);
  if (messages.capacity() > 2 * kSinkBytes)
    std::vector<char>().swap(messages);
  report.clear();
  hits.clear();
  events.clear();
  messages.clear();
  lines.clear();
  // The report's and the hits' room is written over once, in one sweep,
  // before the block's lines fill it: the writer's processor read it last,
  // and a worker's write to a cache line that another processor holds
  // waits for that processor; one such wait in the middle of a line holds
  // up every write after it, and the reads of the line that wait for those
  // writes.  (The outcomes, one a line, are written in a steady stream that
  // such waits do not stall; swept, they cost more than they save.)
  report.resize(report.capacity());
  hits.resize(hits.capacity());
  report.clear();
  hits.clear();
  has_institution = false;
  fatal = false;
  errors = 0;
  warnings = 0;
  checksum = 0;
}

void LineSink::print(const char *format, va_list args) {
  va_list again;
  va_copy(again, args);
  const size_t at = report.size();
  constexpr size_t kRoom = 512; // more than a report line takes
  report.resize(at + kRoom);
  int n = std::vsnprintf(report.data() + at, kRoom, format, args);
  if (n < 0)
    n = 0;
  if (static_cast<size_t>(n) >= kRoom) {
    report.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(report.data() + at, static_cast<size_t>(n) + 1, format, again);
  }
  va_end(again);
  report.resize(at + static_cast<size_t>(n));
}

void LineSink::structure(const char *message) {
  events.push_back({static_cast<uint32_t>(report.size()), static_cast<uint32_t>(messages.size())});
  messages.insert(messages.end(), message, message + std::strlen(message) + 1);
  if (!run_settings().allow_structure_errors)
    fatal = true;
}

void report_printf(FILE *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (LineSink *sink = line_sink)
    sink->print(format, args);
  else
    std::vfprintf(file, format, args);
  va_end(args);
}

namespace {

constexpr size_t kMaxBlockBytes = 16 * 1024 * 1024; // the most VORA_BLOCK_BYTES sets
// A chosen plan: a data file under this many bytes runs in-line, where
// starting threads costs more than they win.
constexpr uint64_t kInLineBytes = 1024 * 1024;
// The smallest and the largest block a plan chooses, the blocks it aims to
// give each worker, and the bytes that all blocks in flight may hold.
constexpr size_t kMinChosenBlock = 64 * 1024;
constexpr size_t kMaxChosenBlock = 1024 * 1024;
constexpr uint64_t kBlocksPerWorker = 8;
constexpr size_t kBlocksInFlightBytes = 4 * 1024 * 1024;
// A worker for at least this many bytes of the file.
constexpr uint64_t kBytesPerWorker = 256 * 1024;
// The processors that a chosen plan leaves to others than its workers: the
// reader, the writer and one for the rest of the machine.
constexpr long kProcessorsLeft = 3;

// A positive decimal number from the environment variable name, at most
// max; 0 when it is unset or anything else.
long environment_number(const char *name, long max) {
  const char *text = std::getenv(name);
  if (text == nullptr || *text < '0' || *text > '9')
    return 0;
  char *end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 1)
    return 0;
  return std::min(n, max);
}

// The blocks in flight for a number of workers: enough for each worker to
// hold one while the reader fills others and the writer commits one.
size_t blocks_for(int workers) {
  return 2 * static_cast<size_t>(workers) + 2;
}

} // namespace

Plan plan_run(uint64_t file_bytes, long processors, long set_workers, long set_block, long busy,
              long most_workers) {
  Plan plan{1, kMinChosenBlock, 0};
  if (set_workers > 0) {
    plan.workers = static_cast<int>(set_workers);
  } else if (set_block > 0) {
    plan.workers = static_cast<int>(std::clamp(processors - kProcessorsLeft, 1L, kMaxWorkers));
  } else if (file_bytes >= kInLineBytes) {
    const long by_size = static_cast<long>(
        std::min<uint64_t>(file_bytes / kBytesPerWorker, static_cast<uint64_t>(kMaxWorkers)));
    // Under outside load a worker beyond the processors left free waits
    // for its turns while the writer waits for its block, and the run
    // slows with each one more; the reader and the writer need theirs as
    // on an idle machine. But with too few a run gets too few turns of a
    // machine that others fill: never fewer than half the most.
    const long most = std::clamp(processors - kProcessorsLeft, 1L, std::max(most_workers, 1L));
    const long free_processors = processors - kProcessorsLeft - std::max(busy, 0L);
    const long for_load = std::clamp(free_processors, std::max(most / 2, 1L), most);
    plan.workers = static_cast<int>(std::clamp(std::min(for_load, by_size), 1L, kMaxWorkers));
  }
  plan.blocks = blocks_for(plan.workers);
  if (plan.workers == 1 && set_block == 0)
    return plan; // in-line: no block is filled
  if (set_block > 0) {
    plan.block_bytes = static_cast<size_t>(set_block);
    return plan;
  }
  const uint64_t share = file_bytes / (kBlocksPerWorker * static_cast<uint64_t>(plan.workers));
  const size_t bound = kBlocksInFlightBytes / plan.blocks;
  plan.block_bytes = static_cast<size_t>(
      std::clamp<uint64_t>(std::min<uint64_t>(share, bound), kMinChosenBlock, kMaxChosenBlock));
  return plan;
}

namespace {

// The bytes of a block that holds block_bytes bytes of pieces: room for the
// piece that crosses that bound and, after it, for what a group read of a
// line validated in place may touch (a line's buffer size), all cleared.
char *new_block_data(size_t block_bytes) {
  return new char[block_bytes + kPieceRoom + kPieceInPlaceRoom]();
}

// A block of whole pieces of the data file and, once validated, the sink
// of its lines.
struct Block {
  enum class State { free, filled, done };

  std::unique_ptr<char[]> data;  // the pieces, one after another (not cleared)
  std::vector<uint16_t> lengths; // the length of each piece
  unsigned long first_line = 0;  // number of its first piece
  bool last = false;             // no piece follows it in the file
  LineSink sink;                 // what its lines changed
  State state = State::free;     // guarded by the pipeline's mutex
};

class Pipeline {
public:
  Pipeline(PieceReader &reader, const LineLoop &loop, const Plan &plan)
      : reader_(reader), file_(output_files().data), loop_(loop), workers_(plan.workers),
        block_bytes_(plan.block_bytes), blocks_(plan.blocks) {
    // The other blocks are made when the first turns out not to be the last.
    blocks_[0].data.reset(new_block_data(block_bytes_));
  }

  // Validates the whole file (or up to the line that ends the run).
  void run();

private:
  Block &slot(size_t seq) { return blocks_[seq % blocks_.size()]; }
  void fill(Block &b, unsigned long first_line);
  void read_blocks();
  void work(const RecordSet &set);
  void validate_block(Block &b);
  bool commit(const Block &b);
  bool validate_in_line(const Block &b, size_t from = 0);
  void validate_rest_in_line();
  void stop();
  void note_limit(unsigned long line);
  bool ready_to_commit(size_t seq);

  PieceReader &reader_;
  FILE *file_;
  const LineLoop loop_;
  const int workers_;
  const size_t block_bytes_;
  std::vector<Block> blocks_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable reader_wait_; // a block has become free
  std::condition_variable worker_wait_; // a block has been filled, or stop
  std::condition_variable writer_wait_; // a block has been validated
  size_t filled_ = 0;                   // blocks filled, in order
  size_t claimed_ = 0;                  // blocks taken by workers, in order
  size_t awaited_ = SIZE_MAX;           // the block the writer waits for; SIZE_MAX none
  bool stopping_ = false;

  // Set by the reader only.
  unsigned long error_line_ = 0; // the piece whose read met a read error; 0 none
};

// Fills b with pieces from the file until it holds at least block_bytes_
// bytes or the file ends.
void Pipeline::fill(Block &b, unsigned long first_line) {
  b.first_line = first_line;
  b.lengths.clear();
  b.last = false;
  size_t used = 0;
  while (used < block_bytes_) {
    // The pieces that the reader holds already, in one copy.
    constexpr int kTake = 256;
    uint16_t lengths[kTake];
    size_t bytes = 0;
    const int taken =
        reader_.take_read_pieces(b.data.get() + used, block_bytes_ - used, lengths, kTake, bytes);
    if (taken > 0) {
      b.lengths.insert(b.lengths.end(), lengths, lengths + taken);
      used += bytes;
      continue;
    }
    // The next read, made straight into the block where its room allows:
    // the bytes are copied once, from the file to the block.
    const size_t kept = reader_.held();
    if (kept < static_cast<size_t>(kMaxPiece) && block_bytes_ - used >= kept + kPieceReaderBuffer) {
      const size_t before = b.lengths.size();
      const PieceReader::DirectRead read = reader_.read_pieces_into(b.data.get() + used, b.lengths);
      if (error_line_ == 0 && std::ferror(file_))
        error_line_ = first_line + before;
      used += read.bytes;
      if (read.ended && read.bytes == 0) {
        b.last = true;
        return;
      }
      continue;
    }
    const unsigned long reads = reader_.reads();
    const int got = reader_.read_piece(b.data.get() + used);
    if (error_line_ == 0 && reader_.reads() != reads && std::ferror(file_))
      error_line_ = first_line + b.lengths.size();
    if (got == 0) {
      b.last = true;
      return;
    }
    b.lengths.push_back(static_cast<uint16_t>(got));
    used += static_cast<size_t>(got);
  }
}

void Pipeline::read_blocks() {
  unsigned long line = slot(0).first_line + slot(0).lengths.size();
  for (size_t seq = 1;; ++seq) {
    Block &b = slot(seq);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A filled block that no worker was woken for is not left waiting
      // while the reader waits.
      if (b.state != Block::State::free && claimed_ < filled_)
        worker_wait_.notify_one();
      reader_wait_.wait(lock, [&] { return stopping_ || b.state == Block::State::free; });
      if (stopping_)
        return;
    }
    fill(b, line);
    line += b.lengths.size();
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      b.state = Block::State::filled;
      filled_ = seq + 1;
      wake = b.last || filled_ - claimed_ >= kClaimBatch;
    }
    // A worker that sleeps is woken for a batch of blocks: one wake-up a
    // block costs a worker about as much as its last block's lines; a
    // worker still at work takes what is filled without one.
    if (wake)
      worker_wait_.notify_one();
    if (b.last)
      return;
  }
}

// Makes the bytes at the block's line ends the calling worker's own before
// its lines are validated, in one sweep: the reader's processor wrote the
// block, and the NULs that the worker writes over the line ends would
// otherwise each wait for that processor in the middle of a line's work
// (see LineSink::clear).
void own_line_ends(const Block &b) {
  volatile char *at = b.data.get();
  for (const uint16_t length : b.lengths) {
    at += length;
    at[-1] = at[-1];
  }
}

// How a worker takes a piece of its block.
enum class PieceTake {
  copied,   // into the line buffer, as the in-line loop takes it
  in_place, // where it lies, with its line feed
  cut,      // where it lies, its line feed already a NUL and not counted
};

// How the piece of got characters at piece is taken, cutting its line feed
// at once where that changes nothing that the step sees: a line feed not
// after a carriage return is the piece's only line end, and the step on
// the piece without it, ending in a NUL, finds the same text and length.
// The worker cuts a line ahead of the one it validates: the step writes a
// NUL over a line end and at once reads the line's last bytes in wide
// groups over it, a read that cannot take the narrow write's byte from the
// processor's pending writes and so waits until the write is done; written
// a line earlier, the NUL is in place long before the read.
PieceTake take_piece(char *piece, int got, bool in_place_lines) {
  if (!in_place_lines || piece[got - 1] != '\n')
    return PieceTake::copied;
  if (got >= 2 && piece[got - 2] == '\r')
    return PieceTake::in_place;
  piece[got - 1] = '\0';
  return PieceTake::cut;
}

void Pipeline::validate_block(Block &b) {
  LineSink &sink = b.sink;
  sink.clear();
  line_sink = &sink;
  RunCounters &c = run_counters();
  char *buffer = line_buffer();
  // A delimited line that ends with its line feed is validated where it
  // lies: its line end becomes the NUL that ends its text, and the block
  // holds the bytes after it that a group read may touch.  Any other piece
  // (the last one of a file without a final line feed, the pieces of a
  // long line, a fixed-length line) is validated in the line buffer, as
  // the in-line loop validates it.
  const bool in_place_lines = validates_in_place(loop_);
  // Kept here and stored in the sink once the block is done: the sink lies
  // beside what the other threads read of the block.
  uint32_t errors = 0;
  uint32_t warnings = 0;
  unsigned char checksum = 0;
  const size_t count = b.lengths.size();
  if (in_place_lines)
    own_line_ends(b);
  sink.lines.reserve(count);
  char *piece = b.data.get();
  PieceTake take = count > 0 ? take_piece(piece, b.lengths[0], in_place_lines) : PieceTake::copied;
  for (size_t k = 0; k < count; ++k) {
    const int got = b.lengths[k];
    char *const next = piece + got;
    const PieceTake next_take =
        k + 1 < count ? take_piece(next, b.lengths[k + 1], in_place_lines) : PieceTake::copied;
    c.line_no = b.first_line + k;
    c.error_count = 0;
    c.warning_count = 0;
    c.checksum = 0;
    if (take == PieceTake::cut) {
      check_line_in_place(piece, got - 1, loop_);
    } else if (take == PieceTake::in_place) {
      check_line_in_place(piece, got, loop_);
    } else {
      std::memcpy(buffer, piece, static_cast<size_t>(got));
      check_line(buffer, got, loop_);
    }
    sink.close_line(c);
    errors += static_cast<uint32_t>(c.error_count);
    warnings += static_cast<uint32_t>(c.warning_count);
    checksum ^= c.checksum;
    if (c.line_no == 1) {
      copy_text(sink.institution_id, c.institution_id, sizeof sink.institution_id);
      sink.has_institution = true;
    }
    if (take == PieceTake::copied)
      std::memset(buffer, 0, static_cast<size_t>(got) + 1);
    // The run ends at this line, or the main thread validates the rest
    // (see kSinkBytes) from the pieces as they were read.
    if (sink.fatal || (run_settings().allow_structure_errors &&
                       sink.report.size() + sink.messages.size() >= kSinkBytes)) {
      if (next_take == PieceTake::cut)
        next[b.lengths[k + 1] - 1] = '\n';
      break;
    }
    piece = next;
    take = next_take;
  }
  sink.errors = errors;
  sink.warnings = warnings;
  sink.checksum = checksum;
  line_sink = nullptr;
}

void Pipeline::work(const RecordSet &set) {
  // The record's tables are only read while lines are validated: the
  // worker binds them as they are.
  bind_record(set);
  for (;;) {
    size_t first = 0;
    size_t taken = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      worker_wait_.wait(lock, [&] { return stopping_ || claimed_ < filled_; });
      if (stopping_)
        return;
      // The blocks that the reader has filled, up to kClaimBatch of them.
      first = claimed_;
      taken = std::min(kClaimBatch, filled_ - claimed_);
      claimed_ += taken;
    }
    for (size_t seq = first; seq < first + taken; ++seq) {
      Block &b = slot(seq);
      validate_block(b);
      bool awaited = false;
      bool stopping = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        b.state = Block::State::done;
        awaited = awaited_ != SIZE_MAX && seq >= awaited_ && ready_to_commit(awaited_);
        stopping = stopping_;
      }
      // Only the block that makes ready what the writer waits for wakes it.
      if (awaited)
        writer_wait_.notify_one();
      if (stopping)
        return;
    }
  }
}

// Whether the writer, waiting for block seq, is to go on (the mutex held):
// when seq and the blocks after it, up to kCommitBatch of them in all or
// the last of the file, are validated.  A block is handed on about as
// fast as the reader fills one, and a writer woken for each would sleep
// and wake once a block; woken for a batch, it commits them one after
// another.  The batch is a few blocks, so that the reader, which fills
// the blocks that the writer frees, still finds room: the blocks after
// seq are in flight, and a slot that holds none of them is free.
bool Pipeline::ready_to_commit(size_t seq) {
  const size_t batch = std::min(kCommitBatch, blocks_.size());
  for (size_t k = 0; k < batch; ++k) {
    const Block &b = slot(seq + k);
    if (b.state != Block::State::done)
      return false;
    if (b.last)
      return true;
  }
  return true;
}

// The limit ended the loop before line, which exists: the in-line loop
// would have read the data file up to that line and no further, so a read
// error that only reading ahead met is not the run's.
void Pipeline::note_limit(unsigned long line) {
  run_facts().stopped_at_limit = true;
  if (error_line_ > line)
    std::clearerr(file_);
}

// Writes the report bytes of a sink from from up to to.
void write_report(const LineSink &sink, uint32_t from, uint32_t to, FILE *report) {
  if (to > from)
    std::fwrite(sink.report.data() + from, 1, to - from, report);
}

// Commits the lines of a validated block; false when the run ends within it.
bool Pipeline::commit(const Block &b) {
  RunCounters &c = run_counters();
  FILE *report = output_files().report;
  const LineSink &sink = b.sink;
  // A block without structure errors whose errors cannot bring the count
  // to the error limit from where it stands: no line of it meets the limit
  // or passes it, so its report bytes go out at once, its rule hits, counts
  // and checksum are taken together, and only the progress marks, when the
  // run shows them, go line by line.
  const unsigned long limit = run_settings().error_limit;
  if (sink.events.empty() && !sink.fatal && (limit == 0 || c.error_count + sink.errors < limit)) {
    write_report(sink, 0, static_cast<uint32_t>(sink.report.size()), report);
    for (const RuleHit &hit : sink.hits) {
      RuleDef &rule = loop_.rules[hit.rule_index];
      ++rule.hit_count;
      rule.severity = static_cast<int>(hit.severity);
    }
    if (sink.has_institution)
      copy_text(c.institution_id, sink.institution_id, sizeof c.institution_id);
    c.checksum ^= sink.checksum;
    if (loop_.quiet) {
      c.error_count += sink.errors;
      c.warning_count += sink.warnings;
      c.line_no += sink.lines.size();
      return true;
    }
    for (const LineOutcome &o : sink.lines) {
      const unsigned long errors_before = c.error_count;
      c.error_count += o.errors;
      c.warning_count += o.warnings;
      end_line(errors_before, loop_);
    }
    return true;
  }
  uint32_t report_at = 0;
  uint32_t hit_at = 0;
  uint32_t event_at = 0;
  for (size_t k = 0; k < sink.lines.size(); ++k) {
    if (error_limit_reached()) {
      stop();
      note_limit(b.first_line + k);
      return false;
    }
    const LineOutcome &o = sink.lines[k];
    const unsigned long errors_before = c.error_count;
    for (; event_at < o.events_end; ++event_at) {
      const StructureEvent &e = sink.events[event_at];
      write_report(sink, report_at, e.report_at, report);
      report_at = e.report_at;
      if (!run_settings().allow_structure_errors)
        stop(); // the structure error ends the run
      structure_error(sink.messages.data() + e.message_at);
    }
    write_report(sink, report_at, o.report_end, report);
    report_at = o.report_end;
    for (; hit_at < o.hits_end; ++hit_at) {
      RuleDef &rule = loop_.rules[sink.hits[hit_at].rule_index];
      ++rule.hit_count;
      rule.severity = static_cast<int>(sink.hits[hit_at].severity);
    }
    c.error_count += o.errors;
    c.warning_count += o.warnings;
    c.checksum ^= o.checksum;
    if (c.line_no == 1 && sink.has_institution)
      copy_text(c.institution_id, sink.institution_id, sizeof c.institution_id);
    end_line(errors_before, loop_);
  }
  return !sink.fatal;
}

// The lines of a block from its line number from (0-based) on, validated
// by the main thread as the in-line loop validates them; false when the
// error limit ended the run within it.
bool Pipeline::validate_in_line(const Block &b, size_t from) {
  char *line = line_buffer();
  size_t at = 0;
  for (size_t k = 0; k < from; ++k)
    at += b.lengths[k];
  for (size_t k = from; k < b.lengths.size(); ++k) {
    if (error_limit_reached()) {
      note_limit(b.first_line + k);
      return false;
    }
    const int got = b.lengths[k];
    std::memcpy(line, b.data.get() + at, static_cast<size_t>(got));
    at += static_cast<size_t>(got);
    validate_line(line, got, loop_);
  }
  return true;
}

// The lines after the first block, read and validated by the main thread
// as the in-line loop does.
void Pipeline::validate_rest_in_line() {
  char *line = line_buffer();
  for (int got = reader_.read_piece(line); got > 0; got = reader_.read_piece(line)) {
    if (error_limit_reached()) {
      run_facts().stopped_at_limit = true;
      return;
    }
    validate_line(line, got, loop_);
  }
}

void Pipeline::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && threads_.empty())
      return;
    stopping_ = true;
  }
  reader_wait_.notify_all();
  worker_wait_.notify_all();
  for (std::thread &t : threads_)
    t.join();
  threads_.clear();
}

void Pipeline::run() {
  Block &first = slot(0);
  fill(first, run_counters().line_no);
  if (first.last) {
    // No thread is started for a file that fits in one block.
    validate_in_line(first);
    return;
  }
  for (size_t k = 1; k < blocks_.size(); ++k)
    blocks_[k].data.reset(new_block_data(block_bytes_));
  // The workers start, then take the first block, and the reader starts
  // last: a thread that cannot be started leaves the run to the main thread
  // with nothing read but the first block.
  const RecordSet set = record();
  bool started = true;
  try {
    threads_.reserve(static_cast<size_t>(workers_) + 1);
    for (int k = 0; k < workers_; ++k)
      threads_.emplace_back([this, set] { work(set); });
  } catch (const std::system_error &) {
    started = false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first.state = Block::State::filled;
    filled_ = 1;
  }
  worker_wait_.notify_one();
  try {
    if (started)
      threads_.emplace_back([this] { read_blocks(); });
  } catch (const std::system_error &) {
    started = false;
  }
  if (!started) {
    stop();
    // A worker may have validated the first block before it stopped.
    if (first.state == Block::State::done ? commit(first) : validate_in_line(first))
      validate_rest_in_line();
    return;
  }

  for (size_t seq = 0;; ++seq) {
    Block &b = slot(seq);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A validated block is committed at once; the writer that has to
      // wait waits for a batch.
      if (b.state != Block::State::done) {
        awaited_ = seq;
        writer_wait_.wait(lock, [&] { return ready_to_commit(seq); });
        awaited_ = SIZE_MAX;
      }
    }
    if (!commit(b))
      break;
    // A block that left lines to the main thread (see kSinkBytes).
    if (b.sink.lines.size() < b.lengths.size() && !validate_in_line(b, b.sink.lines.size()))
      break;
    const bool last = b.last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      b.state = Block::State::free;
    }
    reader_wait_.notify_one();
    if (last)
      break;
  }
  stop();
}

} // namespace

bool run_pipelined(PieceReader &reader, const LineLoop &loop) {
  if (loop.dump)
    return false;
  const long set_workers = environment_number("VORA_THREADS", kMaxWorkers);
  if (set_workers == 1)
    return false;
  // Only a regular file is read ahead: a pipe or a terminal is read as the
  // in-line loop reads it, no further than the line that ends the run.
  FILE *data = output_files().data;
  const platform::FileInfo info =
      data != nullptr ? platform::file_info(fileno(data)) : platform::FileInfo();
  if (info.kind != platform::FileKind::regular)
    return false;
  const Plan plan =
      plan_run(info.size, platform::processor_count(), set_workers,
               environment_number("VORA_BLOCK_BYTES", static_cast<long>(kMaxBlockBytes)),
               // A file that goes in-line whatever the load is spared the look.
               set_workers > 0 || info.size < kInLineBytes ? 0 : platform::processors_busy(),
               kProgramWorkers);
  if (plan.workers <= 1)
    return false;
  // Workers look messages up without touching the catalogue file.
  if (run_settings().explain && !preload_catalogue())
    return false;
  Pipeline pipeline(reader, loop, plan);
  pipeline.run();
  return true;
}

} // namespace vora

// blocks.cpp - the pass over a file's lines with workers: the bytes cut
// into blocks at line ends, each block taken by a worker on its own (the
// analysis's, or the repair's in repair.cpp), and the blocks merged in the
// order of the file.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "reading.h"
#include "vora/platform.h"
#include "worker.h"

namespace vora_doctor {

namespace {

// A positive number from the environment variable name, else 0.
long environment_count(const char *name) {
  const char *text = std::getenv(name);
  if (text == nullptr || *text < '0' || *text > '9')
    return 0;
  char *end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return *end == '\0' && n >= 1 ? n : 0;
}

// The last byte of [data, data + size) that ends a line: a line feed, or
// a CR that a byte other than a line feed follows (a CR at the very end
// may be the first half of a CR LF whose line feed is still to come);
// nullptr when no line ends there.
const char *last_line_end(const char *data, size_t size) {
  const char *lf = static_cast<const char *>(vora::platform::find_last_byte(data, '\n', size));
  // A file of lines ended by CR alone has no line feed to cut at.
  const size_t from = lf != nullptr ? static_cast<size_t>(lf - data) + 1 : 0;
  const size_t until = size > from && data[size - 1] == '\r' ? size - 1 : size;
  for (size_t k = until; k > from; --k) {
    if (data[k - 1] == '\r')
      return data + k - 1;
  }
  return lf;
}

// The analysis of each block: the first blocks added to the whole file's
// analyzer, each later one to a part of its own, merged in order.
class AnalysisHandler : public BlockPass::Handler {
public:
  AnalysisHandler(const Dialect &dialect, const std::string &path, const InspectOptions &options,
                  Analyzer &whole, size_t slots, bool reading, bool evidence_only)
      : whole_(whole), header_line_(dialect.header_line), reading_(reading), parts_(slots) {
    for (std::unique_ptr<Analyzer> &part : parts_)
      part = std::make_unique<Analyzer>(dialect, path, options, true, evidence_only);
  }
  bool in_line(const char *data, size_t size, bool &more) override {
    // The blocks up to the header are added here: their lines are the
    // file's first, numbered as they are.
    const bool ok = each_line(data, size, reading_, [this](std::string_view text, LineEnd end) {
      whole_.add(text, end, ++lines_);
    });
    more = lines_ == 0 || lines_ < header_line_;
    return ok;
  }
  bool block(size_t slot, const char *data, size_t size) override {
    Analyzer &part = *parts_[slot];
    part.reset();
    unsigned long no = 0;
    return each_line(data, size, reading_,
                     [&](std::string_view text, LineEnd end) { part.add(text, end, ++no); });
  }
  void merge(size_t slot) override { whole_.merge(*parts_[slot]); }

private:
  Analyzer &whole_;
  unsigned long header_line_;
  bool reading_;
  unsigned long lines_ = 0; // lines added to whole_
  std::vector<std::unique_ptr<Analyzer>> parts_;
};

} // namespace

BlockPass::Plan BlockPass::plan(uint64_t bytes) {
  const vora::Plan p =
      vora::plan_run(bytes, vora::platform::processor_count(), environment_count("VORA_THREADS"),
                     std::min(environment_count("VORA_BLOCK_BYTES"), 16L << 20));
  return {p.workers, p.block_bytes, p.blocks};
}

bool BlockPass::worth_it(uint64_t bytes) {
  return plan(bytes).workers > 1;
}

size_t BlockPass::slots(uint64_t bytes) {
  return plan(bytes).blocks;
}

BlockPass::BlockPass(uint64_t bytes, Handler &handler, bool reading)
    : plan_(plan(bytes)), handler_(handler), reading_(reading), slots_(plan_.blocks) {
  for (int k = 0; k < plan_.workers; ++k)
    workers_.emplace_back([this] { work(); });
}

BlockPass::~BlockPass() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  for (std::thread &t : workers_)
    t.join();
}

void BlockPass::work() {
  for (;;) {
    Slot *slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      work_ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty())
        return;
      slot = queue_.front();
      queue_.pop_front();
    }
    const bool ok =
        handler_.block(static_cast<size_t>(slot - slots_.data()), slot->data.data(), slot->size);
    bool wake = false; // the merge waits for this block
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->ok = ok;
      slot->done = true;
      wake = awaited_ == slot;
    }
    if (wake)
      block_done_.notify_one();
  }
}

BlockPass::Slot &BlockPass::filling() {
  while (read_ - merged_ >= slots_.size())
    merge_oldest();
  Slot &slot = slots_[read_ % slots_.size()];
  if (!filling_) {
    if (slot.data.size() < carry_.size() + plan_.block_bytes)
      slot.data.resize(carry_.size() + plan_.block_bytes);
    if (!carry_.empty()) // no copy from an empty carry's null data
      std::memcpy(slot.data.data(), carry_.data(), carry_.size());
    slot.size = carry_.size();
    carry_.clear();
    filling_ = true;
  }
  return slot;
}

char *BlockPass::room(size_t &n) {
  Slot &slot = filling();
  // A block without a line feed yet grows by a block's bytes at a time.
  n = slot.size < plan_.block_bytes ? plan_.block_bytes - slot.size : plan_.block_bytes;
  if (slot.data.size() < slot.size + n)
    slot.data.resize(slot.size + n);
  return slot.data.data() + slot.size;
}

void BlockPass::commit(size_t n) {
  Slot &slot = slots_[read_ % slots_.size()];
  slot.size += n;
  if (slot.size >= plan_.block_bytes)
    dispatch(false);
}

void BlockPass::feed(std::string_view bytes) {
  while (!bytes.empty() && !failed_) {
    size_t n = 0;
    char *to = room(n);
    n = std::min(n, bytes.size());
    std::memcpy(to, bytes.data(), n);
    bytes.remove_prefix(n);
    commit(n);
  }
}

void BlockPass::dispatch(bool last) {
  Slot &slot = slots_[read_ % slots_.size()];
  if (!last) {
    // The block ends after its last line end; the rest opens the next.
    const char *lf = last_line_end(slot.data.data(), slot.size);
    if (lf == nullptr) {
      // No line ends in it yet: it takes more bytes.
      if (reading_ && slot.size > kLongestLine + 2)
        failed_ = true;
      return;
    }
    const size_t cut = static_cast<size_t>(lf - slot.data.data()) + 1;
    carry_.assign(slot.data.data() + cut, slot.data.data() + slot.size);
    slot.size = cut;
  }
  filling_ = false;
  if (failed_)
    return;
  if (in_line_) {
    if (!handler_.in_line(slot.data.data(), slot.size, in_line_))
      failed_ = true;
    return;
  }
  bool wake = false; // a worker waits for work
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.done = false;
    queue_.push_back(&slot);
    wake = idle_ > 0;
  }
  if (wake)
    work_ready_.notify_one();
  ++read_;
}

void BlockPass::merge_oldest() {
  Slot &slot = slots_[merged_ % slots_.size()];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    awaited_ = &slot;
    block_done_.wait(lock, [&slot] { return slot.done; });
    awaited_ = nullptr;
  }
  if (!slot.ok)
    failed_ = true;
  if (!failed_)
    handler_.merge(static_cast<size_t>(&slot - slots_.data()));
  ++merged_;
}

bool BlockPass::finish() {
  if (!failed_) {
    filling();
    dispatch(true);
  }
  while (merged_ < read_)
    merge_oldest();
  return !failed_;
}

bool feed_in_blocks(LineReader &reader, BlockPass &pass) {
  for (;;) {
    size_t n = 0;
    char *to = pass.room(n);
    const size_t got = reader.read_bytes(to, n);
    pass.commit(got);
    if (got < n || pass.failed() || reader.failed())
      break;
  }
  return !reader.failed() && pass.finish();
}

bool analyze_in_blocks(LineReader &reader, const Dialect &dialect, const std::string &path,
                       const InspectOptions &options, Analyzer &whole, bool evidence_only) {
  bool ok = false;
  {
    AnalysisHandler handler(dialect, path, options, whole, BlockPass::slots(reader.size()), true,
                            evidence_only);
    BlockPass pass(reader.size(), handler, true);
    ok = feed_in_blocks(reader, pass);
  }
  if (!ok) {
    reader.rewind();
    whole.reset();
  }
  return ok;
}

} // namespace vora_doctor

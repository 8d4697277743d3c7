// blocks.cpp - the pass of the analysis over a file's lines with workers:
// the bytes cut into blocks at line feeds, each block analyzed on its own,
// and the blocks merged in the order of the file.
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

// Adds the lines of bytes [data, data + size) to analyzer, numbered on
// from no, each ended as LineReader ends it; with limit, false at a line
// longer than a return's (which the reader of the whole file reports).
bool add_lines(Analyzer &analyzer, const char *data, size_t size, unsigned long &no, bool limit) {
  size_t pos = 0;
  while (pos < size) {
    const char *p = data + pos;
    const size_t avail = size - pos;
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', avail));
    const size_t span = lf != nullptr ? static_cast<size_t>(lf - p) : avail;
    const char *cr = static_cast<const char *>(std::memchr(p, '\r', span));
    if (cr != nullptr) {
      const size_t length = static_cast<size_t>(cr - p);
      const bool pair = cr + 1 < data + size && cr[1] == '\n';
      if (limit && length > kLongestLine)
        return false;
      analyzer.add(std::string_view(p, length), pair ? LineEnd::crlf : LineEnd::cr, ++no);
      pos += length + (pair ? 2 : 1);
    } else {
      if (limit && span > kLongestLine)
        return false;
      analyzer.add(std::string_view(p, span), lf != nullptr ? LineEnd::lf : LineEnd::none, ++no);
      pos += span + (lf != nullptr ? 1 : 0);
    }
  }
  return true;
}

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

BlockPass::BlockPass(const Dialect &dialect, const std::string &path, const InspectOptions &options,
                     uint64_t bytes, Analyzer &whole, bool reading)
    : plan_(plan(bytes)), whole_(whole), header_line_(dialect.header_line), reading_(reading),
      slots_(plan_.blocks) {
  for (Slot &slot : slots_)
    slot.part = std::make_unique<Analyzer>(dialect, path, options, true);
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
      work_ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty())
        return;
      slot = queue_.front();
      queue_.pop_front();
    }
    slot->part->reset();
    unsigned long no = 0;
    const bool ok = add_lines(*slot->part, slot->data.data(), slot->size, no, reading_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->ok = ok;
      slot->done = true;
    }
    block_done_.notify_all();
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
    // The block ends after its last line feed; the rest opens the next.
    const char *lf = static_cast<const char *>(
        vora::platform::find_last_byte(slot.data.data(), '\n', slot.size));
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
    // The blocks up to the header are added here: their lines are the
    // file's first, numbered as they are.
    if (!add_lines(whole_, slot.data.data(), slot.size, in_line_lines_, reading_))
      failed_ = true;
    in_line_ = in_line_lines_ == 0 || in_line_lines_ < header_line_;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.done = false;
    queue_.push_back(&slot);
  }
  work_ready_.notify_one();
  ++read_;
}

void BlockPass::merge_oldest() {
  Slot &slot = slots_[merged_ % slots_.size()];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    block_done_.wait(lock, [&slot] { return slot.done; });
  }
  if (!slot.ok)
    failed_ = true;
  if (!failed_)
    whole_.merge(*slot.part);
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

bool analyze_in_blocks(const std::string &path, const Dialect &dialect,
                       const InspectOptions &options, Analyzer &whole, vora_cli::Progress *bar,
                       uint64_t base) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  bool ok = true;
  {
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::rewind(file);
    BlockPass pass(dialect, path, options, static_cast<uint64_t>(std::max(bytes, 0L)), whole, true);
    uint64_t read = 0, lines = 0;
    for (;;) {
      size_t n = 0;
      char *to = pass.room(n);
      const size_t got = std::fread(to, 1, n, file);
      if (bar != nullptr) {
        // The lines are counted only for a bar that may be drawn.
        read += got;
        for (const char *p = to; bar->active() && p < to + got; ++lines) {
          p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(to + got - p)));
          if (p == nullptr)
            break;
          ++p;
        }
        bar->update(base + read, lines);
      }
      pass.commit(got);
      if (got < n || pass.failed())
        break;
    }
    ok = !std::ferror(file) && pass.finish();
  }
  std::fclose(file);
  return ok;
}

} // namespace vora_doctor

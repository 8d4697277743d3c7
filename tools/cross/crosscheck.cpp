// crosscheck.cpp - reading the keys of the two returns and matching them.
//
// Each return is read once, in the programs' pieces, in blocks that cut at
// piece ends; workers split the lines of a block and leave one fixed-size
// entry a line that a run would not stop on: 64-bit digests of its STAFFID,
// of its STAFFID with CONTID and of its INSTID, and its line number.  A
// STAFFID of digits is digested without its leading zeros, their count kept
// beside the digest, so that keys equal once padded fall together and keys
// equal as written still need the same count.  Each block's entries are laid
// out by partition (the digest's top bits), and each partition is matched by
// itself in a hash table of its own: the partitions run on the workers.  The
// findings keep only line numbers; their keys are read back from the files
// when they are shown, from a checkpoint kept every few hundred lines.
#include "crosscheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "analyse.h"
#include "findings.h"
#include "progress.h"
#include "reading.h"
#include "report_reader.h"
#include "run_files.h"
#include "safe_file.h"
#include "vora/line_fault.h"
#include "vora/line_scanner.h"
#include "vora/platform.h"
#include "vora/reader.h"
#include "vora/structure.h"

namespace vora_cross {

namespace {

constexpr std::string_view kKindWords[kKinds] = {
    "duplicate-person", "duplicate-contract", "contract-without-person", "person-without-contract",
    "leading-zeros",    "institution",        "different-institutions"};
constexpr std::string_view kKindSentences[kKinds] = {
    "a STAFFID on more than one person line",
    "a STAFFID with CONTID on more than one contract line",
    "a contract whose STAFFID has no person line",
    "a person with no contract line",
    "a STAFFID that matches the other return's once padded with zeros",
    "an INSTID other than the one most lines hold",
    "the person and the contract return are of two institutions",
};

// ---------------------------------------------------------------------------
// Digests

constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMul2 = 0xD6E8FEB86659FD93ull;

// The 128-bit product of a and b folded to 64 bits.
inline uint64_t fold(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

// The digest of text, from seed: one product for each eight bytes.
uint64_t digest(std::string_view text, uint64_t seed) {
  uint64_t h = seed ^ kMul1 ^ text.size();
  const char *p = text.data();
  size_t n = text.size();
  while (n > 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = fold(w ^ kMul2, h ^ kMul1);
    p += 8;
    n -= 8;
  }
  uint64_t w = 0;
  if (n > 0)
    std::memcpy(&w, p, n);
  h = fold(w ^ kMul2 ^ (uint64_t{n} << 58), h ^ kMul1);
  return fold(h ^ kMul2, kMul1 ^ 0xA0761D6478BD642Full);
}

// The STAFFID's digest: the low 56 bits digest the value without its
// leading zeros when it is all digits (else the value as it is), the top 8
// bits count the zeros taken off.
constexpr uint64_t kNormMask = (uint64_t{1} << 56) - 1;
constexpr int kZeroShift = 56;

uint64_t staff_digest(std::string_view staff) {
  size_t zeros = 0;
  const bool digits = !staff.empty() && std::all_of(staff.begin(), staff.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    while (zeros < staff.size() && staff[zeros] == '0')
      ++zeros;
  }
  const uint64_t h = digest(staff.substr(zeros), 0x5F) & kNormMask;
  return h | (uint64_t{std::min<size_t>(zeros, 255)} << kZeroShift);
}

inline unsigned zeros_of(uint64_t staff) {
  return static_cast<unsigned>(staff >> kZeroShift);
}

// ---------------------------------------------------------------------------
// Entries and blocks

// One keyed line.
struct Entry {
  uint64_t staff; // staff_digest
  uint64_t key;   // STAFFID with CONTID (contracts)
  uint64_t inst;  // INSTID
  uint32_t line;
  uint32_t next; // the next entry of its STAFFID while a partition is matched
};
static_assert(sizeof(Entry) == 32, "a line's entry stays small");

// Partitions by the STAFFID digest's top bits.
constexpr int kPartBits = 8;
constexpr int kParts = 1 << kPartBits;
inline int part_of(uint64_t staff) {
  return static_cast<int>((staff & kNormMask) >> (56 - kPartBits));
}

// A checkpoint every kStride lines of a block: where a line starts.
constexpr unsigned long kStride = 256;
struct Checkpoint {
  unsigned long line;
  uint64_t offset;
};

// The INSTIDs a block holds, while they are few.
struct InstCount {
  uint64_t inst;
  uint32_t count;
  uint32_t first; // side << 31 | line of the first
};
constexpr size_t kBlockInsts = 16;   // values a block tallies
constexpr size_t kReturnInsts = 256; // values a return tallies

// Adds n lines of value inst first seen at first to tally; false when the
// tally is full.
bool tally_add(std::vector<InstCount> &tally, uint64_t inst, uint32_t n, uint32_t first,
               size_t cap) {
  for (InstCount &c : tally) {
    if (c.inst == inst) {
      c.count += n;
      c.first = std::min(c.first, first);
      return true;
    }
  }
  if (tally.size() == cap)
    return false;
  tally.push_back({inst, n, first});
  return true;
}

// What a block of one return gave.
struct BlockOut {
  std::vector<Entry> entries;            // by partition, each in line order
  std::array<uint32_t, kParts + 1> at{}; // the partitions' starts in entries
  std::vector<StructureLine> structure;  // lines left out
  std::vector<InstCount> insts;          // the INSTIDs, unless varied
  bool varied = false;                   // more INSTIDs than kBlockInsts
  std::vector<Checkpoint> checkpoints;   // lines k * kStride + 1 of the block
  unsigned long pieces = 0;              // its lines
  // The lines before the block: the lines of entries, structure, insts and
  // checkpoints count from the block's first until the return is read.
  unsigned long base = 0;
};

// A stretch of the file that ends where a piece ends.
struct RawBlock {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  uint64_t offset = 0; // of its first byte in the file
  bool last = false;
  size_t seq = 0;
};

// The length of the piece at p, of the avail bytes up to the end of what is
// read, as PieceReader::read_piece gives it: up to and including a line
// feed, at most kMaxPiece characters, and a carriage return and line feed
// pair counted as one character.  ended: nothing follows the avail bytes
// in the file.  0 when the piece may go on past avail.
size_t piece_length(const char *p, size_t avail, bool ended) {
  const size_t max = static_cast<size_t>(vora::kMaxPiece);
  const size_t take = std::min(avail, max);
  if (const void *lf = std::memchr(p, '\n', take))
    return static_cast<size_t>(static_cast<const char *>(lf) - p) + 1;
  if (take < max)
    return ended ? take : 0;
  if (p[max - 1] == '\r') {
    if (avail > max)
      return p[max] == '\n' ? max + 1 : max;
    return ended ? max : 0;
  }
  return max;
}

// The structure fault of a line in words.
std::string describe(const vora::LineStructure &s, vora::InputFormat format) {
  char text[80];
  vora::write_fault_words(text, sizeof text, s, format == vora::InputFormat::fixed);
  return text;
}

// A reading of the key fields of a record's lines, with a scanner of its
// own: the fields as the program reads them (the raw field in the
// fixed-length format, the whole token otherwise).
class KeyReader {
public:
  KeyReader(const vora_cli::KitRecord &record, vora::InputFormat format)
      : scanner_(std::make_unique<vora::LineScanner>(record.rule_set(), vora::Dialect{format})),
        format_(format) {
    staff_ = vora_cli::field_index(record, record.key_fields[0]);
    contract_ =
        record.key_fields.size() > 1 ? vora_cli::field_index(record, record.key_fields[1]) : -1;
    instid_ = vora_cli::field_index(record, record.institution_field);
  }

  // Tests and splits the piece of got bytes as a run does; the fields read
  // until the next call.
  const vora::LineStructure &take(const char *piece, int got) {
    return scanner_->scan(std::string_view(piece, static_cast<size_t>(got)));
  }
  std::string_view staff() const { return value(staff_); }
  std::string_view contract() const { return value(contract_); }
  std::string_view instid() const { return value(instid_); }
  vora::InputFormat format() const { return format_; }

private:
  std::string_view value(int i) const { return i < 0 ? std::string_view() : scanner_->shown(i); }

  std::unique_ptr<vora::LineScanner> scanner_;
  vora::InputFormat format_;
  int staff_ = -1, contract_ = -1, instid_ = -1;
};

// The processors this process may run on.
long processors() {
  return vora::platform::processor_count();
}

// Files smaller than this are read by one thread.
constexpr uint64_t kInLineBytes = 1 << 20;
constexpr uint64_t kBytesPerWorker = 256 * 1024;
constexpr size_t kBlockBytes = 512 * 1024;

// The bytes of a block: VORA_BLOCK_BYTES when it is set (as for the
// programs; at least one piece and its line end), else kBlockBytes.
size_t block_bytes() {
  static const size_t bytes = [] {
    const char *text = std::getenv("VORA_BLOCK_BYTES");
    if (text == nullptr || *text < '0' || *text > '9')
      return kBlockBytes;
    char *end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (*end != '\0' || n == 0)
      return kBlockBytes;
    return std::clamp<size_t>(n, vora::kPieceRoom, size_t{64} << 20);
  }();
  return bytes;
}
constexpr long kMaxWorkers = 64;

// The workers for files of bytes bytes in all: VORA_THREADS when it is
// set, else one under 1 MB, and one for each 256 KB up to the processors
// less three.
int workers_for(uint64_t bytes) {
  if (const char *text = std::getenv("VORA_THREADS");
      text != nullptr && *text >= '1' && *text <= '9') {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end == '\0' && n >= 1)
      return static_cast<int>(std::min(n, kMaxWorkers));
  }
  if (bytes < kInLineBytes)
    return 1;
  const long by_size = static_cast<long>(std::min<uint64_t>(bytes / kBytesPerWorker, kMaxWorkers));
  return static_cast<int>(std::clamp(std::min(processors() - 3, by_size), 1L, kMaxWorkers));
}

// The keys of one block's lines into out, each line numbered from the
// block's first.
void key_block(int side, KeyReader &keys, const RawBlock &b, BlockOut &out,
               std::vector<Entry> &scratch) {
  scratch.clear();
  std::array<uint32_t, kParts> counts{};
  const char *p = b.data.get();
  const char *end = p + b.size;
  unsigned long line = 1;
  const uint32_t side_bit = side == kContract ? uint32_t{1} << 31 : 0;
  while (p < end) {
    const size_t got = piece_length(p, static_cast<size_t>(end - p), true);
    if ((line - 1) % kStride == 0)
      out.checkpoints.push_back({line, b.offset + static_cast<uint64_t>(p - b.data.get())});
    const vora::LineStructure s = keys.take(p, static_cast<int>(got));
    if (s.fault != vora::LineFault::none) {
      out.structure.push_back({side, line, describe(s, keys.format())});
    } else {
      Entry e;
      const std::string_view staff = keys.staff();
      e.staff = staff_digest(staff);
      // The STAFFID as written is its digest without zeros and their count.
      e.key = side == kContract ? digest(keys.contract(), e.staff * kMul1 + 0xC0) : 0;
      e.inst = digest(keys.instid(), 0x1D);
      e.line = static_cast<uint32_t>(line);
      e.next = 0;
      ++counts[static_cast<size_t>(part_of(e.staff))];
      if (!out.varied) {
        if (!out.insts.empty() && out.insts.back().inst == e.inst)
          ++out.insts.back().count;
        else if (!tally_add(out.insts, e.inst, 1, side_bit | e.line, kBlockInsts))
          out.varied = true;
      }
      scratch.push_back(e);
    }
    p += got;
    ++line;
  }
  out.pieces = line - 1;
  // The entries laid out by partition, each in line order.
  out.at[0] = 0;
  for (int k = 0; k < kParts; ++k)
    out.at[static_cast<size_t>(k) + 1] =
        out.at[static_cast<size_t>(k)] + counts[static_cast<size_t>(k)];
  out.entries.resize(scratch.size());
  std::array<uint32_t, kParts> put;
  std::copy(out.at.begin(), out.at.end() - 1, put.begin());
  for (const Entry &e : scratch)
    out.entries[put[static_cast<size_t>(part_of(e.staff))]++] = e;
}

// Reads the next stretch of the file into b: the bytes carried over from
// the last read, then as many as fill it, cut after its last whole piece
// (its last line feed, else the pieces of a line longer than the block);
// the bytes after the cut are carried to the next.  False at a read error.
bool read_block(std::FILE *in, RawBlock &b, std::vector<char> &carry, uint64_t &offset) {
  if (!carry.empty())
    std::memcpy(b.data.get(), carry.data(), carry.size());
  size_t size = carry.size();
  const size_t want = block_bytes() - size;
  const size_t got = std::fread(b.data.get() + size, 1, want, in);
  if (got < want && std::ferror(in) != 0)
    return false;
  size += got;
  b.offset = offset;
  b.last = got < want;
  size_t cut = size;
  if (!b.last) {
    const void *lf = vora::platform::find_last_byte(b.data.get(), '\n', size);
    cut = lf != nullptr ? static_cast<size_t>(static_cast<const char *>(lf) - b.data.get()) + 1 : 0;
    if (lf == nullptr) {
      // No line end at all: the whole pieces of the long line.
      for (size_t n; (n = piece_length(b.data.get() + cut, size - cut, false)) != 0;)
        cut += n;
    }
  }
  carry.assign(b.data.get() + cut, b.data.get() + size);
  b.size = cut;
  offset += cut;
  return true;
}

// What reading one return gives.
struct SideData {
  std::deque<BlockOut> blocks;
  std::vector<StructureLine> structure; // its lines left out
  std::vector<Checkpoint> checkpoints;
  unsigned long lines = 0; // its lines
  unsigned long keyed = 0; // those whose keys were taken
  std::vector<InstCount> insts;
  bool varied = false;
  bool ok = true;
  std::string problem;
};

// How far the reading of both returns has come, for the progress bar: the
// bytes read and the lines keyed, of both sides; the bar is drawn by the
// thread that reads the contract return.
struct ReadProgress {
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> lines{0};
  vora_cli::Progress *bar = nullptr;

  void read(uint64_t n, bool draws) {
    const uint64_t now = bytes.fetch_add(n, std::memory_order_relaxed) + n;
    if (draws && bar != nullptr)
      bar->update(now, lines.load(std::memory_order_relaxed));
  }
  void keyed(uint64_t n) { lines.fetch_add(n, std::memory_order_relaxed); }
};

// Reads one return with workers threads (the calling thread reads the file).
void read_side(int side, const ReturnFile &file, int workers, SideData &out,
               ReadProgress &progress) {
  const bool draws = side == kContract;
  const vora_cli::KitRecord &record = vora_cli::kit_record(
      side == kPerson ? vora_cli::KitKind::person : vora_cli::KitKind::contract);
  if (!vora_cli::is_regular_input(file.path, out.problem)) {
    out.ok = false;
    return;
  }
  std::FILE *in = std::fopen(file.path.c_str(), "rb");
  if (in == nullptr) {
    out.problem = file.path + ": " + std::strerror(errno);
    out.ok = false;
    return;
  }
  struct Closer {
    std::FILE *file;
    ~Closer() { std::fclose(file); }
  } closer{in};
  auto new_block = [] {
    auto b = std::make_unique<RawBlock>();
    b->data.reset(new char[block_bytes()]);
    return b;
  };
  std::vector<char> carry;
  uint64_t offset = 0;
  bool read_ok = true;

  if (workers <= 1) {
    KeyReader keys(record, file.format);
    std::vector<Entry> scratch;
    auto b = new_block();
    do {
      read_ok = read_block(in, *b, carry, offset);
      if (read_ok && b->size > 0) {
        BlockOut &into = out.blocks.emplace_back();
        key_block(side, keys, *b, into, scratch);
        progress.keyed(into.pieces);
        progress.read(b->size, draws);
      }
    } while (read_ok && !b->last);
  } else {
    // One reader, workers that take the filled blocks in turn; each
    // block's keys go to its own place in out.blocks.
    std::mutex mutex;
    std::condition_variable filled_wait, free_wait;
    std::deque<std::unique_ptr<RawBlock>> filled, free_blocks;
    bool done = false;
    for (int k = 0; k < 2 * workers + 2; ++k)
      free_blocks.push_back(new_block());
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        KeyReader keys(record, file.format);
        std::vector<Entry> scratch;
        for (;;) {
          std::unique_ptr<RawBlock> b;
          BlockOut *into = nullptr;
          {
            std::unique_lock<std::mutex> lock(mutex);
            filled_wait.wait(lock, [&] { return done || !filled.empty(); });
            if (filled.empty())
              return;
            b = std::move(filled.front());
            filled.pop_front();
            into = &out.blocks[b->seq];
          }
          key_block(side, keys, *b, *into, scratch);
          progress.keyed(into->pieces);
          {
            std::lock_guard<std::mutex> lock(mutex);
            free_blocks.push_back(std::move(b));
          }
          free_wait.notify_one();
        }
      });
    }
    for (bool last = false; !last;) {
      std::unique_ptr<RawBlock> b;
      {
        std::unique_lock<std::mutex> lock(mutex);
        free_wait.wait(lock, [&] { return !free_blocks.empty(); });
        b = std::move(free_blocks.front());
        free_blocks.pop_front();
      }
      read_ok = read_block(in, *b, carry, offset);
      last = !read_ok || b->last;
      if (read_ok)
        progress.read(b->size, draws);
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (read_ok && b->size > 0) {
          b->seq = out.blocks.size();
          out.blocks.emplace_back();
          filled.push_back(std::move(b));
        } else {
          free_blocks.push_back(std::move(b));
        }
      }
      filled_wait.notify_one();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    filled_wait.notify_all();
    for (std::thread &t : threads)
      t.join();
  }
  if (!read_ok) {
    out.problem = file.path + ": cannot be read";
    out.ok = false;
    return;
  }
  // Each block's lines numbered in the file.
  unsigned long line = 1;
  for (BlockOut &b : out.blocks) {
    b.base = line - 1;
    line += b.pieces;
  }
  if (std::ferror(in) != 0) {
    out.problem = file.path + ": cannot be read";
    out.ok = false;
    return;
  }
  out.lines = line - 1;
  for (BlockOut &b : out.blocks) {
    out.keyed += b.entries.size();
    for (StructureLine &l : b.structure) {
      l.line += b.base;
      out.structure.push_back(std::move(l));
    }
    b.structure = {};
    for (const Checkpoint &c : b.checkpoints)
      out.checkpoints.push_back({c.line + b.base, c.offset});
    b.checkpoints = {};
    out.varied = out.varied || b.varied;
    for (const InstCount &c : b.insts) {
      if (!out.varied && !tally_add(out.insts, c.inst, c.count,
                                    c.first + static_cast<uint32_t>(b.base), kReturnInsts))
        out.varied = true;
    }
    b.insts = {};
  }
}

// ---------------------------------------------------------------------------
// Findings kept compactly

// A finding of the STAFFID kinds: its lines are those of its partition's
// list from at, the person lines first.
struct Compact {
  uint32_t first; // the first line of the key's side, for the order
  uint32_t at;
  uint32_t persons, contracts;
  uint8_t kind;
  uint8_t key_side;
  uint16_t part;
};

// What matching one partition gave.
struct PartOut {
  std::vector<Compact> findings;
  std::vector<uint32_t> lines;
  std::array<unsigned long, kKinds> counts{};
};

// The scratch of one matching thread.
struct MatchScratch {
  std::vector<const Entry *> entries;
  std::vector<uint32_t> bases; // the lines before each entry's block
  struct Slot {
    uint64_t staff; // the digest without its zeros
    uint32_t head;  // the first entry of its chain, 1-based; 0 none
  };
  std::vector<Slot> table;
  struct Item {
    uint32_t line;
    unsigned zeros;
    uint64_t key;
  };
  std::vector<Item> persons, contracts;
  std::vector<Item> sorted;
  std::vector<uint32_t> flagged[2], context[2], lines[2];
  std::vector<unsigned> zeros;
  std::vector<uint32_t> next;
};

void add_compact(PartOut &out, int part, Kind kind, int key_side, const uint32_t *persons,
                 size_t np, const uint32_t *contracts, size_t nc) {
  Compact c;
  c.at = static_cast<uint32_t>(out.lines.size());
  c.persons = static_cast<uint32_t>(np);
  c.contracts = static_cast<uint32_t>(nc);
  c.kind = static_cast<uint8_t>(kind);
  c.key_side = static_cast<uint8_t>(key_side);
  c.part = static_cast<uint16_t>(part);
  c.first = key_side == kPerson ? persons[0] : contracts[0];
  out.lines.insert(out.lines.end(), persons, persons + np);
  out.lines.insert(out.lines.end(), contracts, contracts + nc);
  out.findings.push_back(c);
  out.counts[static_cast<size_t>(kind)] += key_side == kPerson ? np : nc;
}

// The findings of one STAFFID (once padded): its person and contract
// lines, each with its leading zeros and, for contracts, the key digest.
void match_group(MatchScratch &s, int part, bool cross, PartOut &out) {
  using Item = MatchScratch::Item;
  std::vector<uint32_t> &lines_p = s.lines[kPerson], &lines_c = s.lines[kContract];
  auto lines_of = [](const std::vector<Item> &items, unsigned zeros, bool any,
                     std::vector<uint32_t> &into) {
    into.clear();
    for (const Item &i : items)
      if (any || i.zeros == zeros)
        into.push_back(i.line);
  };
  // The counts of leading zeros seen, usually one for all.
  std::vector<unsigned> &zeros_list = s.zeros;
  zeros_list.clear();
  for (const Item &i : s.persons)
    zeros_list.push_back(i.zeros);
  for (const Item &i : s.contracts)
    zeros_list.push_back(i.zeros);
  std::sort(zeros_list.begin(), zeros_list.end());
  zeros_list.erase(std::unique(zeros_list.begin(), zeros_list.end()), zeros_list.end());
  const bool one_form = zeros_list.size() == 1;

  // Duplicated persons: one STAFFID as written on more than one line.
  for (const unsigned z : zeros_list) {
    lines_of(s.persons, z, one_form, lines_p);
    if (lines_p.size() > 1) {
      lines_of(s.contracts, z, one_form, lines_c);
      add_compact(out, part, Kind::duplicate_person, kPerson, lines_p.data(), lines_p.size(),
                  lines_c.data(), lines_c.size());
    }
  }
  // Duplicated contracts: equal key digests (which take in the STAFFID as
  // written), in runs once ordered.
  if (s.contracts.size() > 1) {
    s.sorted = s.contracts;
    std::sort(s.sorted.begin(), s.sorted.end(), [](const Item &a, const Item &b) {
      return a.key != b.key ? a.key < b.key : a.line < b.line;
    });
    for (size_t k = 0; k < s.sorted.size();) {
      size_t end = k + 1;
      while (end < s.sorted.size() && s.sorted[end].key == s.sorted[k].key)
        ++end;
      if (end - k > 1) {
        lines_c.clear();
        for (size_t e = k; e < end; ++e)
          lines_c.push_back(s.sorted[e].line);
        lines_of(s.persons, s.sorted[k].zeros, one_form, lines_p);
        add_compact(out, part, Kind::duplicate_contract, kContract, lines_p.data(), lines_p.size(),
                    lines_c.data(), lines_c.size());
      }
      k = end;
    }
  }
  if (!cross)
    return;
  if (one_form) {
    if (s.persons.empty()) {
      lines_of(s.contracts, 0, true, lines_c);
      add_compact(out, part, Kind::contract_without_person, kContract, nullptr, 0, lines_c.data(),
                  lines_c.size());
    } else if (s.contracts.empty()) {
      lines_of(s.persons, 0, true, lines_p);
      add_compact(out, part, Kind::person_without_contract, kPerson, lines_p.data(), lines_p.size(),
                  nullptr, 0);
    }
    return;
  }
  // Several ways of writing the STAFFID.  A form that one return holds and
  // the other does not is matched as written where it can be; else, when
  // the other return writes it with more zeros, its lines lost them.
  std::vector<Item> *items[2] = {&s.persons, &s.contracts};
  for (int side = 0; side < 2; ++side) {
    s.flagged[side].clear();
    s.context[side].clear();
  }
  unsigned most[2] = {0, 0};
  bool any[2] = {!s.persons.empty(), !s.contracts.empty()};
  for (int side = 0; side < 2; ++side)
    for (const Item &i : *items[side])
      most[side] = std::max(most[side], i.zeros);
  std::vector<uint32_t> without[2];
  for (const unsigned z : zeros_list) {
    bool held[2] = {false, false};
    for (int side = 0; side < 2; ++side)
      for (const Item &i : *items[side])
        held[side] = held[side] || i.zeros == z;
    for (int side = 0; side < 2; ++side) {
      const int other = 1 - side;
      if (!held[side] || held[other])
        continue;
      std::vector<uint32_t> &into = !any[other]       ? without[side]
                                    : most[other] > z ? s.flagged[side]
                                                      : s.context[side];
      for (const Item &i : *items[side])
        if (i.zeros == z)
          into.push_back(i.line);
    }
  }
  // One finding of the lines that lost zeros, the person return's first;
  // the other return's lines of the STAFFID are shown beside them.
  const int ks = !s.flagged[kPerson].empty() ? kPerson : kContract;
  if (!s.flagged[ks].empty()) {
    std::sort(s.flagged[ks].begin(), s.flagged[ks].end());
    const int other = 1 - ks;
    std::vector<uint32_t> beside;
    for (const Item &i : *items[other])
      beside.push_back(i.line);
    const std::vector<uint32_t> &p = ks == kPerson ? s.flagged[ks] : beside;
    const std::vector<uint32_t> &c = ks == kPerson ? beside : s.flagged[ks];
    add_compact(out, part, Kind::leading_zeros, ks, p.data(), p.size(), c.data(), c.size());
    // The context lines of the same side as the flagged ones are unmatched.
    for (const uint32_t l : s.context[ks])
      without[ks].push_back(l);
  } else {
    for (int side = 0; side < 2; ++side)
      for (const uint32_t l : s.context[side])
        without[side].push_back(l);
  }
  for (int side = 0; side < 2; ++side) {
    if (without[side].empty())
      continue;
    std::sort(without[side].begin(), without[side].end());
    if (side == kContract)
      add_compact(out, part, Kind::contract_without_person, kContract, nullptr, 0,
                  without[side].data(), without[side].size());
    else
      add_compact(out, part, Kind::person_without_contract, kPerson, without[side].data(),
                  without[side].size(), nullptr, 0);
  }
}

// Matches the entries of partition part of both returns.
void match_part(const SideData sides[2], int part, bool cross, MatchScratch &s, PartOut &out) {
  s.entries.clear();
  s.bases.clear();
  size_t persons = 0;
  for (int side = 0; side < 2; ++side) {
    for (const BlockOut &b : sides[side].blocks) {
      for (uint32_t k = b.at[static_cast<size_t>(part)]; k < b.at[static_cast<size_t>(part) + 1];
           ++k) {
        s.entries.push_back(&b.entries[k]);
        s.bases.push_back(static_cast<uint32_t>(b.base));
      }
    }
    if (side == kPerson)
      persons = s.entries.size();
  }
  const size_t n = s.entries.size();
  if (n == 0)
    return;
  size_t slots = 16;
  while (slots < 2 * n)
    slots <<= 1;
  s.table.assign(slots, MatchScratch::Slot{0, 0});
  const size_t mask = slots - 1;
  // Inserted from the last, so that each chain runs in line order, the
  // person lines first.  The chains live in the entries' next fields,
  // which this partition alone touches.
  std::vector<uint32_t> &next = s.next;
  next.assign(n, 0);
  for (size_t i = n; i-- > 0;) {
    const uint64_t h = s.entries[i]->staff & kNormMask;
    // The digest's low bits: its top bits are the partition's.
    size_t at = static_cast<size_t>(h) & mask;
    for (;;) {
      MatchScratch::Slot &slot = s.table[at];
      if (slot.head == 0 || slot.staff == h) {
        next[i] = slot.head;
        slot = {h, static_cast<uint32_t>(i + 1)};
        break;
      }
      at = (at + 1) & mask;
    }
  }
  for (const MatchScratch::Slot &slot : s.table) {
    const uint32_t head = slot.head;
    if (head == 0)
      continue;
    s.persons.clear();
    s.contracts.clear();
    for (uint32_t i = head; i != 0; i = next[i - 1]) {
      const Entry &e = *s.entries[i - 1];
      (i - 1 < persons ? s.persons : s.contracts)
          .push_back({e.line + s.bases[i - 1], zeros_of(e.staff), e.key});
    }
    if (s.persons.size() + s.contracts.size() == 1 && !cross)
      continue;
    // The common cases: one person and one contract, or two of other
    // CONTIDs, all written alike.
    if (s.persons.size() == 1 && !s.contracts.empty() && s.contracts.size() <= 2) {
      const unsigned z = s.persons[0].zeros;
      bool alike = true;
      for (const MatchScratch::Item &c : s.contracts)
        alike = alike && c.zeros == z;
      if (alike && (s.contracts.size() == 1 || s.contracts[0].key != s.contracts[1].key))
        continue;
    }
    match_group(s, part, cross, out);
  }
}

// An INSTID value's lines, packed: its digest and side << 31 | line.
struct [[gnu::packed]] InstLine {
  uint64_t inst;
  uint32_t pos;
};
static_assert(sizeof(InstLine) == 12);

// The value most lines of a tally hold, the first seen of equals.
const InstCount *plurality(const std::vector<InstCount> &tally) {
  const InstCount *best = nullptr;
  for (const InstCount &c : tally) {
    if (best == nullptr || c.count > best->count ||
        (c.count == best->count && c.first < best->first))
      best = &c;
  }
  return best;
}

constexpr uint32_t kSideBit = uint32_t{1} << 31;

} // namespace

// ---------------------------------------------------------------------------
// The store of findings and the texts read back

class FoundStore {
public:
  ReturnFile files[2];
  std::vector<Checkpoint> checkpoints[2];
  std::vector<Compact> compact;                  // the STAFFID kinds, in order
  std::vector<std::vector<uint32_t>> part_lines; // by partition
  std::vector<uint32_t> inst_lines;              // the institution findings' lines (pos)
  std::vector<uint32_t> inst_runs;               // where each finding's lines start
  bool different = false;
  uint32_t inst_first[2] = {0, 0}; // pos of the first line of each return's INSTID
  std::string fixes[2];            // each return's padding command

  size_t count() const { return compact.size() + inst_runs.size() + (different ? 1 : 0); }
  Kind kind(size_t k) const {
    return k < compact.size()                      ? static_cast<Kind>(compact[k].kind)
           : k < compact.size() + inst_runs.size() ? Kind::institution
                                                   : Kind::different_institutions;
  }
  Finding finding(size_t k) const;
  KeyTexts texts(int side, unsigned long line) const;

private:
  struct Cursor {
    std::FILE *file = nullptr;
    std::unique_ptr<vora::PieceReader> reader;
    unsigned long next_line = 0; // the line read_piece gives next
    std::unique_ptr<KeyReader> keys;
    unsigned long last_line = 0; // the line read last, and its keys
    KeyTexts last;
    ~Cursor() {
      if (file != nullptr)
        std::fclose(file);
    }
  };
  mutable Cursor cursors_[2];
};

KeyTexts FoundStore::texts(int side, unsigned long line) const {
  KeyTexts out;
  Cursor &c = cursors_[side];
  const std::vector<Checkpoint> &marks = checkpoints[side];
  if (line == 0 || marks.empty())
    return out;
  if (line == c.last_line)
    return c.last; // a finding's key line, then its row
  // The last checkpoint at or before the line.
  const auto after =
      std::upper_bound(marks.begin(), marks.end(), line,
                       [](unsigned long l, const Checkpoint &m) { return l < m.line; });
  if (after == marks.begin())
    return out;
  const Checkpoint &mark = *(after - 1);
  const unsigned long mark_line = mark.line;
  if (c.file == nullptr) {
    c.file = std::fopen(files[side].path.c_str(), "rb");
    if (c.file == nullptr)
      return out;
  }
  // Read on from where the last read ended, unless the line lies before it
  // or a checkpoint lies between.
  if (c.reader == nullptr || line < c.next_line || mark_line > c.next_line) {
    if (std::fseek(c.file, static_cast<long>(mark.offset), SEEK_SET) != 0)
      return out;
    c.reader = std::make_unique<vora::PieceReader>(c.file);
    c.next_line = mark_line;
  }
  char piece[vora::kPieceRoom];
  int got = 0;
  while (c.next_line <= line) {
    got = c.reader->read_piece(piece);
    if (got == 0)
      return out;
    ++c.next_line;
  }
  if (c.keys == nullptr)
    c.keys = std::make_unique<KeyReader>(vora_cli::kit_record(side == kPerson
                                                                  ? vora_cli::KitKind::person
                                                                  : vora_cli::KitKind::contract),
                                         files[side].format);
  const KeyReader &keys = *c.keys;
  if (c.keys->take(piece, got).fault != vora::LineFault::none)
    return out;
  out.staff.assign(keys.staff());
  out.contract.assign(keys.contract());
  out.instid.assign(keys.instid());
  c.last_line = line;
  c.last = out;
  return out;
}

Finding FoundStore::finding(size_t k) const {
  Finding f;
  if (k < compact.size()) {
    const Compact &c = compact[k];
    f.kind = static_cast<Kind>(c.kind);
    const std::vector<uint32_t> &lines = part_lines[c.part];
    f.lines[kPerson].assign(lines.begin() + c.at, lines.begin() + c.at + c.persons);
    f.lines[kContract].assign(lines.begin() + c.at + c.persons,
                              lines.begin() + c.at + c.persons + c.contracts);
    f.counted = c.key_side;
    const KeyTexts t = texts(c.key_side, c.first);
    f.staff = t.staff;
    if (f.kind == Kind::duplicate_contract)
      f.contract = t.contract;
    if (f.kind == Kind::leading_zeros)
      f.fix = fixes[c.key_side];
    return f;
  }
  k -= compact.size();
  if (k < inst_runs.size()) {
    f.kind = Kind::institution;
    f.counted = -1;
    const size_t end = k + 1 < inst_runs.size() ? inst_runs[k + 1] : inst_lines.size();
    for (size_t i = inst_runs[k]; i < end; ++i)
      f.lines[inst_lines[i] >> 31].push_back(inst_lines[i] & ~kSideBit);
    const uint32_t first = inst_lines[inst_runs[k]];
    f.instid = texts(static_cast<int>(first >> 31), first & ~kSideBit).instid;
    return f;
  }
  f.kind = Kind::different_institutions;
  f.counted = -1;
  for (int side = 0; side < 2; ++side)
    f.lines[side].push_back(inst_first[side] & ~kSideBit);
  f.instid = texts(kPerson, inst_first[kPerson] & ~kSideBit).instid;
  f.other_instid = texts(kContract, inst_first[kContract] & ~kSideBit).instid;
  return f;
}

size_t Result::finding_count() const {
  return store ? store->count() : 0;
}

Kind Result::finding_kind(size_t k) const {
  return store->kind(k);
}

Finding Result::finding(size_t k) const {
  return store->finding(k);
}

std::vector<Finding> Result::findings() const {
  std::vector<Finding> all;
  for (size_t k = 0; k < finding_count(); ++k)
    all.push_back(finding(k));
  return all;
}

bool Result::empty(int side) const {
  if (keyed[static_cast<size_t>(side)] != 0)
    return false;
  for (const StructureLine &l : structure)
    if (l.side == side)
      return false;
  return true;
}

KeyTexts Result::key_texts(int side, unsigned long line) const {
  return store ? store->texts(side, line) : KeyTexts();
}

std::string_view kind_word(Kind kind) {
  return kKindWords[static_cast<int>(kind)];
}

std::string_view kind_sentence(Kind kind) {
  return kKindSentences[static_cast<int>(kind)];
}

std::string_view kind_unit(Kind kind) {
  return kind == Kind::different_institutions ? "pair" : "lines";
}

std::optional<vora::InputFormat> format_of_word(std::string_view word) {
  if (word == "csv")
    return vora::InputFormat::comma;
  if (word == "tab")
    return vora::InputFormat::tab;
  if (word == "fixed")
    return vora::InputFormat::fixed;
  return std::nullopt;
}

std::string_view side_word(int side) {
  return side == kPerson ? "person" : "contract";
}

namespace {

bool is_directory(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string &path, time_t *mtime) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  *mtime = st.st_mtime;
  return true;
}

vora::InputFormat input_format_of(vora_doctor::Format f) {
  return f == vora_doctor::Format::tab     ? vora::InputFormat::tab
         : f == vora_doctor::Format::fixed ? vora::InputFormat::fixed
                                           : vora::InputFormat::comma;
}

// What the doctor finds at the head of a data file: the record its lines
// hold and the format they are written in.  False, with problem set, when
// it cannot read the file as a return.
bool doctor_reads(const std::string &path, const vora_cli::KitRecord &record, ReturnFile &out,
                  bool take_format, std::string &problem) {
  vora_doctor::LineReader reader;
  if (!reader.open(path, problem))
    return false;
  vora_doctor::InspectOptions options;
  options.record = std::string(record.kind);
  const vora_doctor::Dialect dialect = vora_doctor::read_dialect(reader, options, path);
  if (reader.failed()) {
    problem = reader.problem();
    return false;
  }
  const std::string inspect = "vora inspect " + vora_cli::shell_word(path);
  if (dialect.binary) {
    problem = path + ": the doctor finds binary data, not the lines of a return (" + inspect + ")";
    return false;
  }
  // A file written in a way no program reads: the doctor's kind, its
  // sentence and its repair.
  auto refuse = [&](vora_doctor::Kind kind, const std::string &detail) {
    const vora_doctor::FindingKind &k = vora_doctor::finding_kind(kind);
    problem = path + ": " + k.word + ": " + k.summary + detail + "; ";
    if (k.repair == vora_doctor::Repair::none)
      problem += k.advice;
    else
      problem += "repair it first: vora fix " + vora_cli::shell_word(path) + " -o " +
                 vora_cli::shell_word(vora_doctor::fixed_name(path)) +
                 (*k.option != '\0' ? std::string(" ") + k.option : std::string());
    return false;
  };
  if (dialect.encoding != vora_doctor::Encoding::bytes)
    return refuse(vora_doctor::Kind::encoding,
                  std::string(" (here ") + vora_doctor::encoding_name(dialect.encoding) + ")");
  if (dialect.delimiter != ',' && dialect.delimiter != '\t' && dialect.delimiter != '\0')
    return refuse(vora_doctor::Kind::delimiter,
                  " (here '" + std::string(1, dialect.delimiter) + "')");
  if (dialect.record != nullptr)
    out.holds = std::string(dialect.record->kind);
  if (take_format && dialect.head_lines > 0)
    out.format = input_format_of(dialect.format);
  return true;
}

// The data file a stopped run of the record in directory names: its error
// report gives it (such a run records no command line).
std::string stopped_run_data_file(const std::string &directory, const vora_cli::KitRecord &record) {
  const std::string err = vora_report::in_directory(directory, std::string(record.code) + ".err");
  std::string why;
  if (!vora_cli::is_regular_input(err, why))
    return {};
  std::FILE *file = std::fopen(err.c_str(), "rb");
  if (file == nullptr)
    return {};
  vora_report::ReportReader reader;
  vora_report::ReportFormat format;
  format.record = &record.rule_set();
  format.source = vora_report::LayoutSource::from_heading;
  reader.read(
      file, format, [](const vora_report::ErrorLine &) {}, [](unsigned long, std::string_view) {});
  std::fclose(file);
  return reader.data_file_name();
}

// find_return, with what the caller knows of a working directory's return
// (known, or nullptr to read its head).
bool find_return_knowing(const std::string &argument, const vora_cli::KitRecord &record,
                         std::optional<vora::InputFormat> format, const ReturnKnown *known,
                         ReturnFile &out, std::string &problem) {
  out = ReturnFile();
  if (!is_directory(argument)) {
    out.path = argument;
    out.format = format.value_or(vora::InputFormat::comma);
    return vora_cli::is_regular_input(argument, problem) &&
           doctor_reads(argument, record, out, !format.has_value(), problem);
  }
  // The record's information file; with -g6 the third character of its
  // name is "1".  The newer when both are there.
  std::string inf_name;
  time_t newest = 0;
  std::string names[2] = {std::string(record.code) + ".INF", std::string(record.code) + ".INF"};
  names[1][2] = '1';
  for (const std::string &name : names) {
    time_t mtime = 0;
    if (is_file(vora_report::in_directory(argument, name), &mtime) &&
        (inf_name.empty() || mtime > newest)) {
      inf_name = name;
      newest = mtime;
    }
  }
  if (inf_name.empty()) {
    problem = argument + ": no information file " + std::string(record.code) + ".INF: run " +
              std::string(record.code) + " there first";
    return false;
  }
  const std::string inf_path = vora_report::in_directory(argument, inf_name);
  vora::SettingsFile inf;
  if (!inf.read(inf_path.c_str())) {
    problem = inf_path + ": cannot be read";
    return false;
  }
  if (format) {
    problem = argument + ": a working directory's return is read in the format of its run; "
                         "the format options are for data files";
    return false;
  }
  const std::vector<std::string> words = vora_report::recorded_words(inf);
  const vora_report::RecordedRun run =
      vora_report::interpret_command_line(words, record.rule_set().profile->field_count);
  std::string data_file = run.data_file;
  // A run that stopped at a data structure error records no command line:
  // its report names the data file, and the doctor finds its format.
  const bool stopped = words.empty();
  if (stopped)
    data_file = stopped_run_data_file(argument, record);
  if (data_file.empty()) {
    problem = inf_path + ": names no data file";
    return false;
  }
  out.directory = argument;
  out.path = data_file.front() == '/' ? data_file : vora_report::in_directory(argument, data_file);
  // A working directory's information file may name any file: only one
  // that lies inside the directory is read as its return.
  if (!vora_cli::lies_inside(argument, out.path)) {
    problem = inf_path + ": names the data file " + data_file + ", which lies outside " + argument +
              ": it is not read (a run's data file is read only inside its working " +
              "directory; give the data file itself to check it)";
    return false;
  }
  out.format = run.input_format;
  time_t mtime = 0;
  if (const std::string page = vora_report::in_directory(argument, "report.html");
      is_file(page, &mtime))
    out.page = page;
  if (!vora_cli::is_regular_input(out.path, problem))
    return false;
  if (known == nullptr)
    return doctor_reads(out.path, record, out, stopped, problem);
  out.holds = known->holds;
  if (stopped)
    out.format = known->format;
  return true;
}

} // namespace

bool find_return(const std::string &argument, const vora_cli::KitRecord &record,
                 std::optional<vora::InputFormat> format, ReturnFile &out, std::string &problem) {
  return find_return_knowing(argument, record, format, nullptr, out, problem);
}

bool check_pairing(const ReturnFile &person, const ReturnFile &contract, std::string &problem) {
  auto holding = [](const ReturnFile &f) {
    return f.holds.empty() ? std::string("no record the doctor knows")
                           : f.holds + " records (" +
                                 std::string(vora_cli::find_kit_record(f.holds)->code) + ")";
  };
  if (vora_cli::same_file(person.path, contract.path)) {
    problem = "the person and the contract return are one file, " + person.path + ", which holds " +
              holding(person) + ": give the institution's two returns";
    return false;
  }
  const bool person_wrong = !person.holds.empty() && person.holds != "person";
  const bool contract_wrong = !contract.holds.empty() && contract.holds != "contract";
  if (!person_wrong && !contract_wrong)
    return true;
  problem = "the person return " + person.path + " holds " + holding(person) +
            " and the contract return " + contract.path + " holds " + holding(contract);
  if (person.holds == "contract" && contract.holds == "person")
    problem += ": they are given the wrong way round (PERSON first, then CONTRACT)";
  else
    problem += ": give the institution's person return and then its contract return";
  return false;
}

bool for_each_key_line(const ReturnFile &file, const vora_cli::KitRecord &record,
                       const KeyLineFn &fn, std::vector<StructureLine> *structure,
                       std::string &problem) {
  if (!vora_cli::is_regular_input(file.path, problem))
    return false;
  std::FILE *in = std::fopen(file.path.c_str(), "rb");
  if (in == nullptr) {
    problem = file.path + ": " + std::strerror(errno);
    return false;
  }
  struct Closer {
    std::FILE *file;
    ~Closer() { std::fclose(file); }
  } closer{in};
  const int side = record.kind == "person" ? kPerson : kContract;
  KeyReader keys(record, file.format);
  auto reader = std::make_unique<vora::PieceReader>(in);
  char piece[vora::kPieceRoom];
  unsigned long line_no = 0;
  for (int got = reader->read_piece(piece); got > 0; got = reader->read_piece(piece)) {
    ++line_no;
    const vora::LineStructure s = keys.take(piece, got);
    if (s.fault != vora::LineFault::none) {
      if (structure != nullptr)
        structure->push_back({side, line_no, describe(s, file.format)});
    } else {
      fn(line_no, keys.staff(), keys.contract(), keys.instid());
    }
  }
  if (std::ferror(in) != 0) {
    problem = file.path + ": cannot be read";
    return false;
  }
  return true;
}

bool crosscheck(const ReturnFile &person, const ReturnFile &contract, Result &out,
                std::string &problem, int workers, bool progress) {
  out = Result();
  const ReturnFile *files[2] = {&person, &contract};
  uint64_t bytes[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    struct stat st;
    if (::stat(files[side]->path.c_str(), &st) == 0)
      bytes[side] = static_cast<uint64_t>(st.st_size);
  }
  const int total = workers > 0 ? workers : workers_for(bytes[0] + bytes[1]);
  // The workers shared by the returns' sizes; a return under 1 MB is read
  // by one thread.
  int side_workers[2];
  for (int side = 0; side < 2; ++side) {
    const uint64_t all = std::max<uint64_t>(bytes[0] + bytes[1], 1);
    side_workers[side] =
        total <= 1 || (workers == 0 && bytes[side] < kInLineBytes)
            ? 1
            : std::max(1, static_cast<int>((static_cast<uint64_t>(total) * bytes[side] + all / 2) /
                                           all));
  }

  // The returns side by side (each is split in its own input format, and
  // the engine's line state is each thread's own).
  SideData sides[2];
  {
    std::optional<vora_cli::Progress> bar;
    ReadProgress read;
    if (progress) {
      bar.emplace("vora crosscheck", bytes[0] + bytes[1]);
      read.bar = &*bar;
    }
    std::thread person_side(
        [&] { read_side(kPerson, person, side_workers[kPerson], sides[kPerson], read); });
    read_side(kContract, contract, side_workers[kContract], sides[kContract], read);
    person_side.join();
  }
  for (int side = kPerson; side <= kContract; ++side) {
    if (!sides[side].ok) {
      problem = sides[side].problem;
      return false;
    }
    out.lines[side] = sides[side].lines;
    out.keyed[side] = sides[side].keyed;
    out.structure.insert(out.structure.end(), sides[side].structure.begin(),
                         sides[side].structure.end());
  }
  auto store = std::make_shared<FoundStore>();
  for (int side = 0; side < 2; ++side) {
    store->files[side] = *files[side];
    store->checkpoints[side] = std::move(sides[side].checkpoints);
  }

  // The INSTID of each return: the value most of its lines hold (the
  // first seen of equals), and that of both.  Few values are tallied while
  // reading; many are counted from every line's digest, in order.
  std::vector<InstLine> all_insts;
  const bool varied = sides[kPerson].varied || sides[kContract].varied;
  struct Choice {
    uint64_t inst = 0;
    uint32_t first = 0;
    bool any = false;
  };
  Choice chosen[2], both;
  if (!varied) {
    std::vector<InstCount> combined;
    for (int side = 0; side < 2; ++side) {
      if (const InstCount *c = plurality(sides[side].insts))
        chosen[side] = {c->inst, c->first, true};
      for (const InstCount &c : sides[side].insts)
        tally_add(combined, c.inst, c.count, c.first, SIZE_MAX);
    }
    if (const InstCount *c = plurality(combined))
      both = {c->inst, c->first, true};
  } else {
    all_insts.reserve(out.keyed[0] + out.keyed[1]);
    for (int side = 0; side < 2; ++side)
      for (const BlockOut &b : sides[side].blocks)
        for (const Entry &e : b.entries)
          all_insts.push_back({e.inst, (side == kContract ? kSideBit : 0) |
                                           (e.line + static_cast<uint32_t>(b.base))});
    std::sort(all_insts.begin(), all_insts.end(), [](const InstLine &a, const InstLine &b) {
      return a.inst != b.inst ? a.inst < b.inst : a.pos < b.pos;
    });
    uint64_t best_count[3] = {0, 0, 0};
    for (size_t k = 0; k < all_insts.size();) {
      size_t end = k;
      uint64_t n[2] = {0, 0};
      uint32_t first[2] = {UINT32_MAX, UINT32_MAX};
      for (; end < all_insts.size() && all_insts[end].inst == all_insts[k].inst; ++end) {
        const int side = static_cast<int>(all_insts[end].pos >> 31);
        ++n[side];
        first[side] = std::min(first[side], all_insts[end].pos);
      }
      auto consider = [](Choice &c, uint64_t &best, uint64_t count, uint64_t inst, uint32_t at) {
        if (count == 0)
          return;
        if (!c.any || count > best || (count == best && at < c.first)) {
          c = {inst, at, true};
          best = count;
        }
      };
      consider(chosen[0], best_count[0], n[0], all_insts[k].inst, first[0]);
      consider(chosen[1], best_count[1], n[1], all_insts[k].inst, first[1]);
      consider(both, best_count[2], n[0] + n[1], all_insts[k].inst, std::min(first[0], first[1]));
      k = end;
    }
  }
  const bool different = chosen[0].any && chosen[1].any && chosen[0].inst != chosen[1].inst;

  // The STAFFIDs, partition by partition on the workers.
  std::vector<PartOut> parts(kParts);
  {
    std::vector<MatchScratch> scratch(static_cast<size_t>(std::max(total, 1)));
    std::vector<std::thread> pool;
    std::atomic<int> next_part{0};
    auto work = [&](size_t t) {
      for (int p = next_part++; p < kParts; p = next_part++)
        match_part(sides, p, !different, scratch[t], parts[static_cast<size_t>(p)]);
    };
    for (int t = 1; t < total; ++t)
      pool.emplace_back(work, static_cast<size_t>(t));
    work(0);
    for (std::thread &t : pool)
      t.join();
  }
  size_t found = 0;
  for (const PartOut &p : parts)
    found += p.findings.size();
  store->compact.reserve(found);
  for (PartOut &p : parts) {
    store->compact.insert(store->compact.end(), p.findings.begin(), p.findings.end());
    for (int k = 0; k < kKinds; ++k)
      out.counts[static_cast<size_t>(k)] += p.counts[static_cast<size_t>(k)];
    p.lines.shrink_to_fit();
    store->part_lines.push_back(std::move(p.lines));
    p.findings = {};
  }
  std::sort(store->compact.begin(), store->compact.end(), [](const Compact &a, const Compact &b) {
    if (a.kind != b.kind)
      return a.kind < b.kind;
    if (a.key_side != b.key_side)
      return a.key_side < b.key_side;
    return a.first < b.first;
  });

  // The lines of other INSTIDs: against each return's own when the
  // returns are of two institutions, else against the one of both.
  auto is_other = [&](uint64_t inst, int side) {
    return different ? inst != chosen[side].inst : inst != both.inst;
  };
  std::vector<InstLine> others;
  if (varied) {
    // In place: the lines of every value are held once.
    std::erase_if(all_insts, [&](const InstLine &l) {
      return !is_other(l.inst, static_cast<int>(l.pos >> 31));
    });
    others.swap(all_insts);
  } else {
    for (int side = 0; side < 2; ++side) {
      bool any_other = false;
      for (const InstCount &c : sides[side].insts)
        any_other = any_other || is_other(c.inst, side);
      if (!any_other)
        continue;
      for (const BlockOut &b : sides[side].blocks) {
        for (const Entry &e : b.entries)
          if (is_other(e.inst, side))
            others.push_back({e.inst, (side == kContract ? kSideBit : 0) |
                                          (e.line + static_cast<uint32_t>(b.base))});
      }
    }
  }
  for (SideData &s : sides)
    s.blocks.clear();
  // Grouped by value, each group in line order (the person lines first),
  // the groups by their first line.
  std::sort(others.begin(), others.end(), [](const InstLine &a, const InstLine &b) {
    return a.inst != b.inst ? a.inst < b.inst : a.pos < b.pos;
  });
  {
    // Each line's group as its first line, then ordered by it.
    std::vector<uint64_t> order(others.size());
    for (size_t k = 0; k < others.size();) {
      size_t end = k;
      while (end < others.size() && others[end].inst == others[k].inst)
        ++end;
      for (size_t e = k; e < end; ++e)
        order[e] = uint64_t{others[k].pos} << 32 | others[e].pos;
      k = end;
    }
    others = {};
    std::sort(order.begin(), order.end());
    store->inst_lines.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      if (k == 0 || order[k] >> 32 != order[k - 1] >> 32)
        store->inst_runs.push_back(static_cast<uint32_t>(k));
      store->inst_lines.push_back(static_cast<uint32_t>(order[k]));
    }
  }
  out.counts[static_cast<size_t>(Kind::institution)] = store->inst_lines.size();
  if (different) {
    store->different = true;
    store->inst_first[kPerson] = chosen[kPerson].first;
    store->inst_first[kContract] = chosen[kContract].first;
    out.counts[static_cast<size_t>(Kind::different_institutions)] = 1;
  }
  out.store = store;
  if (both.any || chosen[0].any || chosen[1].any) {
    const uint32_t first = different ? chosen[kPerson].first : both.first;
    out.institution = out.key_texts(static_cast<int>(first >> 31), first & ~kSideBit).instid;
  }
  // The doctor's command that pads the keys of a return that lost zeros.
  for (const Compact &c : store->compact) {
    if (c.kind != static_cast<uint8_t>(Kind::leading_zeros) || !store->fixes[c.key_side].empty())
      continue;
    vora_doctor::Inspection found;
    vora_doctor::InspectOptions options;
    options.record = side_word(c.key_side);
    std::string why;
    const std::string &path = files[c.key_side]->path;
    if (vora_doctor::inspect_file(path, options, found, why)) {
      for (const vora_doctor::Finding &f : found.findings)
        if (f.kind == "leading-zeros" && !f.fix.empty())
          store->fixes[c.key_side] = f.fix;
    }
    if (store->fixes[c.key_side].empty())
      store->fixes[c.key_side] =
          "vora fix " + vora_cli::shell_word(path) + " -o " +
          vora_cli::shell_word(vora_doctor::fixed_name(path)) + " " +
          std::string(vora_doctor::finding_kind(vora_doctor::Kind::leading_zeros).option);
  }
  return true;
}

bool crosscheck_counts_for_directory_pair(const std::string &person_dir,
                                          const std::string &contract_dir, PairCounts &out,
                                          std::string &problem, const ReturnKnown *person_known,
                                          const ReturnKnown *contract_known) {
  out = PairCounts();
  ReturnFile person, contract;
  if (!find_return_knowing(person_dir, vora_cli::kit_record(vora_cli::KitKind::person),
                           std::nullopt, person_known, person, problem) ||
      !find_return_knowing(contract_dir, vora_cli::kit_record(vora_cli::KitKind::contract),
                           std::nullopt, contract_known, contract, problem) ||
      !check_pairing(person, contract, problem))
    return false;
  Result result;
  if (!crosscheck(person, contract, result, problem))
    return false;
  out.counts = result.counts;
  out.structure = result.structure.size();
  return true;
}

std::optional<std::string> sibling_directory(const std::string &directory, std::string_view kind) {
  const vora_cli::KitRecord *other = nullptr;
  for (const vora_cli::KitRecord &r : vora_cli::kKitRecords) {
    if (r.kind != kind)
      other = &r;
  }
  if (other == nullptr || vora_cli::find_kit_record(kind) == nullptr)
    return std::nullopt;
  // The directory's own name, also when it is given as "." or "../x/.".
  namespace fs = std::filesystem;
  const fs::path given = fs::path(directory).lexically_normal();
  std::error_code ec;
  fs::path named = fs::absolute(given, ec).lexically_normal();
  if (ec)
    return std::nullopt;
  if (!named.has_filename())
    named = named.parent_path();
  if (named.filename() != kind)
    return std::nullopt;
  const std::string sibling = (given / ".." / std::string(other->kind)).lexically_normal().string();
  if (!is_directory(sibling))
    return std::nullopt;
  ReturnFile found;
  std::string problem;
  if (!find_return(sibling, *other, std::nullopt, found, problem))
    return std::nullopt;
  return sibling;
}

} // namespace vora_cross

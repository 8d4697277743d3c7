// data_file.cpp - the data file read with the engine's piece reader and
// split with the engine's line scanners.
//
// A line scanner owns its buffer and token table and only reads the
// record's tables, so several threads can split lines at once, each with
// scanners of its own.
#include "data_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/platform.h"
#include "vora/reader.h"
#include "vora/settings.h"
#include "vora/split.h"

namespace vora_report {

namespace {

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The exclusive-or of the characters of text that are not white space
// (space, tab, line feed, vertical tab, form feed, carriage return),
// sixteen at a time: each block's white-space bytes are masked out before
// it is folded in.
using Block = unsigned char __attribute__((vector_size(16)));
using BlockMask = signed char __attribute__((vector_size(16)));

Block non_blank(Block w) {
  const BlockMask blank = (w == ' ') | ((w - 9) <= 4);
  return w & ~reinterpret_cast<const Block &>(blank);
}

unsigned char fold_checksum(const char *text, size_t n) {
  Block folded[4] = {};
  size_t k = 0;
  for (; k + 64 <= n; k += 64) {
    Block w[4];
    std::memcpy(w, text + k, sizeof w);
    for (int j = 0; j < 4; ++j)
      folded[j] ^= non_blank(w[j]);
  }
  for (; k + 16 <= n; k += 16) {
    Block w;
    std::memcpy(&w, text + k, sizeof w);
    folded[0] ^= non_blank(w);
  }
  const Block all = folded[0] ^ folded[1] ^ folded[2] ^ folded[3];
  unsigned char sum = 0;
  for (int j = 0; j < 16; ++j)
    sum ^= all[j];
  for (; k < n; ++k) {
    const unsigned char ch = static_cast<unsigned char>(text[k]);
    if (!is_blank(ch))
      sum ^= ch;
  }
  return sum;
}

// Field 2 of the line text (without its terminator), as the program takes
// the institution: its raw text.
std::string institution_of(const vora::RecordSet &record, vora::InputFormat input_format,
                           std::string_view text) {
  auto scanner = std::make_unique<vora::LineScanner>(record, vora::Dialect{input_format});
  if (scanner->split(text) == 0 || scanner->field_count() < 2)
    return {};
  return std::string(scanner->raw(1));
}

// The file's bytes from..to, in windows, handed to fn(data, size, at).
// False when the file cannot be read to to.
template <typename Fn> bool read_range(int fd, uint64_t from, uint64_t to, Fn fn) {
  constexpr size_t kWindow = size_t{1} << 20;
  std::vector<char> window(std::min<uint64_t>(kWindow, to - from));
  while (from < to) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(window.size(), to - from));
    const long long got = vora::platform::read_at(fd, window.data(), want, from);
    if (got <= 0)
      return false;
    fn(window.data(), static_cast<size_t>(got), from);
    from += static_cast<uint64_t>(got);
  }
  return true;
}

// What one thread finds in its share of the file.
struct Share {
  uint64_t from = 0, to = 0;
  std::vector<uint64_t> starts; // offsets just after each line feed (when kept)
  unsigned long feeds = 0;      // line feeds
  uint64_t first_feed = 0;      // offset of the first (when feeds > 0)
  uint64_t last_feed = 0;       // and of the last
  uint64_t longest = 0;         // most bytes from one line feed to the next, both in the share
  unsigned char checksum = 0;   // of all its bytes
  bool failed = false;
};

void scan_share(int fd, Share &share, bool keep_starts) {
  share.failed =
      !read_range(fd, share.from, share.to, [&](const char *data, size_t n, uint64_t at) {
        share.checksum ^= fold_checksum(data, n);
        const char *p = data;
        const char *end = data + n;
        while (const char *lf =
                   static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) {
          const uint64_t offset = at + static_cast<uint64_t>(lf - data);
          if (share.feeds == 0)
            share.first_feed = offset;
          else
            share.longest = std::max(share.longest, offset - share.last_feed);
          share.last_feed = offset;
          ++share.feeds;
          if (keep_starts)
            share.starts.push_back(offset + 1);
          p = lf + 1;
        }
      });
}

// The sequential scan: every piece through the engine's piece reader.
DataScan scan_in_pieces(std::FILE *file, const vora::RecordSet &record,
                        vora::InputFormat input_format, unsigned long checksum_limit,
                        std::vector<uint64_t> *offsets) {
  DataScan scan;
  scan.opened = true;
  if (offsets != nullptr)
    offsets->clear();
  auto reader = std::make_unique<vora::PieceReader>(file);
  auto buffer = std::make_unique<char[]>(vora::kPieceRoom + 1);
  char *line = buffer.get();
  unsigned char checksum = 0;
  uint64_t at = 0; // offset of the piece
  // Only the first line is split, and the pieces after it are read for
  // their characters alone.
  for (int got = reader->read_piece(line); got > 0; got = reader->read_piece(line)) {
    const unsigned long line_no = ++scan.lines;
    const vora::PieceText text = vora::cut_line_end(line, got);
    if (checksum_limit == 0 || line_no <= checksum_limit) {
      checksum ^= fold_checksum(line, static_cast<size_t>(text.scan_length));
      scan.checksum_lines = line_no;
    }
    if (offsets != nullptr)
      offsets->push_back(at);
    at += static_cast<uint64_t>(got);
    if (line_no == 1)
      scan.institution = institution_of(record, input_format,
                                        std::string_view(line, static_cast<size_t>(text.length)));
  }
  if (offsets != nullptr)
    offsets->push_back(at);
  scan.read_error = std::ferror(file) != 0;
  scan.checksum = checksum;
  return scan;
}

} // namespace

void split_shown(vora::LineScanner &scanner, std::string_view line,
                 std::vector<std::string_view> &fields) {
  fields.clear();
  if (scanner.split(line) == 0)
    return; // a zero-length line has no fields
  for (int i = 0; i < scanner.field_count(); ++i)
    fields.push_back(scanner.shown(i));
}

std::vector<std::string> split_record(const vora::RecordSet &record, vora::InputFormat input_format,
                                      std::string_view line) {
  auto scanner = std::make_unique<vora::LineScanner>(record, vora::Dialect{input_format});
  std::vector<std::string_view> views;
  split_shown(*scanner, line, views);
  return {views.begin(), views.end()};
}

bool read_lines(const std::string &path, const std::vector<uint64_t> &offsets,
                std::span<const unsigned long> lines,
                const std::function<void(unsigned long line, std::string_view text)> &fn) {
  const int fd = vora::platform::open_read(path.c_str());
  if (fd < 0)
    return false;
  // A window of the file, moved forward as the lines ask.
  constexpr size_t kWindow = size_t{1} << 20;
  std::vector<char> window(kWindow);
  uint64_t window_from = 0, window_to = 0;
  char piece[vora::kPieceRoom + 1];
  bool ok = true;
  for (const unsigned long line : lines) {
    if (line == 0 || line >= offsets.size())
      continue;
    const uint64_t from = offsets[line - 1];
    const uint64_t size = offsets[line] - from;
    if (size > vora::kPieceRoom) {
      ok = false;
      break;
    }
    if (from < window_from || from + size > window_to) {
      const long long got = vora::platform::read_at(fd, window.data(), kWindow, from);
      if (got < static_cast<long long>(size)) {
        ok = false;
        break;
      }
      window_from = from;
      window_to = from + static_cast<uint64_t>(got);
    }
    std::memcpy(piece, window.data() + (from - window_from), size);
    const vora::PieceText text = vora::cut_line_end(piece, static_cast<int>(size));
    fn(line, std::string_view(piece, static_cast<size_t>(text.length)));
  }
  ::close(fd);
  return ok;
}

DataScan scan_data_file(const std::string &path, const vora::RecordSet &record,
                        vora::InputFormat input_format, unsigned long checksum_limit,
                        std::vector<uint64_t> *offsets, const ScanShares &shares) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return {};
  struct Closer {
    std::FILE *file;
    ~Closer() { std::fclose(file); }
  } closer{file};
  const int fd = ::fileno(file);
  const vora::platform::FileInfo info = vora::platform::file_info(fd);
  if (shares.threads == 0 || info.kind != vora::platform::FileKind::regular || info.size == 0)
    return scan_in_pieces(file, record, input_format, checksum_limit, offsets);

  // The file in shares read side by side: each finds its line feeds and the
  // exclusive-or of its characters that are not white space.  A line feed
  // ends a piece unless the line is longer than a piece holds; only then
  // does the piece reader read the file again, alone.
  const uint64_t size = info.size;
  const uint64_t share_bytes = std::max<uint64_t>(shares.least_bytes, 1);
  const unsigned threads =
      static_cast<unsigned>(std::clamp<uint64_t>(size / share_bytes, 1, shares.threads));
  std::vector<Share> parts(threads);
  for (unsigned k = 0; k < threads; ++k) {
    parts[k].from = size * k / threads;
    parts[k].to = size * (k + 1) / threads;
  }
  const bool keep = offsets != nullptr;
  {
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < threads; ++k)
      helpers.emplace_back([&, k] { scan_share(fd, parts[k], keep); });
    scan_share(fd, parts[0], keep);
    for (std::thread &t : helpers)
      t.join();
  }
  // The pieces are the lines when no line is longer than a piece: from the
  // start (or a line feed) to the next line feed, and the text after the
  // last line feed.
  unsigned long feeds = 0;
  unsigned char checksum = 0;
  uint64_t longest = 0;
  bool have_feed = false;
  uint64_t last_feed = 0;
  for (const Share &share : parts) {
    if (share.failed) {
      DataScan scan;
      scan.opened = true;
      scan.read_error = true;
      return scan;
    }
    checksum ^= share.checksum;
    if (share.feeds == 0)
      continue;
    longest = std::max(longest, share.longest);
    longest = std::max(longest, have_feed ? share.first_feed - last_feed : share.first_feed + 1);
    have_feed = true;
    last_feed = share.last_feed;
    feeds += share.feeds;
  }
  const uint64_t tail = have_feed ? size - last_feed - 1 : size;
  if (longest > static_cast<uint64_t>(vora::kMaxPiece) ||
      tail > static_cast<uint64_t>(vora::kMaxPiece)) {
    std::rewind(file); // the reads at offsets may have moved it
    return scan_in_pieces(file, record, input_format, checksum_limit, offsets);
  }

  DataScan scan;
  scan.opened = true;
  scan.lines = feeds + (tail > 0 ? 1 : 0);
  if (keep) {
    offsets->clear();
    offsets->reserve(scan.lines + 1);
    offsets->push_back(0);
    for (const Share &share : parts)
      offsets->insert(offsets->end(), share.starts.begin(), share.starts.end());
    if (tail > 0)
      offsets->push_back(size);
  }
  auto line_end = [&](unsigned long line) -> uint64_t {
    // The offset after line (1-based) when the offsets are not kept: found
    // again by counting line feeds.
    if (keep)
      return (*offsets)[line];
    uint64_t end = 0;
    unsigned long seen = 0;
    read_range(fd, 0, size, [&](const char *data, size_t n, uint64_t at) {
      for (const char *p = data; seen < line;) {
        const char *lf =
            static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(data + n - p)));
        if (lf == nullptr)
          break;
        if (++seen == line)
          end = at + static_cast<uint64_t>(lf - data) + 1;
        p = lf + 1;
      }
    });
    return end;
  };
  scan.checksum_lines = scan.lines;
  if (checksum_limit != 0 && checksum_limit < scan.lines) {
    // A run stopped at its error limit took the checksum of its lines only.
    unsigned char part = 0;
    if (!read_range(fd, 0, line_end(checksum_limit),
                    [&](const char *data, size_t n, uint64_t) { part ^= fold_checksum(data, n); }))
      scan.read_error = true;
    checksum = part;
    scan.checksum_lines = checksum_limit;
  }
  scan.checksum = checksum;

  // The institution is the first line's, split as the program splits it.
  auto buffer = std::make_unique<char[]>(vora::kPieceRoom + 1);
  char *line = buffer.get();
  const long long got = vora::platform::read_at(fd, line, static_cast<size_t>(vora::kPieceRoom), 0);
  if (got > 0) {
    const char *lf = static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(got)));
    const size_t piece =
        lf != nullptr ? static_cast<size_t>(lf - line) + 1 : static_cast<size_t>(got);
    const vora::PieceText text = vora::cut_line_end(line, static_cast<int>(piece));
    scan.institution = institution_of(record, input_format,
                                      std::string_view(line, static_cast<size_t>(text.length)));
  }
  return scan;
}

} // namespace vora_report

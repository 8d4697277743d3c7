// data_file.cpp - the data file read with the engine's piece reader and
// split with the engine's splitters.
//
// The engine's splitters work on its line buffer and the bound record, and
// the delimited ones move the layout table's positions; the fixed-length
// format reads the positions that the table was built with.  Each use here
// binds the record, sets the input format and puts the built positions back
// first, so that runs of several formats can be read in one process.
#include "data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/reader.h"
#include "vora/settings.h"

namespace vora_report {

namespace {

// The positions each record's layout table was built with.
std::vector<int> &built_positions(const vora::RecordSet &record) {
  static std::map<const vora::FLD *, std::vector<int>> saved;
  auto [at, added] = saved.try_emplace(record.layout);
  if (added) {
    for (int i = 0; i < record.profile->field_count; ++i)
      at->second.push_back(record.layout[i].position);
  }
  return at->second;
}

void prepare(const vora::RecordSet &record, vora::InputFormat input_format) {
  const std::vector<int> &positions = built_positions(record);
  for (size_t i = 0; i < positions.size(); ++i)
    record.layout[i].position = positions[i];
  vora::bind_record(record);
  vora::run_settings().input_format = input_format;
}

// Splits the line in the line buffer (length characters before its
// terminator) and reads its fields.
// Splits the line in the line buffer (length characters before its
// terminator) and hands its fields to fn in layout order; a zero-length
// line has none.
template <typename Fn>
void split_buffer(const vora::RecordSet &record, vora::InputFormat input_format, int length,
                  Fn fn) {
  if (length == 0)
    return;
  vora::run_counters().line_length = length;
  (void)vora::split_line();
  const int n = record.profile->field_count;
  for (int i = 0; i < n; ++i)
    fn(input_format == vora::InputFormat::fixed ? vora::field_raw_view(i) : vora::field_view(i));
}

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The exclusive-or of the characters of text that are not white space
// (space, tab, line feed, vertical tab, form feed, carriage return), eight
// at a time: each word's white-space bytes are masked out before it is
// folded in.
unsigned char fold_checksum(const char *text, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  uint64_t folded = 0;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t w;
    std::memcpy(&w, text + k, sizeof w);
    const uint64_t low = w & kLows;
    const uint64_t spaces = ~(((low ^ (kOnes * ' ')) + kLows) | (low ^ (kOnes * ' ')) | kLows);
    const uint64_t from9 = (low + kOnes * (0x80 - 9)) & kHighs;   // byte & 0x7f >= 9
    const uint64_t from14 = (low + kOnes * (0x80 - 14)) & kHighs; // byte & 0x7f >= 14
    const uint64_t blanks = ((from9 & ~from14) | spaces) & ~(w & kHighs);
    folded ^= w & ~((blanks >> 7) * 0xff);
  }
  folded ^= folded >> 32;
  folded ^= folded >> 16;
  folded ^= folded >> 8;
  unsigned char sum = static_cast<unsigned char>(folded);
  for (; k < n; ++k) {
    const unsigned char ch = static_cast<unsigned char>(text[k]);
    if (!is_blank(ch))
      sum ^= ch;
  }
  return sum;
}

} // namespace

RecordSplitter::RecordSplitter(const vora::RecordSet &record, vora::InputFormat input_format)
    : record_(record), input_format_(input_format) {
  prepare(record, input_format);
  // The line buffer is all NUL but for what a split has just written; each
  // line clears what it wrote.
  std::memset(vora::line_buffer(), 0, vora::kLineBufferSize);
}

RecordSplitter::~RecordSplitter() {
  std::memset(vora::line_buffer(), 0, used_);
}

const std::vector<std::string_view> &RecordSplitter::split(std::string_view line) {
  char *buffer = vora::line_buffer();
  std::memset(buffer, 0, used_);
  const size_t n = line.size() < vora::kMaxPiece ? line.size() : vora::kMaxPiece;
  std::memcpy(buffer, line.data(), n);
  used_ = n + 1;
  fields_.clear();
  split_buffer(record_, input_format_, static_cast<int>(n),
               [&](std::string_view v) { fields_.push_back(v); });
  return fields_;
}

std::vector<std::string> split_record(const vora::RecordSet &record, vora::InputFormat input_format,
                                      std::string_view line) {
  RecordSplitter splitter(record, input_format);
  const std::vector<std::string_view> &views = splitter.split(line);
  return {views.begin(), views.end()};
}

bool read_lines(const std::string &path, const std::vector<uint64_t> &offsets,
                const std::vector<unsigned long> &lines,
                const std::function<void(unsigned long line, std::string_view text)> &fn) {
  const int fd = ::open(path.c_str(), O_RDONLY);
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
      const ssize_t got = ::pread(fd, window.data(), kWindow, static_cast<off_t>(from));
      if (got < static_cast<ssize_t>(size)) {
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
                        std::vector<uint64_t> *offsets) {
  DataScan scan;
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return scan;
  scan.opened = true;
  prepare(record, input_format);
  auto reader = std::make_unique<vora::PieceReader>(file);
  char *line = vora::line_buffer();
  std::memset(line, 0, vora::kLineBufferSize);
  unsigned char checksum = 0;
  uint64_t at = 0; // offset of the piece
  // The buffer is cleared once: only the first line is split here, and the
  // pieces after it are read for their characters alone.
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
    if (line_no == 1 && text.length > 0) {
      int fields = 0;
      split_buffer(record, input_format, text.length, [&](std::string_view) { ++fields; });
      if (fields > 1)
        scan.institution = std::string(vora::field_raw_view(1));
    }
    if (line_no == 1)
      std::memset(line, 0, static_cast<size_t>(got) + 1);
  }
  std::memset(line, 0, vora::kLineBufferSize);
  if (offsets != nullptr)
    offsets->push_back(at);
  scan.read_error = std::ferror(file) != 0;
  std::fclose(file);
  scan.checksum = checksum;
  return scan;
}

} // namespace vora_report

// data_file.cpp - the data file read with the engine's piece reader and
// split with the engine's splitters.
//
// The engine's splitters work on its line buffer and the bound record, and
// the delimited ones move the layout table's positions; the fixed-length
// format reads the positions that the table was built with.  Each use here
// binds the record, sets the input format and puts the built positions back
// first, so that runs of several formats can be read in one process.
#include "data_file.h"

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
std::vector<std::string> split_buffer(const vora::RecordSet &record, vora::InputFormat input_format,
                                      int length) {
  std::vector<std::string> fields;
  if (length == 0)
    return fields;
  vora::run_counters().line_length = length;
  (void)vora::split_line();
  const int n = record.profile->field_count;
  fields.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::string_view v =
        input_format == vora::InputFormat::fixed ? vora::field_raw_view(i) : vora::field_view(i);
    fields.emplace_back(v);
  }
  return fields;
}

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::vector<std::string> split_record(const vora::RecordSet &record, vora::InputFormat input_format,
                                      std::string_view line) {
  prepare(record, input_format);
  char *buffer = vora::line_buffer();
  std::memset(buffer, 0, vora::kLineBufferSize);
  const size_t n = line.size() < vora::kMaxPiece ? line.size() : vora::kMaxPiece;
  std::memcpy(buffer, line.data(), n);
  std::vector<std::string> fields = split_buffer(record, input_format, static_cast<int>(n));
  std::memset(buffer, 0, vora::kLineBufferSize);
  return fields;
}

DataScan scan_data_file(const std::string &path, const vora::RecordSet &record,
                        vora::InputFormat input_format, unsigned long checksum_limit,
                        const RecordPick *pick) {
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
  for (int got = reader->read_piece(line); got > 0; got = reader->read_piece(line)) {
    const unsigned long line_no = ++scan.lines;
    const vora::PieceText text = vora::cut_line_end(line, got);
    if (checksum_limit == 0 || line_no <= checksum_limit) {
      for (int k = 0; k < text.scan_length; ++k) {
        const unsigned char ch = static_cast<unsigned char>(line[k]);
        if (!is_blank(ch))
          checksum ^= ch;
      }
      scan.checksum_lines = line_no;
    }
    if (pick != nullptr && pick->wanted && pick->wanted(line_no))
      pick->take(line_no, std::string_view(line, static_cast<size_t>(text.length)));
    if (line_no == 1 && text.length > 0) {
      const std::vector<std::string> fields = split_buffer(record, input_format, text.length);
      if (fields.size() > 1)
        scan.institution = std::string(vora::field_raw_view(1));
    }
    std::memset(line, 0, static_cast<size_t>(got) + 1);
  }
  scan.read_error = std::ferror(file) != 0;
  std::fclose(file);
  scan.checksum = checksum;
  return scan;
}

} // namespace vora_report

// data_file.h - reading a run's data file as the program read it.
//
// The file is read in the programs' pieces (a line of more than 4,093
// characters is two lines or more), each piece's line end is cut as the
// driver cuts it, and a line is split with the engine's own splitter over
// the record's layout table, so that line numbers, fields and the checksum
// are the ones of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "vora/layout.h"
#include "vora/line_scanner.h"
#include "vora/settings.h"

namespace vora_report {

struct DataScan {
  bool opened = false;
  bool read_error = false;
  unsigned long lines = 0; // pieces in the whole file
  unsigned checksum = 0;   // of the first checksum_lines lines
  unsigned long checksum_lines = 0;
  std::string institution; // field 2 of the first line, as the program takes it
};

// How scan_data_file shares the file out: at most threads readers, each
// taking least_bytes or more; with threads 0, the piece reader alone.
struct ScanShares {
  unsigned threads = 8;
  uint64_t least_bytes = uint64_t{4} << 20;
};

// Reads the file at path.  The checksum is taken over the first
// checksum_limit lines (all of them when it is 0), as a run stopped at its
// error limit took it.  With offsets, leaves there the file offset at which
// each line starts, and after them the file's size: line n is the bytes
// from offsets[n - 1] to offsets[n].  The file is read in shares side by
// side when no line is longer than a piece, else with the piece reader.
DataScan scan_data_file(const std::string &path, const vora::RecordSet &record,
                        vora::InputFormat input_format, unsigned long checksum_limit,
                        std::vector<uint64_t> *offsets, const ScanShares &shares = {});

// Reads the given lines (ascending) of the file at path again, by the
// offsets that scan_data_file left, and hands each one's text without its
// terminator (its line_length characters, for split_record) to fn.  False
// when the file cannot be read.
bool read_lines(const std::string &path, const std::vector<uint64_t> &offsets,
                std::span<const unsigned long> lines,
                const std::function<void(unsigned long line, std::string_view text)> &fn);

// Splits one line (without its line end) as the program splits it and
// returns the fields' values in layout order, as the report shows them (the
// raw field in the fixed-length format, the whole token otherwise); a
// zero-length line has none.
std::vector<std::string> split_record(const vora::RecordSet &record, vora::InputFormat input_format,
                                      std::string_view line);

// Splits line (without its line end) with scanner as split_record does and
// leaves views of its fields in fields, which live until the scanner's next
// line.
void split_shown(vora::LineScanner &scanner, std::string_view line,
                 std::vector<std::string_view> &fields);

} // namespace vora_report

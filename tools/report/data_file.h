// data_file.h - reading a run's data file as the program read it.
//
// The file is read in the programs' pieces (a line of more than 4,093
// characters is two lines or more), each piece's line end is cut as the
// driver cuts it, and a line is split with the engine's own splitter over
// the record's layout table, so that line numbers, fields and the checksum
// are the ones of the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vora/layout.h"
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

// Calls wanted(line) for every line; when it answers true, hands the line's
// text without its terminator (its line_length characters) to take(line,
// text), for split_record.
struct RecordPick {
  std::function<bool(unsigned long line)> wanted;
  std::function<void(unsigned long line, std::string_view text)> take;
};

// Reads the file at path.  The checksum is taken over the first
// checksum_limit lines (all of them when it is 0), as a run stopped at its
// error limit took it.
DataScan scan_data_file(const std::string &path, const vora::RecordSet &record,
                        vora::InputFormat input_format, unsigned long checksum_limit,
                        const RecordPick *pick);

// Splits one line (without its line end) as the program splits it and
// returns the fields' values in layout order, as the report shows them (the
// raw field in the fixed-length format, the whole token otherwise); a
// zero-length line has none.
std::vector<std::string> split_record(const vora::RecordSet &record, vora::InputFormat input_format,
                                      std::string_view line);

} // namespace vora_report

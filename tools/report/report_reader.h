// report_reader.h - reading an error report line by line.
//
// A report holds a heading (none in the raw layout), one line for each field
// that broke a rule (or, with -v, for every validated field), and the data
// structure errors of the run, each a block that starts with a blank line.
// The reader checks every line against the layout that the run's switches
// give and against the record's layout table, so that a report of another
// program, a cut line or a layout it does not know is named, never guessed.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "run_model.h"
#include "vora/layout.h"

namespace vora_report {

// The most bytes of a value that the reader hands on.  A value longer than
// this (the programs never write one: a line of data holds 4,096 bytes) is
// cut to its first kValueCap bytes followed by cut_mark(), so that a report
// damaged or made by hand never takes memory in proportion to one value: a
// line of the report longer than the reader's block (1 MB) is held as its
// first 64 KB and its last 4 KB.
constexpr size_t kValueCap = 4096;

// What follows a cut value: " [cut: N bytes in all]" with the value's whole
// length.
std::string cut_mark(unsigned long long whole_length);

// One reported field.  The views point into the reader's line and live
// until the next line is read.
struct ErrorLine {
  unsigned long line = 0; // line of the data file
  std::string_view key;   // the key column, without its padding
  int field_no = 0;       // 1-based
  std::string_view field; // the field's name, without its padding
  int rule = 0;           // 0 for a verbose line of a field that passed
  int severity = 0;
  std::string_view message; // the short message column (-x), else empty
  std::string_view value;   // the data between < and >, without the -h padding
};

// Where a heading stands in a report whose switches are not known (an
// information file without a command line): the heading gives -x and -h,
// its absence the raw layout.
enum class LayoutSource { recorded, from_heading };

// The reader's view of the run.
struct ReportFormat {
  const vora::RecordSet *record = nullptr; // field names and the record-type number
  ReportLayout layout;
  LayoutSource source = LayoutSource::recorded;
  // The short message of a rule as the report writes it with -x, for lines
  // whose message holds " <" itself; may be empty.
  std::function<std::string_view(int rule)> message_of;
};

// Parses one report line (without its line feed) as a reported field.
// Returns nullptr on success, else what is wrong with it.
const char *parse_error_line(std::string_view text, const ReportFormat &format, ErrorLine &out);

// The heading line that the layout writes, or empty for the raw layout.
std::string heading_line(const ReportLayout &layout);

// A data structure error's message in words ("zero-length line", "only 31
// fields", ...), from the text of its report block.
std::string describe_structure_error(std::string_view message);

// Reads a report and hands each reported field and each data structure
// error to the callbacks, in file order.  On a line it cannot read it stops
// and returns false with problem set to "<line of the report>: <what>".
// With LayoutSource::from_heading the layout found is left in
// format.layout.
class ReportReader {
public:
  using FieldFn = std::function<void(const ErrorLine &)>;
  using StructureFn = std::function<void(unsigned long line, std::string_view message)>;

  bool read(std::FILE *file, ReportFormat &format, const FieldFn &on_field,
            const StructureFn &on_structure);
  // Reads text held in memory, as read() does a file.
  bool read_text(std::string_view text, ReportFormat &format, const FieldFn &on_field,
                 const StructureFn &on_structure);

  const std::string &problem() const { return problem_; }
  // The data file's name as the last data structure error gives it.
  const std::string &data_file_name() const { return data_file_name_; }

private:
  bool feed(std::string_view line, ReportFormat &format, const FieldFn &on_field,
            const StructureFn &on_structure);
  void end_structure(const StructureFn &on_structure);
  bool fail(const std::string &what);

  // Cuts item's value to kValueCap bytes and marks it; dropped is what the
  // reader left out of the middle of the line.
  void cut_value(ErrorLine &item, size_t dropped);

  unsigned long report_line_ = 0; // lines of the report read so far
  size_t dropped_ = 0;            // bytes left out of the middle of the current line
  std::string cut_value_;         // the value of the current line, when cut
  bool seen_content_ = false;     // a line that is not blank has been read
  bool in_structure_ = false;     // inside a data structure error's block
  unsigned long structure_line_ = 0;
  std::string structure_text_;
  std::string problem_;
  std::string data_file_name_;
};

} // namespace vora_report

// line_scanner.h - a line of a data file as a value: the scanner that reads
// it, tests its structure, splits it over a record and holds its fields.
//
// A LineScanner owns a line buffer and the token table of the line in it.
// It is made from a record (its layout) and a dialect (the input format,
// which fixes the separator and the quoting: commas with double quotes, tabs,
// or fixed columns), and yields one line at a time: its number, its fields as
// views into the buffer, and the first fault of its structure or none.  A tool
// makes as many scanners as it likes, in any thread; they share nothing.
//
// Each validating thread of a run (the in-line loop, each pipeline worker)
// owns one scanner of its own, thread_scanner(): the field primitives of
// vora/fields.h read the line that it holds, so that the validators name a
// field by its index and nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "vora/layout.h"
#include "vora/line_fault.h"
#include "vora/reader.h"
#include "vora/settings.h"

namespace vora {

// Bytes of a scanner's line buffer: a piece and its terminator, and the NULs
// after it that a split and a wide read may reach.
constexpr int kLineBufferSize = 4096;

// Where the fields of the line split last lie in its buffer and the lengths of
// their three readings, worked out once when the line is split.  Each member
// is an array by field, so that a splitter fills eight fields at a time.
struct LineTokens {
  static constexpr int kMaxTokens = kMaxRecordFields;
  // The longest field_view of a delimited field.
  static constexpr uint16_t kMaxFieldText = 1024;

  unsigned long generation = 0; // changes whenever the table is filled or emptied
  int count = 0;                // fields held; 0 while the table holds no line
  const char *line = nullptr;   // the line split last
  // Where the record's fixed columns end when they lie in order, each at or
  // after the end of the one before and at least one character wide; 0 when
  // they do not.
  int columns_end = 0;
  alignas(16) uint16_t width[kMaxTokens] = {}; // the record's widths (0 for a negative one)
  // Characters up to the NUL that ends the token (fixed: within width).
  alignas(16) uint16_t length[kMaxTokens] = {};
  // field_view's share: at most 1024 characters when delimited.
  alignas(16) uint16_t text_length[kMaxTokens] = {};
  // field_raw_view's share: at most the field's width.
  alignas(16) uint16_t raw_length[kMaxTokens] = {};
  alignas(16) const char *text[kMaxTokens] = {}; // the token's first character

  // Sets token i's length and its delimited readings.
  void set_length(int i, uint16_t n) {
    length[i] = n;
    text_length[i] = n < kMaxFieldText ? n : kMaxFieldText;
    raw_length[i] = n < width[i] ? n : width[i];
  }
  // Whether the table holds field i: false while it holds no line or holds
  // no field i.
  bool holds(int i) const { return static_cast<unsigned>(i) < static_cast<unsigned>(count); }
};

// How the lines of a data file are cut into fields.
struct Dialect {
  InputFormat format = InputFormat::comma; // -tc, -tt or -tf
};

class LineScanner {
public:
  // A scanner of no record: a thread's own until the run binds its record.
  constexpr LineScanner() = default;
  // A scanner of the lines of record in the dialect.  A record of more than
  // kMaxRecordFields fields is an internal error.
  LineScanner(const RecordSet &record, Dialect dialect);
  LineScanner(const LineScanner &) = delete;
  LineScanner &operator=(const LineScanner &) = delete;

  // Reads the next piece from reader (vora/reader.h) and scans it as scan
  // does; false, with nothing changed, at the end of the file or a read
  // error.
  bool read(PieceReader &reader);
  // Takes the next line: piece is its text as a read gives it, line end
  // included or not, of which the first kPieceRoom characters are kept.  Its
  // line end is cut and its structure tested as a run tests it; unless it
  // holds an illegal character or is empty it is split, and with
  // LineFault::none its fields read as a run reads them.
  const LineStructure &scan(std::string_view piece);
  // Takes text, a line without its line end (the first kMaxPiece characters
  // are kept), and splits it without the structure tests: the splitter's
  // result, 0 for the empty text, which has no fields.
  int split(std::string_view text);

  // The number of the line taken last, from 1 (0 before the first).
  unsigned long number() const { return number_; }
  // What the structure tests found on the line that scan took last.
  const LineStructure &structure() const { return structure_; }
  LineFault fault() const { return structure_.fault; }
  // Characters of the line taken last before its terminator.
  int length() const { return length_; }

  // The record's field count.
  int field_count() const { return record_.profile->field_count; }
  // Field i's whole token, at most 1024 characters when delimited (as
  // field_view reads it); the empty text for a field the line lacks.
  std::string_view field(int i) const {
    return tokens_.holds(i) ? std::string_view{tokens_.text[i], tokens_.text_length[i]}
                            : std::string_view{"", 0};
  }
  // Field i's first width characters (as field_raw_view reads it).
  std::string_view raw(int i) const {
    return tokens_.holds(i) ? std::string_view{tokens_.text[i], tokens_.raw_length[i]}
                            : std::string_view{"", 0};
  }
  // Field i as the reports show it: raw in the fixed-length format, the
  // whole token otherwise.
  std::string_view shown(int i) const {
    return dialect_.format == InputFormat::fixed ? raw(i) : field(i);
  }

  const RecordSet &record() const { return record_; }
  Dialect dialect() const { return dialect_; }

private:
  // Clears what the line before wrote and copies n characters of data in.
  void take(const char *data, size_t n);

  alignas(16) char line_[kLineBufferSize] = {}; // the line, NUL after its text
  LineTokens tokens_;                           // its fields
  RecordSet record_{};                          // the record the lines are split over
  Dialect dialect_{};                           // how they are cut
  // A line split where it lies (a validating thread's line in the reader's
  // buffer or a pipeline block), or null.
  const char *block_line_ = nullptr;
  int tolerance_ = 0;         // fields a line may lack before it has too few
  size_t used_ = 0;           // bytes of line_ that the line taken last wrote
  unsigned long number_ = 0;  // lines taken
  int length_ = 0;            // the line's characters before its terminator
  LineStructure structure_{}; // what its structure tests found

  friend struct LineTokenAccess; // the engine's side, engine/line_tokens.h
  friend class CurrentLine;      // the field primitives, vora/fields.h
  friend const RecordSet &record();
  friend char *line_buffer();
  friend bool is_current_line(const char *line);
};

namespace detail {
// The calling thread's own scanner: the line the run validates on it.
extern constinit thread_local LineScanner thread_scanner;
} // namespace detail

// The calling thread's own scanner, whose line the field primitives read.
inline LineScanner &thread_scanner() {
  return detail::thread_scanner;
}

// Makes a rule set the record of the calling thread's scanner (the driver
// does this; tests call it directly).  A record of more than
// kMaxRecordFields fields is an internal error.
void bind_record(const RecordSet &set);

// The record bound last on the calling thread.
inline const RecordSet &record() {
  return detail::thread_scanner.record_;
}

// The calling thread's line buffer: 4,096 bytes, cleared to NUL between lines.
inline char *line_buffer() {
  return detail::thread_scanner.line_;
}

// Whether line is the calling thread's current line where it may be read
// whole groups of characters at a time: kLineBufferSize bytes may be read
// from its start, and its text ends with a NUL.  That is the line buffer,
// or a line validated where it lies (engine/worker.h).
inline bool is_current_line(const char *line) {
  return line == detail::thread_scanner.line_ || line == detail::thread_scanner.block_line_;
}

} // namespace vora

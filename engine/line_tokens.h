// line_tokens.h - the engine's side of the current line's token table: the
// splitters fill it, the date cache keys its results by its generation, and
// validate_field reads the settings and record through the same pointers as
// the inline field reads of vora/fields.h.  Private to the engine.
#pragma once

#include <cstdint>

#include "vora/fields.h"
#include "vora/line_scanner.h"
#include "vora/settings.h"

namespace vora {

// The one door from the engine's files to the private members of a
// LineScanner and of CurrentLine.
struct LineTokenAccess {
  static constexpr int kMaxTokens = LineTokens::kMaxTokens;
  static constexpr uint16_t kMaxFieldText = LineTokens::kMaxFieldText;
  static LineTokens &tokens() { return CurrentLine::tokens(); }
  static constexpr const RunSettings *const &settings = CurrentLine::settings_;
  static const RecordSet *record() { return &CurrentLine::bound(); }
  static bool holds(int i) { return CurrentLine::holds(i); }
  // A scanner's parts.
  static LineTokens &tokens(LineScanner &s) { return s.tokens_; }
  static const RecordSet &record(const LineScanner &s) { return s.record_; }
  static RecordSet &record_slot(LineScanner &s) { return s.record_; }
  static char *line(LineScanner &s) { return s.line_; }
  static const char *&block_line(LineScanner &s) { return s.block_line_; }
  static int &tolerance(LineScanner &s) { return s.tolerance_; }
};

constexpr int kMaxLineTokens = LineTokenAccess::kMaxTokens;
// The longest field_view of a delimited field.
constexpr uint16_t kMaxFieldText = LineTokenAccess::kMaxFieldText;

// The bits of fields 0 to n - 1, one bit a field.
constexpr uint64_t first_fields(int n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// The token table of the calling thread's current line.
inline LineTokens &line_tokens() {
  return LineTokenAccess::tokens();
}
// The object of run_settings(), and the calling thread's record(), read
// without a call.
inline constexpr const RunSettings *const &primitive_settings = LineTokenAccess::settings;
inline const RecordSet *primitive_record() {
  return LineTokenAccess::record();
}

// Whether the table holds field i.
inline bool line_token_held(int i) {
  return LineTokenAccess::holds(i);
}

// Whether line is the line of scanner s where it may be read whole groups of
// characters at a time: kLineBufferSize bytes may be read from its start,
// and its text ends with a NUL.  That is its buffer, or a line it splits
// where it lies.
inline bool is_scanner_line(LineScanner &s, const char *line) {
  return line == LineTokenAccess::line(s) || line == LineTokenAccess::block_line(s);
}

// Makes set the record of scanner s: its widths and columns go to its token
// table, and the line split last is read through them.  A record of more
// than kMaxRecordFields fields is an internal error.
void bind_scanner(LineScanner &s, const RecordSet &set);

// Completes the token table of scanner s after a split of line (its line:
// see is_scanner_line) in the given input format: the splitter has set every
// field's text and, for the fields whose bits are set in known, its length
// up to the NUL that ends the token; the other tokens are measured here, and
// each field's readings are cut to its width.
void fill_line_tokens(LineScanner &s, const char *line, uint64_t known, InputFormat format);
// Cuts the readings of the table of s to the widths of its record (which
// may have fewer fields than the one the line was split over).
void refit_line_tokens(LineScanner &s);
// Splits line, the line of scanner s of length characters, over its record
// in the given input format and returns the splitter's result (see
// split_line, vora/split.h); text_length is the length of its text before
// its first NUL when the text is known to hold no double quote, else -1.
int split_scanner_line(LineScanner &s, char *line, InputFormat format, int length, int text_length);
// split_line (vora/split.h) of line, the calling thread's current line.
int split_line_at(char *line, InputFormat format, int length);
// split_line_at of a line whose text, of text_length characters (at least
// one), ends at its first NUL and holds no double quote.
int split_plain_line(char *line, InputFormat format, int length, int text_length);
// Empties the token table of s: its buffer no longer holds the split line.
void clear_line_tokens(LineScanner &s);
// Empties the calling thread's token table.
void clear_line_tokens();

} // namespace vora

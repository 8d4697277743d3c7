// line_tokens.h - the engine's side of the current line's token table: the
// splitters fill it, the date cache keys its results by its generation, and
// validate_field reads the settings and record through the same pointers as
// the inline field reads of vora/fields.h.  Private to the engine.
#pragma once

#include <cstdint>

#include "vora/fields.h"
#include "vora/settings.h"

namespace vora {

// The one door from the engine's files to CurrentLine's private members.
struct LineTokenAccess {
  using Tokens = CurrentLine::Tokens;
  static constexpr int kMaxTokens = CurrentLine::kMaxTokens;
  static constexpr uint16_t kMaxFieldText = CurrentLine::kMaxFieldText;
  static Tokens &tokens() { return CurrentLine::tokens_; }
  static constexpr const RunSettings *const &settings = CurrentLine::settings_;
  static const RecordSet *record() { return CurrentLine::record_; }
  static void bind(const RecordSet *set) { CurrentLine::record_ = set; }
  static bool holds(int i) { return CurrentLine::holds(i); }
};

using LineTokens = LineTokenAccess::Tokens;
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

// Completes the token table for the bound record after a split of line (the
// current line: see is_current_line) in the given input format: the splitter
// has set every field's text
// and, for the fields whose bits are set in known, its length up to the NUL
// that ends the token; the other tokens are measured here, and each
// field's readings are cut to its width.
void fill_line_tokens(const char *line, uint64_t known, InputFormat format);
// Cuts the readings of the table's line to the widths of the record bound
// now (which may have fewer fields than the one the line was split over).
void refit_line_tokens();
// split_line (vora/split.h) of line, the current line.
int split_line_at(char *line, InputFormat format, int length);
// split_line_at of a line whose text, of text_length characters (at least
// one), ends at its first NUL and holds no double quote.
int split_plain_line(char *line, InputFormat format, int length, int text_length);
// Empties the token table: the line buffer no longer holds the split line.
void clear_line_tokens();

} // namespace vora

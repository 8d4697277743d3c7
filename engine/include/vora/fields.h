// fields.h - field access and check primitives for the validators.
//
// A field argument i is the 0-based place of the field in the layout table.
// Text results are views whose data is NUL-terminated at size(); each
// primitive's result stays valid until its next call (they may point into
// the line buffer, which lives until the next line).  Tests return 1 or 0.
//
// The splitters leave a table of the current line's tokens, each field's
// text found once per line, so that every read is an inline lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vora/code_key.h"
#include "vora/layout.h"
#include "vora/line_scanner.h"
#include "vora/reference.h"
#include "vora/settings.h"

namespace vora {

// Field access.
std::string_view field_raw(int i);  // first width characters of the token
std::string_view field_text(int i); // fixed: as field_raw; delimited: whole token, <= 1024
std::string_view field_slice(int i, int off, int len); // len chars from off, within the token
int32_t field_long(int i);                             // field_raw read as a decimal integer prefix
double field_real(int i);                              // field_raw read as a decimal number prefix
// field_text(i) as a view into the line buffer that need not be NUL-terminated;
// it touches no result buffer, so it leaves the results above alone.
inline std::string_view field_view(int i);
// field_raw(i) as a view that need not be NUL-terminated, touching no result
// buffer.
inline std::string_view field_raw_view(int i);
// field_slice(i, off, len) as a view that need not be NUL-terminated,
// touching no result buffer.
inline std::string_view field_slice_view(int i, int off, int len);

// Membership tests.
inline int in_valid_entries(int i);
int in_code_table(std::string_view code, const CodeEntry *table);
int in_subject_codes(std::string_view text);
int field_in_subject_codes(int i);
inline int rule_ignored(int rule);
inline bool any_rule_ignored(); // whether a -j switch was given
inline int country_flag(int k);

// Format tests.
int is_int_in_range(int i, uint32_t lo, uint32_t hi);
int is_text_len(int i, uint32_t min, uint32_t max);
int is_decimal_in_range(int i, uint32_t lo, uint32_t hi);
int matches_mask(std::string_view text, std::string_view mask);
int field_matches_mask(int i, std::string_view mask);
int chars_in_class(int i, int pos, int len, std::string_view kind);
int check_digit_ok(int i);
// 1 if y is a Gregorian leap year.
constexpr int is_leap_year(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 1 : 0;
}

// "C" locale classes; bytes of 128 and above are in no class.
inline bool is_digit_char(unsigned char c) {
  return c >= '0' && c <= '9';
}
inline bool is_letter_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool is_space_char(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether the eight characters at p are all digits, tested at once: a
// character is a digit when its high half is 3 and adding 6 to its low half
// carries nothing into the high half.
inline bool are_eight_digits(const char *p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  constexpr uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
  constexpr uint64_t low = 0x0F0F0F0F0F0F0F0Full;
  constexpr uint64_t six = 0x0606060606060606ull;
  constexpr uint64_t threes = 0x3030303030303030ull;
  return (x & high) == threes && (((x & low) + six) & high) == 0;
}

// The numbers of the four pairs of digits of the eight digits at p, in 16
// bits each, the first pair lowest: 20040731 gives 20, 04, 07, 31.
inline uint64_t digit_pairs(const char *p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  x -= 0x3030303030303030ull;
  return (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
}

// The value of the eight digits at p.
inline uint32_t eight_digits_value(const char *p) {
  uint64_t x = digit_pairs(p);
  x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>((x * 10000 + (x >> 32)) & 0xFFFFFFFFull);
}

#ifdef VORA_TRACE_FIELD_READS
// A test build of the primitives: every read of field i through the
// primitives sets bit i here, so that a test can tell which fields a
// validator read.  The programs are never built so.
extern uint64_t traced_field_reads;
#endif

// Notes a read of field i in a test build; nothing otherwise.
inline void trace_field_read([[maybe_unused]] int i) {
#ifdef VORA_TRACE_FIELD_READS
  if (i >= 0 && i < 64)
    traced_field_reads |= uint64_t{1} << i;
#endif
}

// What the inline reads below need of the engine's state: the token table of
// the line that the calling thread's own scanner holds (vora/line_scanner.h),
// which the splitters fill, and the run's settings and record.  Its members
// are private: the reads below and the engine's own files
// (engine/line_tokens.h) reach them; a rule set or a tool uses the functions
// only.
class CurrentLine {
  using Tokens = LineTokens;
  static constexpr int kMaxTokens = LineTokens::kMaxTokens;
  static constexpr uint16_t kMaxFieldText = LineTokens::kMaxFieldText;

  // The calling thread's table.
  static Tokens &tokens() { return detail::thread_scanner.tokens_; }
  // The calling thread's record (set by bind_record).
  static const RecordSet &bound() { return detail::thread_scanner.record_; }
  // The object of run_settings(), which lives for the whole process.
  static const RunSettings *const settings_;

  // Whether the table holds field i: false while it holds no line or holds
  // no field i.
  static bool holds(int i) { return tokens().holds(i); }

  // Whether rule is one of the -j rules.
  static int rule_listed(int rule);

  friend std::string_view field_view(int i);
  friend std::string_view field_raw_view(int i);
  friend std::string_view field_slice_view(int i, int off, int len);
  friend int in_valid_entries(int i);
  friend int rule_ignored(int rule);
  friend bool any_rule_ignored();
  friend int country_flag(int k);
  friend bool kept_for_field(int i, unsigned long generation);
  friend struct LineTokenAccess; // the engine's side, engine/line_tokens.h
};

// Whether a result worked out from field i's token and kept with the token
// table's generation is still the field's: the table holds the same line.
inline bool kept_for_field(int i, unsigned long generation) {
  return generation == CurrentLine::tokens().generation && CurrentLine::holds(i);
}

// A field that no split line holds reads as the empty text.
inline std::string_view field_view(int i) {
  trace_field_read(i);
  const CurrentLine::Tokens &t = CurrentLine::tokens();
  if (CurrentLine::holds(i))
    return {t.text[i], t.text_length[i]};
  return {"", 0};
}

inline std::string_view field_raw_view(int i) {
  trace_field_read(i);
  const CurrentLine::Tokens &t = CurrentLine::tokens();
  if (CurrentLine::holds(i))
    return {t.text[i], t.raw_length[i]};
  return {"", 0};
}

inline std::string_view field_slice_view(int i, int off, int len) {
  trace_field_read(i);
  const CurrentLine::Tokens &t = CurrentLine::tokens();
  const size_t size = CurrentLine::holds(i) ? t.length[i] : 0;
  const size_t from = off > 0 ? static_cast<size_t>(off) : 0;
  if (from >= size || len <= 0)
    return {};
  const size_t n = size - from < static_cast<size_t>(len) ? size - from : static_cast<size_t>(len);
  return {t.text[i] + from, n};
}

// 1 if field_text(i) is one of field i's valid entries.
inline int in_valid_entries(int i) {
  const ValidEntryList &list = CurrentLine::bound().layout[i].valid_entries;
  const std::string_view text = field_view(i);
  // A finished list's index begins with the table of its short codes.
  if (list.index != nullptr) {
    if (const int held = static_cast<const ShortCodeTable *>(list.index)->lookup(text); held >= 0)
      return held;
  }
  return list_contains(list, text) ? 1 : 0;
}

// 1 if rule was named by a -j switch.
inline int rule_ignored(int rule) {
  if (CurrentLine::settings_->ignored_rule_count <= 0)
    return 0;
  return CurrentLine::rule_listed(rule);
}

inline bool any_rule_ignored() {
  return CurrentLine::settings_->ignored_rule_count > 0;
}

// 1 if country switch k (1 to 6) is set; 0 for any other k.
inline int country_flag(int k) {
  if (k < 1 || k > 6)
    return 0;
  return CurrentLine::settings_->country[k] != 0 ? 1 : 0;
}

} // namespace vora

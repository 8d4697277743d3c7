// fields.h - field access and check primitives for the validators.
//
// A field argument i is the 0-based place of the field in the layout table.
// Text results are views whose data is NUL-terminated at size(); each
// primitive's result stays valid until its next call (they may point into
// the line buffer, which lives until the next line).  Tests return 1 or 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "vora/layout.h"

namespace vora {

// Field access.
std::string_view field_raw(int i);  // first width characters of the token
std::string_view field_text(int i); // fixed: as field_raw; delimited: whole token, <= 1024
std::string_view field_slice(int i, int off, int len); // len chars from off, within the token
int32_t field_long(int i);                             // field_raw read as a decimal integer prefix
double field_real(int i);                              // field_raw read as a decimal number prefix
// field_text(i) as a view into the line buffer that need not be NUL-terminated;
// it touches no result buffer, so it leaves the results above alone.
std::string_view field_view(int i);

// Membership tests.
int in_valid_entries(int i);
int in_code_table(std::string_view code, const CodeEntry *table);
int in_subject_codes(std::string_view text);
int field_in_subject_codes(int i);
int rule_ignored(int rule);
int country_flag(int k);

// Format tests.
int is_int_in_range(int i, uint32_t lo, uint32_t hi);
int is_text_len(int i, uint32_t min, uint32_t max);
int is_decimal_in_range(int i, uint32_t lo, uint32_t hi);
int matches_mask(std::string_view text, std::string_view mask);
int field_matches_mask(int i, std::string_view mask);
int chars_in_class(int i, int pos, int len, std::string_view kind);
int check_digit_ok(int i);
int is_leap_year(unsigned y);
int field_applies(int i);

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

} // namespace vora

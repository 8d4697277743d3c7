// conditions.h - the recurring conditions of the contract record's rules,
// built on the engine's field primitives.  All of them only read the current
// line; none allocates.  They compare views of the fields, which touch no
// result buffer and copy nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "contract.h"
#include "vora/dates.h"
#include "vora/fields.h"

namespace contract {

// Whether field i's whole text equals lit (same characters, same length).
inline bool field_is(int i, std::string_view lit) {
  return vora::field_view(i) == lit;
}

// Whether character k (counted from 1) of field i is c; a place past the end
// of the field's text holds no character.
inline bool char_is(int i, int k, char c) {
  const std::string_view s = vora::field_slice_view(i, k - 1, 1);
  return s.size() == 1 && s[0] == c;
}

// Whether character k (counted from 1) of field i is a digit.
inline bool char_is_digit(int i, int k) {
  const std::string_view s = vora::field_slice_view(i, k - 1, 1);
  return s.size() == 1 && vora::is_digit_char(static_cast<unsigned char>(s[0]));
}

// Whether lo <= text <= hi in byte order, where a text that is the start of
// another orders first (so a lone "5" lies between "01" and "51").
constexpr bool text_between(std::string_view text, std::string_view lo, std::string_view hi) {
  return lo <= text && text <= hi;
}
static_assert(text_between("5", "01", "51") && text_between("1A", "01", "51"));
static_assert(!text_between("", "01", "51") && !text_between("52", "01", "51"));
static_assert(text_between("0\xe9", "01", "51"), "bytes above 127 order last");

// Whether characters k and k+1 of field i, taken as one text (shorter when the
// field ends early), run from lo to hi in byte order.  No digit test.
inline bool chars_run(int i, int k, std::string_view lo, std::string_view hi) {
  return text_between(vora::field_slice_view(i, k - 1, 2), lo, hi);
}

// The country switches that the rules read.
inline bool england() {
  return vora::country_flag(1) != 0;
}
inline bool scotland() {
  return vora::country_flag(2) != 0;
}
inline bool wales() {
  return vora::country_flag(3) != 0;
}
inline bool northern_ireland() {
  return vora::country_flag(4) != 0;
}

// TERMS "3" switches many rules on or off.
inline bool terms_3() {
  return field_is(TERMS, "3");
}

// Whether at least one of ACT1, ACT2, ACT3 is "2A".
inline bool one_act_is_2a() {
  return field_is(ACT1, "2A") || field_is(ACT2, "2A") || field_is(ACT3, "2A");
}

// Whether field i's text is one of the thirteen other-activity codes.
inline bool is_other_activity(int i) {
  static constexpr vora::ShortCodeSet other{
      {"1", "2B", "3A", "3B", "3C", "4A", "4B", "5", "6", "7", "8", "9", "XX"}};
  return other.holds(vora::field_view(i));
}

// Whether each of ACT1, ACT2, ACT3 is in the other-activity list.
inline bool all_acts_other() {
  return is_other_activity(ACT1) && is_other_activity(ACT2) && is_other_activity(ACT3);
}

// Whether a cost centre holds one of the two codes barred in England and
// Northern Ireland.
inline bool centre_is_15_or_22(int i) {
  return field_is(i, "15") || field_is(i, "22");
}

// Field i as a number: the leading digits of its raw text, compared unsigned.
inline uint32_t as_number(int i) {
  return static_cast<uint32_t>(vora::field_long(i));
}

// Days from the day/month/year literal d to field i's date, as
// date_diff(3, date_text(i), d) counts them: positive when the field's date
// is later; negative and nonzero when the field holds no date.
inline long days_after(int i, vora::DmyDate d) {
  return vora::field_date(i).day_number - d.day_number;
}
// Whether field i's date is the date d.
inline bool date_is(int i, vora::DmyDate d) {
  return days_after(i, d) == 0;
}
// Whether field i's date is after the date d.
inline bool date_after(int i, vora::DmyDate d) {
  return days_after(i, d) > 0;
}

// Whether the three proportions add up to less than 99.7 or more than 100.3.
// The sum is taken in double precision in the order CCPROP1 + CCPROP3, then
// + CCPROP2, so a decimal total at a bound may fall just outside by rounding;
// a fill value "XXXXX" counts 0.
inline bool proportions_out_of_range() {
  double sum = vora::field_real(CCPROP1) + vora::field_real(CCPROP3);
  sum += vora::field_real(CCPROP2);
  return sum < 99.7 || sum > 100.3;
}

} // namespace contract

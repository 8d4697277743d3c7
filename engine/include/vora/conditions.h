// conditions.h - the vocabulary of the rule sets' conditions: whole-field
// and character tests, code sets, the country switches, numbers and dates of
// fields.  Each helper only reads the current line through the engine's
// primitives and compares views of the fields, which copy nothing; none
// allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vora/code_key.h"
#include "vora/dates.h"
#include "vora/fields.h"

namespace vora {

// Whether the whole text of field i is lit (same characters, same length).
inline bool field_is(int i, std::string_view lit) {
  // The lengths first, then the characters: with a literal of a few
  // characters this is a compare of a word or two, and no test of which
  // text orders first.
  const std::string_view text = field_view(i);
  return text.size() == lit.size() && std::memcmp(text.data(), lit.data(), lit.size()) == 0;
}

// Whether field i is in its valid-entry list.
inline bool listed(int i) {
  return in_valid_entries(i) != 0;
}

// Whether character k (counted from 1) of field i is c; a place past the end
// of the field's text holds no character.
inline bool char_is(int i, int k, char c) {
  const std::string_view s = field_slice_view(i, k - 1, 1);
  return s.size() == 1 && s[0] == c;
}

// Whether character k (counted from 1) of field i is a digit.
inline bool char_is_digit(int i, int k) {
  const std::string_view s = field_slice_view(i, k - 1, 1);
  return s.size() == 1 && is_digit_char(static_cast<unsigned char>(s[0]));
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
  return text_between(field_slice_view(i, k - 1, 2), lo, hi);
}

// A fixed set of codes of at most seven characters, for the rule sets'
// tests of a field text against a list written in their rules.  Each code is
// held as one number, so a test compares numbers, not characters.
template <size_t N> class ShortCodeSet {
public:
  consteval ShortCodeSet(const std::string_view (&codes)[N]) {
    bool all_short = true;
    for (size_t k = 0; k < N; ++k) {
      if (codes[k].size() > kMaxLength)
        throw "a code of a ShortCodeSet has at most seven characters";
      keys_[k] = key(codes[k]);
      if (ShortCodeTable::bit_of(codes[k]) == ShortCodeTable::kNone)
        all_short = false;
      table_.add(codes[k]);
    }
    table_.built = all_short;
  }

  // Whether text equals one of the codes in full.
  constexpr bool holds(std::string_view text) const {
    // A set of codes of one or two characters from 32 to 127 answers from
    // its table; a text that the table cannot place is compared below.
    if (table_.built) {
      if (text.size() > 2)
        return false;
      if (const int held = table_.lookup(text); held >= 0)
        return held != 0;
    }
    if (text.size() > kMaxLength)
      return false;
    const uint64_t k = key(text);
    for (uint64_t code : keys_) {
      if (code == k)
        return true;
    }
    return false;
  }

private:
  static constexpr size_t kMaxLength = 7;
  // The characters, and the length in the top byte.
  static constexpr uint64_t key(std::string_view text) {
    return pack_code(text) | static_cast<uint64_t>(text.size()) << 56;
  }

  uint64_t keys_[N] = {};
  ShortCodeTable table_; // the codes, when all are short (built)
};

// Whether the whole text of field i is one of the codes of set.
template <size_t N> bool field_is_one_of(int i, const ShortCodeSet<N> &set) {
  return set.holds(field_view(i));
}

// The country switches that the rules read.
inline bool england() {
  return country_flag(1) != 0;
}
inline bool scotland() {
  return country_flag(2) != 0;
}
inline bool wales() {
  return country_flag(3) != 0;
}
inline bool northern_ireland() {
  return country_flag(4) != 0;
}

// Field i as a number: the leading digits of its raw text (field_long),
// compared unsigned.  For two eight-digit dates, year first, it orders the
// dates.
inline uint32_t as_number(int i) {
  return static_cast<uint32_t>(field_long(i));
}

// as_number(i) of a date field, read from its date when that is eight
// digits, which the date's parse has read already.
inline uint32_t as_date_number(int i) {
  const FieldDate &d = field_date(i);
  if (d.eight_digits && field_raw_view(i).size() == 8)
    return d.number;
  return as_number(i);
}

// The open date: a date field that holds it is exempt from most date rules.
constexpr DmyDate kOpenDate = "31/12/9999";

// Days from the date d to field i's date, as date_diff(3, date_text(i), d)
// counts them: positive when the field's date is later, 0 on the same day.
// A field that holds no date is earlier than every date (its empty date text
// reads as day -1), the all-nines date later than every real date.
inline long days_after(int i, DmyDate d) {
  return field_date(i).day_number - d.day_number;
}

// Whether the date of field i is, is before, is after, is on or after, or is
// on or before the date d; and whether it is the open date.
inline bool date_is(int i, DmyDate d) {
  return days_after(i, d) == 0;
}
inline bool date_before(int i, DmyDate d) {
  return days_after(i, d) < 0;
}
inline bool date_after(int i, DmyDate d) {
  return days_after(i, d) > 0;
}
inline bool date_on_or_after(int i, DmyDate d) {
  return days_after(i, d) >= 0;
}
inline bool date_on_or_before(int i, DmyDate d) {
  return days_after(i, d) <= 0;
}
inline bool is_open_date(int i) {
  return date_is(i, kOpenDate);
}

} // namespace vora

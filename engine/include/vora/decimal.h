// decimal.h - reading a decimal integer at the start of a text, the one way
// in which the engine reads a number from a switch value, a field, a part of
// a date or a rule-list line.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vora {

// What read_decimal_prefix found.
struct DecimalPrefix {
  int64_t value; // the number, saturated at INT64_MIN and INT64_MAX; 0 without digits
  bool digits;   // whether at least one digit was read
  size_t end;    // characters of the text that the number took; 0 without digits
};

// Reads the decimal integer at the start of t: optional leading white space
// (of the "C" locale), an optional sign, then the digits up to the first
// other character.  A text without digits there reads as 0.  A number too
// large for 64 bits reads as the bound on its side, as strtol reads it.
inline DecimalPrefix read_decimal_prefix(std::string_view t) {
  const char *p = t.data();
  const char *const end = p + t.size();
  while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
    ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  uint64_t magnitude = 0;
  const auto [last, error] = std::from_chars(p, end, magnitude);
  if (last == p)
    return {0, false, 0};
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  if (error == std::errc::result_out_of_range || magnitude > limit)
    magnitude = limit;
  const int64_t value =
      negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return {value, true, static_cast<size_t>(last - t.data())};
}

} // namespace vora

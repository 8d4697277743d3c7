// decimal_test.cpp - the one reader of a decimal integer at the start of a
// text: white space, sign, digits, and what it does at the edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "vora/decimal.h"

namespace {

struct DecimalCase {
  std::string_view text;
  int64_t value;
  bool digits;
  size_t end;
};

constexpr DecimalCase kCases[] = {
    {"24938,1,99", 24938, true, 5},
    {"007", 7, true, 3},
    {"  +12x", 12, true, 5},
    {"\t\n\v\f\r-34", -34, true, 8},
    {"-0", 0, true, 2},
    {"12 3", 12, true, 2},
    {"", 0, false, 0},
    {"abc", 0, false, 0},
    {"+", 0, false, 0},
    {"- 5", 0, false, 0}, // white space after the sign ends the number
    {"+-5", 0, false, 0}, // one sign only
    {"0x1A", 0, true, 1}, // no hexadecimal
    {"\xc2\xa0"
     "5",
     0, false, 0}, // a byte above 127 is no white space
    {"9223372036854775807", INT64_MAX, true, 19},
    {"9223372036854775808", INT64_MAX, true, 19},
    {"99999999999999999999999", INT64_MAX, true, 23},
    {"-9223372036854775808", INT64_MIN, true, 20},
    {"-99999999999999999999999", INT64_MIN, true, 24},
};

TEST(DecimalPrefix, ReadsLikeStrtol) {
  for (const DecimalCase &c : kCases) {
    const vora::DecimalPrefix p = vora::read_decimal_prefix(c.text);
    EXPECT_EQ(p.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(p.digits, c.digits) << '"' << c.text << '"';
    EXPECT_EQ(p.end, c.end) << '"' << c.text << '"';
  }
}

// The reader stops at the end of the view, not at a NUL or beyond.
TEST(DecimalPrefix, StopsAtTheEndOfTheView) {
  const char text[] = "12345";
  EXPECT_EQ(vora::read_decimal_prefix(std::string_view(text, 3)).value, 123);
  EXPECT_EQ(vora::read_decimal_prefix(std::string_view(text, 0)).digits, false);
}

} // namespace

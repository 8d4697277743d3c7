// conditions_test.cpp - the rule sets' code sets: a set of short codes
// answers from a table of bits, any other set by comparing its codes, and
// both must give what a comparison with each code gives.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "line_harness.h"
#include "test_layout.h"
#include "vora/conditions.h"

namespace {

// What a set holds, by comparing the text with each code.
template <size_t N> bool compared(const std::string_view (&codes)[N], std::string_view text) {
  for (std::string_view c : codes) {
    if (c == text)
      return true;
  }
  return false;
}

// Texts at the edges of the table: lengths 0 to 3, the characters next to
// 32 and 127, and every single character.
std::vector<std::string> probes() {
  std::vector<std::string> out = {"",    " ",  "~",    "\x7f", "\x1f",     "\x80",  "XX",      "X",
                                  "XXX", "2B", "2b",   "B2",   "1",        "10",    "1 ",      " 1",
                                  "9",   "99", "5826", "582",  "\x7f\x7f", "~\x7f", "\x1f\x1f"};
  for (int c = 1; c < 256; ++c) {
    out.emplace_back(1, static_cast<char>(c));
    out.push_back(std::string("X") + static_cast<char>(c));
    out.push_back(std::string(1, static_cast<char>(c)) + "B");
  }
  return out;
}

template <size_t N>
void expect_same_as_compared(const vora::ShortCodeSet<N> &set, const std::string_view (&codes)[N]) {
  for (const std::string &p : probes())
    EXPECT_EQ(set.holds(p), compared(codes, p)) << testing::PrintToString(p);
}

TEST(ShortCodeSet, ShortCodesAnswerAsTheirComparison) {
  static constexpr std::string_view activities[] = {"1", "2B", "3A", "3B", "3C", "4A", "4B",
                                                    "5", "6",  "7",  "8",  "9",  "XX"};
  static constexpr vora::ShortCodeSet activities_set{activities};
  expect_same_as_compared(activities_set, activities);
  static constexpr std::string_view edges[] = {" ", "~\x7f", "\x7f", " ~", "~"};
  static constexpr vora::ShortCodeSet edges_set{edges};
  expect_same_as_compared(edges_set, edges);
}

TEST(ShortCodeSet, OtherSetsAnswerAsTheirComparison) {
  // Codes longer than two characters, or of characters outside 32 to 127,
  // leave the set to compare every code.
  static constexpr std::string_view nations[] = {"5826", "6826", "7826", "8826"};
  static constexpr vora::ShortCodeSet nations_set{nations};
  expect_same_as_compared(nations_set, nations);
  static constexpr std::string_view mixed[] = {"X", "XXX", "12"};
  static constexpr vora::ShortCodeSet mixed_set{mixed};
  expect_same_as_compared(mixed_set, mixed);
  static constexpr std::string_view outside[] = {"\x1f", "A",
                                                 "\x80"
                                                 "B"};
  static constexpr vora::ShortCodeSet outside_set{outside};
  expect_same_as_compared(outside_set, outside);
  static constexpr std::string_view empty_code[] = {"", "Q"};
  static constexpr vora::ShortCodeSet empty_code_set{empty_code};
  expect_same_as_compared(empty_code_set, empty_code);
}

TEST(ShortCodeSet, AFieldIsOneOfTheCodesInFull) {
  using namespace primitives_test;
  bind_layout();
  static constexpr vora::ShortCodeSet set{{"A1", "B"}};
  const std::pair<std::string_view, bool> cases[] = {{"A1", true},   {"B", true}, {"A", false},
                                                     {"A1B", false}, {"", false}, {"b", false}};
  for (int format : kFormats) {
    for (const auto &[value, expected] : cases) {
      SCOPED_TRACE(std::string(format_name(format)) + " \"" + std::string(value) + "\"");
      load_with(CODE, value, format);
      EXPECT_EQ(vora::field_is_one_of(CODE, set), expected);
    }
  }
}

} // namespace

namespace {

// A date field's number read from its date is the number that as_number
// reads from its text, whether or not the text is a date of eight digits.
TEST(AsDateNumber, IsTheFieldsNumberForEveryText) {
  using namespace primitives_test;
  bind_layout();
  const std::string_view texts[] = {"20040731", "20041399",   "99999999", "19000229",  "00000000",
                                    "18991231", "01/02/2004", "2004073",  "200407311", "",
                                    "X0040731", " 2004073",   "2004-7-31"};
  for (int format : kFormats) {
    for (std::string_view text : texts) {
      SCOPED_TRACE(std::string(format_name(format)) + " \"" + std::string(text) + "\"");
      load_with(DATE, text, format);
      const uint32_t expected = vora::as_number(DATE);
      EXPECT_EQ(vora::as_date_number(DATE), expected);
      // Asked again on the same line, from the kept date.
      EXPECT_EQ(vora::as_date_number(DATE), expected);
    }
  }
}

} // namespace

// dates_test.cpp - parsing, re-formatting and comparing field dates.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "line_harness.h"
#include "test_layout.h"
#include "vora/dates.h"
#include "vora/fields.h"

namespace {

using namespace primitives_test;

// Every test of this suite runs once per input format.
class DatesInFormat : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override { bind_layout(); }
  // GetParam is the input format of the running instance, so one table of values is put through
  // each format in kFormats.
  void load(std::string_view value) { load_with(DATE, value, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Formats, DatesInFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<int> &info) {
                           // The name becomes part of the test's name. GoogleTest accepts only
                           // letters, digits and underscores there and no duplicates, so
                           // format_name must give a distinct name of that form for each format.
                           return std::string(format_name(info.param));
                         });

// One field value with what parsing must make of it. An empty text marks a value that must be
// rejected; its year, month and day are then never compared, and the zeros only fill the row.
struct DateCase {
  std::string_view value;
  std::string_view text; // date_text; empty when the date is rejected
  unsigned year, month, day;
};

// Rows to keep in step with the parser: 29 February needs a leap year (2000 is one, 1900 is not),
// both separators must be the same, the year has four digits and starts at 1900, and a year-first
// date has no separators. All nines are accepted in three spellings, while nines in only some of
// the parts are rejected.
constexpr DateCase kDateCases[] = {
    {"29/02/2004", "29/02/2004", 2004, 2, 29},
    {"2/29/2004", "", 0, 0, 0},
    {"29/02/1900", "", 0, 0, 0},
    {"29/02/2000", "29/02/2000", 2000, 2, 29},
    {"31/04/2004", "", 0, 0, 0},
    {"30/04/2004", "30/04/2004", 2004, 4, 30},
    {"31/12/9999", "31/12/9999", 9999, 12, 31},
    {"99/99/9999", "99/99/9999", 9999, 99, 99},
    {"99-99-9999", "99/99/9999", 9999, 99, 99},
    {"99999999", "99/99/9999", 9999, 99, 99},
    {"99/12/9999", "", 0, 0, 0},
    {"31/99/9999", "", 0, 0, 0},
    {"99/99/2004", "", 0, 0, 0},
    {"00/01/2004", "", 0, 0, 0},
    {"01/00/2004", "", 0, 0, 0},
    {"01/13/2004", "", 0, 0, 0},
    {"01/01/1899", "", 0, 0, 0},
    {"1/1/1900", "01/01/1900", 1900, 1, 1},
    {"01/02-2004", "", 0, 0, 0},
    {"2004-02-01", "", 0, 0, 0},
    {"2004/02/01", "", 0, 0, 0},
    {"1/2/04", "", 0, 0, 0},
    {"1/2/2004", "01/02/2004", 2004, 2, 1},
    {"1/02/2004", "01/02/2004", 2004, 2, 1},
    {"01/2/2004", "01/02/2004", 2004, 2, 1},
    {"01-02-2004", "01/02/2004", 2004, 2, 1},
    {"1-2-2004", "01/02/2004", 2004, 2, 1},
    {"1-02-2004", "01/02/2004", 2004, 2, 1},
    {"01-2-2004", "01/02/2004", 2004, 2, 1},
    {"20040201", "01/02/2004", 2004, 2, 1},
    {"19000101", "01/01/1900", 1900, 1, 1},
    {"20041301", "", 0, 0, 0},
    {"20040230", "", 0, 0, 0},
    {"18991231", "", 0, 0, 0},
    {"2004021", "", 0, 0, 0},
    // Eight characters are tested as digits all at once: the characters
    // next to the digits, and digits in the wrong half, are no digits.
    {"20040229", "29/02/2004", 2004, 2, 29},
    {"19000229", "", 0, 0, 0},
    {"99991231", "31/12/9999", 9999, 12, 31},
    {"00000000", "", 0, 0, 0},
    {"2004020/", "", 0, 0, 0},
    {"/0040201", "", 0, 0, 0},
    {"2004:201", "", 0, 0, 0},
    {"200402\xb0"
     "1",
     "", 0, 0, 0},
    {"2004p201", "", 0, 0, 0},
    {"2004 201", "", 0, 0, 0},
    {"19991299", "", 0, 0, 0},
    {"10000101", "", 0, 0, 0},
    {" 1/2/2004", "", 0, 0, 0},
    {"01.02.2004", "", 0, 0, 0},
    {"", "", 0, 0, 0},
};

TEST_P(DatesInFormat, ParseDateAndDateText) {
  for (const DateCase &c : kDateCases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\"");
    load(c.value);
    const bool valid = !c.text.empty();
    // No valid row expects year 1, so a parse that reports success without filling the triple
    // fails below. What the triple holds after a rejection is not tested.
    vora::DateTriple d{1, 1, 1};
    EXPECT_EQ(vora::parse_date(DATE, &d), valid ? 1 : 0);
    // Without a triple to fill, the answer must be the same.
    EXPECT_EQ(vora::parse_date(DATE), valid ? 1 : 0);
    if (valid) {
      EXPECT_EQ(d.year, c.year);
      EXPECT_EQ(d.month, c.month);
      EXPECT_EQ(d.day, c.day);
    }
    const std::string_view text = vora::date_text(DATE);
    EXPECT_EQ(text, c.text);
    // This reads one character past the view, so date_text must return text with a NUL behind it,
    // for a rejected date too. A view with a null pointer would break here.
    EXPECT_EQ(text.data()[text.size()], '\0');
  }
}

// This check is narrower than parse_date: 01/02/2004 is a date there but gives 0 here. Eight
// digits alone are not enough either, as 20040230 is refused, while 99999999 passes.
TEST_P(DatesInFormat, IsDate8WantsEightDigitsYearFirst) {
  struct Case {
    std::string_view value;
    int expected;
  };
  static constexpr Case cases[] = {
      {"01/02/2004", 0},
      {"20040201", 1},
      {"20040230", 0},
      {"99999999", 1},
      {"2004020", 0},
      {"200402011", 0},
      {"1-2-2004", 0},
      {"", 0},
      {"20041231", 1},
      {"2004123:", 0},
      {"2004123/", 0},
      {"\xb0"
       "2004123",
       0},
      {"20040100", 0},
      {"19000101", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\"");
    load(c.value);
    EXPECT_EQ(vora::is_date8(DATE), c.expected);
  }
}

// The date field holds the whole token in delimited input, so a longer text
// is no date even when it begins with one.
TEST(ParseDate, ADelimitedTokenIsReadWhole) {
  bind_layout();
  // Only the delimited formats are run, because the rule is about tokens, which fixed columns do
  // not have.
  for (int format : {kComma, kTab}) {
    SCOPED_TRACE(format_name(format));
    load_with(DATE, "01/02/2004x", format);
    EXPECT_EQ(vora::parse_date(DATE), 0);
    EXPECT_EQ(vora::date_text(DATE), "");
  }
}

TEST(DateDiff, Table) {
  struct Case {
    // Kind 1 subtracts the years, kind 2 the month numbers alone and kind 3 whole days. March 2004
    // against January 2005 is therefore 3 - 1 = 2 for kind 2, with the years ignored. The kinds 0,
    // 4 and -1 give 268435455 whatever the dates.
    int kind;
    std::string_view a, b;
    // The result is a minus b, so it is negative when a is the earlier. A part missing from the
    // text counts as 0: the month of "01/02" against an empty text gives 2, its year 0.
    long expected;
  };
  static constexpr Case cases[] = {
      {3, "01/03/2004", "29/02/2004", 1},
      {3, "01/01/2001", "31/12/2000", 1},
      {3, "29/02/2004", "01/03/2004", -1},
      {3, "01/01/1901", "01/01/1900", 365},
      {3, "01/01/2005", "01/01/2004", 366},
      {3, "31/07/2004", "31/07/2004", 0},
      {1, "31/12/2004", "01/01/2005", -1},
      {1, "01/01/2005", "31/12/2004", 1},
      {2, "15/03/2004", "01/01/2005", 2},
      {2, "01/02", "", 2},
      {1, "01/02", "", 0},
      // Fixed columns: in 1/2/2004 the month's columns hold "/2", the year's "004".
      {1, "1/2/2004", "", 4},
      {2, "1/2/2004", "", 0},
      {1, " 1/ 2/ 200", "", 200},
      {1, "01/01/-200", "", -200},
      {1, "01/01/20041", "", 2004},
      {0, "01/01/2004", "01/01/2003", 268435455},
      {4, "01/01/2004", "01/01/2003", 268435455},
      {-1, "", "", 268435455},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " of \"" + std::string(c.a) + "\" and \"" +
                 std::string(c.b) + "\"");
    EXPECT_EQ(vora::date_diff(c.kind, c.a, c.b), c.expected);
  }
}

TEST(DateDiff, TheEmptyAndTheAllNinesDates) {
  // An empty date_text compares earlier than every real date.
  EXPECT_LT(vora::date_diff(3, "", "31/12/9999"), 0);
  // This is the closest case: 01/01/1900 is the earliest date that parses and is day 0, and
  // day_number(0, 0, 0) is just below it at -1.
  EXPECT_LT(vora::date_diff(3, "", "01/01/1900"), 0);
  // The all-nines date is later than every real date and equal to itself.
  EXPECT_GT(vora::date_diff(3, "99/99/9999", "31/12/9999"), 0);
  EXPECT_LT(vora::date_diff(3, "31/12/9999", "99/99/9999"), 0);
  EXPECT_EQ(vora::date_diff(3, "99/99/9999", "99/99/9999"), 0);
}

TEST(DateDiff, TakesADateTextResult) {
  bind_layout();
  load_with(DATE, "20040731", kComma);
  EXPECT_EQ(vora::date_diff(3, vora::date_text(DATE), "31/07/2004"), 0);
  EXPECT_EQ(vora::date_diff(3, vora::date_text(DATE), "30/07/2004"), 1);
  load_with(DATE, "99999999", kFixed);
  EXPECT_GT(vora::date_diff(3, vora::date_text(DATE), "31/12/9999"), 0);
  load_with(DATE, "31/02/2004", kTab);
  // 31 February is rejected, so date_text is empty and the difference is negative, just as for a
  // real but earlier date. The sign alone does not tell the two apart.
  EXPECT_LT(vora::date_diff(3, vora::date_text(DATE), "31/07/2004"), 0);
}

// Day numbers counted the long way: the lengths of the whole years since 1900,
// of the whole months of the year, and the day.
long counted_day_number(int day, int month, int year) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = vora::is_leap_year(static_cast<unsigned>(year));
  long n = 0;
  // For a year up to 1900 this loop adds nothing, so day_number is expected to count such years
  // from 0 as well.
  for (int y = 1900; y < year; ++y)
    n += vora::is_leap_year(static_cast<unsigned>(y)) ? 366 : 365;
  // A month of 1 or less adds no days. The table has twelve lengths, so month must not exceed 13.
  for (int m = 1; m < month; ++m)
    n += m == 2 && leap ? 29 : lengths[m - 1];
  // Taking off 1 makes 1 January 1900 day 0. For 1 March 1900 the sum is 31 + 28 + 1 - 1 = 59. The
  // day is not checked against the month's length, only added.
  return n + day - 1;
}

TEST(DayNumber, KnownDays) {
  EXPECT_EQ(vora::day_number(1, 1, 1900), 0);
  EXPECT_EQ(vora::day_number(1, 3, 1900), 59);
  EXPECT_EQ(vora::day_number(1, 1, 1901), 365);
  // The years 1900 to 1999 have 100 * 365 days plus 24 leap days, from 1904 to 1996, which is
  // 36524. 1 March 2000 is 31 + 29 days later.
  EXPECT_EQ(vora::day_number(1, 1, 2000), 36524);
  EXPECT_EQ(vora::day_number(1, 3, 2000), 36584);
  EXPECT_EQ(vora::day_number(0, 0, 0), -1);
}

TEST(DayNumber, AgreesWithCountingTheYears) {
  // Days outside a month are included on purpose: day_number must carry them on in a straight
  // line, not reject or clamp them.
  static const int days[] = {-3, 0, 1, 2, 15, 28, 29, 30, 31, 45};
  auto check = [](int year) {
    for (int month = -1; month <= 12; ++month) {
      for (int day : days) {
        const long expected = counted_day_number(day, month, year);
        const long got = vora::day_number(day, month, year);
        if (got != expected) {
          ADD_FAILURE() << "day_number(" << day << ", " << month << ", " << year << ") is " << got
                        << ", counted " << expected;
          return false;
        }
      }
    }
    return true;
  };
  // The range takes in years before 1900, the centuries 2100, 2200 and 2300 without a leap day,
  // and 2000 and 2400 with one. It stops at the first year that differs, to keep a failure short.
  for (int year = 1880; year <= 2500; ++year) {
    if (!check(year))
      return;
  }
  for (int year : {-4, 0, 1899, 3999, 4000, 4001, 8000, 9996, 9999, 10000})
    check(year);
}

// A month above 12 has no length; it counts the whole year.
TEST(DayNumber, AMonthAbove12CountsTheWholeYear) {
  for (int year : {1900, 2000, 2004, 2100, 9999}) {
    for (int month : {13, 50, 99}) {
      // Day 5 lies 4 days after day 1, so 5/13/1900 must be 365 + 4 = 369, the same as 5 January
      // 1901.
      EXPECT_EQ(vora::day_number(5, month, year), vora::day_number(1, 1, year + 1) + 4)
          << month << "/" << year;
    }
  }
  // By the same rule 99/99/9999 is 98 days after 1 January 10000, which puts it later than the
  // last real date.
  EXPECT_GT(vora::day_number(99, 99, 9999), vora::day_number(31, 12, 9999));
}

// date_of_day_number undoes days_since_1900 on every real date from 1900 to
// 9999, and the day numbers it walks are consecutive.
TEST(DayNumber, DateOfDayNumberIsTheInverse) {
  // Being evaluated at compile time, this also requires both functions to stay constexpr.
  static_assert(vora::date_of_day_number(vora::days_since_1900(29, 2, 2004)).day == 29);
  long n = 0;
  for (int year = 1900; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      // Outside February the formula gives 31 for odd months up to July and for even months from
      // August: 7 + 0 is odd, 8 + 1 is odd, 9 + 1 is even and gives 30.
      const int length = month == 2 ? (vora::is_leap_year(static_cast<unsigned>(year)) ? 29 : 28)
                                    : 30 + ((month + month / 8) % 2);
      // The day number n is never reset between months or years, and that is what proves there are
      // no gaps or repeats.
      for (int day = 1; day <= length; ++day, ++n) {
        const vora::DateTriple d = vora::date_of_day_number(n);
        if (d.year != static_cast<unsigned>(year) || d.month != static_cast<unsigned>(month) ||
            d.day != static_cast<unsigned>(day) || vora::days_since_1900(day, month, year) != n) {
          ADD_FAILURE() << "day " << n << " is " << d.day << "/" << d.month << "/" << d.year
                        << ", not " << day << "/" << month << "/" << year;
          return;
        }
      }
    }
  }
}

} // namespace

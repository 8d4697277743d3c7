// dates.h - parsing, re-formatting and comparing the dates of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vora/fields.h"

namespace vora {

struct DateTriple {
  unsigned year;
  unsigned month;
  unsigned day;
};

// 1 if field i holds a valid date in one of the nine accepted forms.
int parse_date(int i, DateTriple *out = nullptr);
// 1 if field i is eight digits (yyyymmdd) and a valid date.
inline int is_date8(int i);
// Field i's date as dd/mm/yyyy, or the empty text.
std::string_view date_text(int i);
// Days from 1 January 1900 (day 0).
long day_number(int day, int month, int year);
// Kind 1 years, 2 months, 3 days of a minus b; other kinds 268435455.
long date_diff(int kind, std::string_view a, std::string_view b);

// day_number, for constant dates too.  A month above 12 counts the whole
// year, so the all-nines date lies after every real date.
constexpr long days_since_1900(long day, long month, long year) {
  const auto leap = [](long y) { return is_leap_year(static_cast<unsigned>(y)) != 0; };
  const auto leap_years_through = [](long y) { return y / 4 - y / 100 + y / 400; };
  constexpr long before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  long n = 0;
  if (year > 1900)
    n += 365 * (year - 1900) + leap_years_through(year - 1) - leap_years_through(1899);
  if (month > 12) {
    n += leap(year) ? 366 : 365;
  } else if (month > 1) {
    n += before_month[month - 1];
    if (leap(year) && month > 2)
      ++n;
  }
  return n + day - 1;
}

// The date whose days_since_1900 is n, for n from 0 (1 January 1900) on:
// the inverse of days_since_1900 for real dates.
constexpr DateTriple date_of_day_number(long n) {
  long year = 1900 + n / 366; // never after the date's year
  while (days_since_1900(1, 1, year + 1) <= n)
    ++year;
  long month = 1;
  while (month < 12 && days_since_1900(1, month + 1, year) <= n)
    ++month;
  const long day = n - days_since_1900(1, month, year) + 1;
  return {static_cast<unsigned>(year), static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

// A day/month/year literal of the rule sets, "dd/mm/yyyy" in digits, with
// its day number worked out when the program is compiled:
// DmyDate{"31/07/2004"}.  Its day number is the one that date_diff(3, ...)
// gives the same text.
struct DmyDate {
  long day_number;
  template <size_t N> consteval DmyDate(const char (&text)[N]) : day_number(0) {
    static_assert(N == 11, "a date literal is written dd/mm/yyyy");
    const auto digit = [&text](size_t k) {
      if (text[k] < '0' || text[k] > '9')
        throw "a date literal is written dd/mm/yyyy in digits";
      return static_cast<long>(text[k] - '0');
    };
    if (text[2] != '/' || text[5] != '/')
      throw "a date literal is written dd/mm/yyyy";
    day_number = days_since_1900(digit(0) * 10 + digit(1), digit(3) * 10 + digit(4),
                                 ((digit(6) * 10 + digit(7)) * 10 + digit(8)) * 10 + digit(9));
  }

  // The date of a day number (a RuleDay's).
  static constexpr DmyDate of_day_number(long n) { return DmyDate(n, 0); }

private:
  constexpr DmyDate(long n, int) : day_number(n) {}
};

// A day that rules compare dates with, written yyyymmdd (20040731): one
// constant serves a rule that compares a date (it stands for the DmyDate of
// the same day), a rule that compares the eight digits as a number, and the
// generator of sample returns, which writes dates on either side of it.
struct RuleDay {
  int yyyymmdd;

  constexpr long day_number() const {
    return days_since_1900(yyyymmdd % 100, yyyymmdd / 100 % 100, yyyymmdd / 10000);
  }
  consteval operator DmyDate() const { return DmyDate::of_day_number(day_number()); }
  // The day after and the day before.
  constexpr RuleDay next() const { return of_day_number(day_number() + 1); }
  constexpr RuleDay previous() const { return of_day_number(day_number() - 1); }

  static constexpr RuleDay of_day_number(long n) {
    const DateTriple d = date_of_day_number(n);
    return {static_cast<int>(d.year * 10000 + d.month * 100 + d.day)};
  }
};

// The period of a return: 1 August 2003 to 31 July 2004.  The rules of both
// records, their messages in the kit's rule lists and the generator of sample
// returns all measure dates against these days.
constexpr RuleDay kPeriodEnd{20040731};         // the last day of the period
constexpr RuleDay kPreviousPeriodEnd{20030731}; // the last day of the period before

// What field i's text holds as a date, worked out once per line for the
// rule sets' comparisons.  day_number is that of date_text(i) as date_diff
// reads it: day_number of the date, or -1 (the empty text's) when the field
// holds no date; so date_diff(3, date_text(i), d) is
// field_date(i).day_number - d.day_number.
struct FieldDate {
  bool valid;        // parse_date(i)
  bool eight_digits; // the text is eight digits (the form of is_date8)
  bool all_nines;    // the date is 99/99/9999
  DateTriple date;   // the date when valid
  long day_number;
  uint32_t number; // the eight digits read as a number (when eight_digits)
};
namespace detail {
// A field's date and the token table's generation of the line it was worked
// out for (0: nothing kept; a table that holds a line has a later one).
struct KeptDate {
  unsigned long generation = 0;
  FieldDate date{};
};
constexpr int kKeptDates = 64; // one per entry of the token table
// The calling thread's kept dates, by field.
extern constinit thread_local KeptDate kept_dates[kKeptDates];
// field_date of a field whose date is not kept, or not kept yet.
const FieldDate &read_field_date(int i);
} // namespace detail

// The result stays valid until the next line is split (or, for a field that
// the token table does not hold, until the next call).
inline const FieldDate &field_date(int i) {
  trace_field_read(i);
  if (static_cast<unsigned>(i) < static_cast<unsigned>(detail::kKeptDates)) {
    const detail::KeptDate &k = detail::kept_dates[i];
    if (kept_for_field(i, k.generation))
      return k.date;
  }
  return detail::read_field_date(i);
}

inline int is_date8(int i) {
  const FieldDate &d = field_date(i);
  return d.eight_digits && d.valid ? 1 : 0;
}

} // namespace vora

// dates.cpp - parsing, re-formatting and comparing the dates of fields.
//
// A field date is accepted in nine forms (day/month/year with "/" or "-"
// separators and one- or two-digit day and month, or yyyymmdd); date_text
// writes it back as dd/mm/yyyy, and date_diff compares two such texts, by
// day numbers counted from 1 January 1900.  The all-nines date (99/99/9999)
// stands for "no end" and is accepted as a date.
#include "vora/dates.h"

#include <cstdio>
#include <cstring>

#include "vora/fields.h"

namespace vora {

namespace {

// The accepted masks, tried in this order.
constexpr std::string_view kDateMasks[] = {
    "nn?/nn?/nnnn", "n?/n?/nnnn",  "n?/nn?/nnnn", "nn?/n?/nnnn", "nn?-nn?-nnnn",
    "n?-n?-nnnn",   "n?-nn?-nnnn", "nn?-n?-nnnn", "nnnnnnnn",
};

constexpr unsigned kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of a common year before the first of each month.
constexpr long kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

char date_buffer[16]; // date_text's result

// Value of the digits of t (which holds digits only).
unsigned digits_value(std::string_view t) {
  unsigned v = 0;
  for (char c : t)
    v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

unsigned month_length(unsigned month, unsigned year) {
  if (month == 2 && is_leap_year(year))
    return 29;
  return kMonthLength[month - 1];
}

// Leap years from year 1 up to and including y (y >= 0).
long leap_years_through(long y) {
  return y / 4 - y / 100 + y / 400;
}

// The decimal integer prefix of t as strtol reads it (white space, sign,
// digits); 0 without digits.  t is at most a few characters long.
long prefix_value(std::string_view t) {
  size_t k = 0;
  while (k < t.size() && is_space_char(static_cast<unsigned char>(t[k])))
    ++k;
  bool negative = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) {
    negative = t[k] == '-';
    ++k;
  }
  long v = 0;
  for (; k < t.size() && is_digit_char(static_cast<unsigned char>(t[k])); ++k)
    v = v * 10 + (t[k] - '0');
  return negative ? -v : v;
}

// The characters [from, from + len) of t, or what of them t holds.
std::string_view part(std::string_view t, size_t from, size_t len) {
  if (from >= t.size())
    return {};
  return t.substr(from, len);
}

// A day/month/year text read as date_diff reads it.
struct DmyParts {
  long day;
  long month;
  long year;
};

DmyParts read_dmy(std::string_view t) {
  return {prefix_value(part(t, 0, 2)), prefix_value(part(t, 3, 2)), prefix_value(part(t, 6, 4))};
}

} // namespace

// 1 if field i holds a valid date in one of the nine forms; the date goes to
// out when given.
int parse_date(int i, DateTriple *out) {
  const std::string_view t = field_view(i);
  bool matched = false;
  for (std::string_view mask : kDateMasks) {
    if (matches_mask(t, mask)) {
      matched = true;
      break;
    }
  }
  if (!matched)
    return 0;
  DateTriple d{};
  const size_t first = t.find_first_of("/-");
  if (first == std::string_view::npos) {
    d.year = digits_value(t.substr(0, 4));
    d.month = digits_value(t.substr(4, 2));
    d.day = digits_value(t.substr(6, 2));
  } else {
    const size_t second = t.find_first_of("/-", first + 1);
    d.day = digits_value(t.substr(0, first));
    d.month = digits_value(t.substr(first + 1, second - first - 1));
    d.year = digits_value(t.substr(second + 1));
  }
  const bool all_nines = d.day == 99 && d.month == 99 && d.year == 9999;
  if (d.year < 1900 || d.year > 9999)
    return 0;
  if ((d.month < 1 || d.month > 12) && !all_nines)
    return 0;
  if (!all_nines && (d.day < 1 || d.day > month_length(d.month, d.year)))
    return 0;
  if (out != nullptr)
    *out = d;
  return 1;
}

// 1 if field i is a valid date written as eight digits, year first.
int is_date8(int i) {
  return matches_mask(field_view(i), "nnnnnnnn") && parse_date(i) ? 1 : 0;
}

// Field i's date as dd/mm/yyyy, or the empty text when it is no date.
std::string_view date_text(int i) {
  DateTriple d{};
  if (!parse_date(i, &d))
    return {"", 0};
  const int n =
      std::snprintf(date_buffer, sizeof date_buffer, "%02i/%02i/%04i", static_cast<int>(d.day),
                    static_cast<int>(d.month), static_cast<int>(d.year));
  if (n < 0)
    return {"", 0};
  const size_t len =
      static_cast<size_t>(n) < sizeof date_buffer ? static_cast<size_t>(n) : sizeof date_buffer - 1;
  return {date_buffer, len};
}

// Days from 1 January 1900 (day 0): the days of the whole years from 1900 to
// year - 1, of the whole months of year before month, and day - 1.  Years
// before 1901 and months before February contribute nothing.  A month above
// 12 counts the whole of year, so the all-nines date (day 99 of month 99 of
// 9999) lies 98 days after 1 January 10000: later than 31/12/9999 and every
// other real date, and equal only to itself.
long day_number(int day, int month, int year) {
  long n = 0;
  if (year > 1900) {
    const long y = year;
    n += 365 * (y - 1900) + leap_years_through(y - 1) - leap_years_through(1899);
  }
  const bool leap = is_leap_year(static_cast<unsigned>(year));
  if (month > 12) {
    n += leap ? 366 : 365;
  } else if (month > 1) {
    n += kDaysBeforeMonth[month - 1];
    if (leap && month > 2)
      ++n;
  }
  return n + day - 1;
}

// a minus b, two day/month/year texts: kind 1 in years, 2 in months (the
// month numbers alone), 3 in days; any other kind 268435455.  A part that a
// text does not reach, or that has no digits, counts as 0.
long date_diff(int kind, std::string_view a, std::string_view b) {
  // Copies of both texts, so that either may be a result that the reading
  // would otherwise overwrite (date_text).
  char copy_a[11] = {};
  char copy_b[11] = {};
  const size_t na = a.size() < 10 ? a.size() : 10;
  const size_t nb = b.size() < 10 ? b.size() : 10;
  if (na > 0)
    std::memcpy(copy_a, a.data(), na);
  if (nb > 0)
    std::memcpy(copy_b, b.data(), nb);
  const DmyParts pa = read_dmy({copy_a, na});
  const DmyParts pb = read_dmy({copy_b, nb});
  switch (kind) {
  case 1:
    return pa.year - pb.year;
  case 2:
    return pa.month - pb.month;
  case 3:
    return day_number(static_cast<int>(pa.day), static_cast<int>(pa.month),
                      static_cast<int>(pa.year)) -
           day_number(static_cast<int>(pb.day), static_cast<int>(pb.month),
                      static_cast<int>(pb.year));
  default:
    return 268435455;
  }
}

} // namespace vora

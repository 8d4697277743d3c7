// dates.cpp - parsing, re-formatting and comparing the dates of fields.
//
// A field date is accepted in nine forms (day/month/year with "/" or "-"
// separators and one- or two-digit day and month, or yyyymmdd); date_text
// writes it back as dd/mm/yyyy, and date_diff compares two such texts, by
// day numbers counted from 1 January 1900.  The all-nines date (99/99/9999)
// stands for "no end" and is accepted as a date.
//
// A rule set asks about the same date fields many times per line, so each
// field's date is parsed once per line: the result is kept with the token
// table's generation, which changes whenever a line is split.
#include "vora/dates.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "line_tokens.h"
#include "vora/decimal.h"
#include "vora/fields.h"

namespace vora {

namespace {

constexpr unsigned kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The results, one set per validating thread.
constinit thread_local char date_buffer[16]; // date_text's result

// A day/month/year text as date_diff reads it: the day at characters 1 and
// 2, the month at 4 and 5, the year at 7 to 10, each a decimal prefix (white
// space, sign, digits) that counts 0 when the text ends before it or it has
// no digits.
struct DmyParts {
  long day;
  long month;
  long year;
};

DmyParts read_dmy(std::string_view t) {
  const auto number = [t](size_t from, size_t len) -> long {
    if (from >= t.size())
      return 0;
    return static_cast<long>(read_decimal_prefix(t.substr(from, len)).value);
  };
  return {number(0, 2), number(3, 2), number(6, 4)};
}

// The day number of a day/month/year text as date_diff(3, ...) reads it.
long dmy_day_number(std::string_view t) {
  const DmyParts p = read_dmy(t);
  return days_since_1900(p.day, p.month, p.year);
}

constinit thread_local FieldDate
    uncached_date{}; // field_date's result for a field the table does not hold

unsigned month_length(unsigned month, unsigned year) {
  if (month == 2 && is_leap_year(year))
    return 29;
  return kMonthLength[month - 1];
}

bool digit_at(std::string_view t, size_t k) {
  return k < t.size() && is_digit_char(static_cast<unsigned char>(t[k]));
}

unsigned digit(char c) {
  return static_cast<unsigned>(c - '0');
}

// The number of the one or two digits of t from k, which end at a separator;
// k moves past them.  False unless there are one or two.
bool read_short_number(std::string_view t, size_t &k, unsigned &value) {
  if (!digit_at(t, k))
    return false;
  value = digit(t[k++]);
  if (digit_at(t, k))
    value = value * 10 + digit(t[k++]);
  return true;
}

// days_since_1900 of a date that parse_text accepts (a year from 1900 to
// 9999, a month from 1 to 12 or the all-nines date), in unsigned numbers,
// whose divisions by constants are cheaper.
long accepted_day_number(unsigned day, unsigned month, unsigned year) {
  static constexpr unsigned kBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                                181, 212, 243, 273, 304, 334};
  constexpr unsigned kLeapDaysBefore1900 = 1899 / 4 - 1899 / 100 + 1899 / 400;
  const unsigned before = year - 1;
  unsigned n = 365 * (year - 1900) + before / 4 - before / 100 + before / 400 - kLeapDaysBefore1900;
  const bool leap = is_leap_year(year) != 0;
  if (month > 12)
    n += leap ? 366 : 365;
  else
    n += kBeforeMonth[month - 1] + (leap && month > 2 ? 1 : 0);
  return static_cast<long>(n + day) - 1;
}

// parse_text of the eight digits at s, year first: the usual date, tested
// and counted from the digits' pairs at once.  A year's leap day rests on
// its last two digits, or on its century when they are 00.
[[gnu::always_inline]] inline void parse_eight_digits(const char *s, FieldDate &p) {
  constexpr uint64_t kAllNines = 99 * 0x0001000100010001ull; // 99 in every pair
  static constexpr unsigned kBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                                181, 212, 243, 273, 304, 334};
  constexpr unsigned kLeapDaysBefore1900 = 1899 / 4 - 1899 / 100 + 1899 / 400;
  const uint64_t pairs = digit_pairs(s);
  p.valid = false;
  p.eight_digits = true;
  p.all_nines = false;
  p.day_number = days_since_1900(0, 0, 0); // the empty date_text
  p.number = static_cast<uint32_t>(((pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF)) * 10000 +
                                   (pairs >> 32 & 0xFF) * 100 + (pairs >> 48));
  if (pairs == kAllNines) {
    p.valid = true;
    p.all_nines = true;
    p.date = {9999, 99, 99};
    p.day_number = days_since_1900(99, 99, 9999);
    return;
  }
  const unsigned century = static_cast<unsigned>(pairs & 0xFF);
  const unsigned yy = static_cast<unsigned>(pairs >> 16 & 0xFF);
  const unsigned month = static_cast<unsigned>(pairs >> 32 & 0xFF);
  const unsigned day = static_cast<unsigned>(pairs >> 48);
  if (century < 19 || month - 1 > 11 || day == 0)
    return;
  const bool leap = yy != 0 ? yy % 4 == 0 : century % 4 == 0;
  const unsigned leap_day = leap && month > 2 ? 1 : 0;
  if (day > kMonthLength[month - 1] + (leap && month == 2 ? 1 : 0))
    return;
  const unsigned year = century * 100 + yy;
  const unsigned before = year - 1;
  const unsigned hundreds = before / 100;
  p.valid = true;
  p.date = {year, month, day};
  p.day_number = static_cast<long>(365 * (year - 1900) + before / 4 - hundreds + hundreds / 4 -
                                   kLeapDaysBefore1900 + kBeforeMonth[month - 1] + leap_day + day) -
                 1;
}

// Parses t in the accepted forms, which are those of the masks
// "nn?/nn?/nnnn", "n?/n?/nnnn", "n?/nn?/nnnn", "nn?/n?/nnnn", the same four
// with "-", and "nnnnnnnn": one or two digits of day, a separator, one or two
// digits of month, the same separator and four digits of year; or eight
// digits, year first.  Then the date must exist (or be the all-nines date).
[[gnu::noinline]] void parse_other_text(std::string_view t, FieldDate &p) {
  p.valid = false;
  p.all_nines = false;
  p.day_number = days_since_1900(0, 0, 0); // the empty date_text
  DateTriple d{};
  const bool eight = t.size() == 8 && are_eight_digits(t.data());
  p.eight_digits = eight;
  if (eight) {
    const uint64_t pairs = digit_pairs(t.data());
    d.year = static_cast<unsigned>(pairs & 0xFF) * 100 + static_cast<unsigned>(pairs >> 16 & 0xFF);
    d.month = static_cast<unsigned>(pairs >> 32 & 0xFF);
    d.day = static_cast<unsigned>(pairs >> 48);
  } else {
    size_t k = 0;
    if (!read_short_number(t, k, d.day) || k >= t.size() || (t[k] != '/' && t[k] != '-'))
      return;
    const char separator = t[k++];
    if (!read_short_number(t, k, d.month) || k >= t.size() || t[k] != separator)
      return;
    ++k;
    if (t.size() - k != 4 || !digit_at(t, k) || !digit_at(t, k + 1) || !digit_at(t, k + 2) ||
        !digit_at(t, k + 3))
      return;
    d.year = digit(t[k]) * 1000 + digit(t[k + 1]) * 100 + digit(t[k + 2]) * 10 + digit(t[k + 3]);
  }
  const bool all_nines = d.day == 99 && d.month == 99 && d.year == 9999;
  if (d.year < 1900 || d.year > 9999)
    return;
  if ((d.month < 1 || d.month > 12) && !all_nines)
    return;
  if (!all_nines && (d.day < 1 || d.day > month_length(d.month, d.year)))
    return;
  p.valid = true;
  p.all_nines = all_nines;
  p.date = d;
  p.day_number = accepted_day_number(d.day, d.month, d.year);
}

// Parses t as parse_other_text does, the usual eight digits without a call.
void parse_text(std::string_view t, FieldDate &p) {
  if (t.size() == 8 && are_eight_digits(t.data())) {
    parse_eight_digits(t.data(), p);
    return;
  }
  parse_other_text(t, p);
}

} // namespace

static_assert(detail::kKeptDates == kMaxLineTokens);
constinit thread_local detail::KeptDate detail::kept_dates[detail::kKeptDates];

// Parses field i's date, and keeps it when the token table holds the field.
[[gnu::noinline]] const FieldDate &detail::read_field_date(int i) {
  const std::string_view text = field_view(i);
  if (!line_token_held(i)) {
    parse_text(text, uncached_date);
    return uncached_date;
  }
  KeptDate &k = kept_dates[i];
  parse_text(text, k.date);
  k.generation = line_tokens().generation;
  return k.date;
}

namespace {

// Writes the two digits of v (below 100) at out.
void put_two(char *out, unsigned v) {
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
}

} // namespace

// 1 if field i holds a valid date in one of the nine forms; the date goes to
// out when given.
int parse_date(int i, DateTriple *out) {
  const FieldDate &d = field_date(i);
  if (!d.valid)
    return 0;
  if (out != nullptr)
    *out = d.date;
  return 1;
}

// Field i's date as dd/mm/yyyy, or the empty text when it is no date.  The
// parts of a valid date fill their columns exactly ("%02i/%02i/%04i").
std::string_view date_text(int i) {
  DateTriple d{};
  if (!parse_date(i, &d))
    return {"", 0};
  put_two(date_buffer, d.day);
  date_buffer[2] = '/';
  put_two(date_buffer + 3, d.month);
  date_buffer[5] = '/';
  put_two(date_buffer + 6, d.year / 100);
  put_two(date_buffer + 8, d.year % 100);
  date_buffer[10] = '\0';
  return {date_buffer, 10};
}

// Days from 1 January 1900 (day 0): the days of the whole years from 1900 to
// year - 1, of the whole months of year before month, and day - 1.  Years
// before 1901 and months before February contribute nothing.  A month above
// 12 counts the whole of year, so the all-nines date (day 99 of month 99 of
// 9999) lies 98 days after 1 January 10000: later than 31/12/9999 and every
// other real date, and equal only to itself.
long day_number(int day, int month, int year) {
  return days_since_1900(day, month, year);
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
  const std::string_view ta{copy_a, na};
  const std::string_view tb{copy_b, nb};
  switch (kind) {
  case 1:
    return read_dmy(ta).year - read_dmy(tb).year;
  case 2:
    return read_dmy(ta).month - read_dmy(tb).month;
  case 3:
    return dmy_day_number(ta) - dmy_day_number(tb);
  default:
    return 268435455;
  }
}

} // namespace vora

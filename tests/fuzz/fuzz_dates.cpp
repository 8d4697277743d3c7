// fuzz_dates.cpp - fuzz target: parse_date, is_date8, date_text, day_number
// and date_diff.
//
// Each input gives three arbitrary texts and one generated date:
//   - every text goes through parse_date, is_date8 and date_text; a date that
//     is accepted is re-formatted as dd/mm/yyyy, and that text must parse to
//     the same date again;
//   - date_diff of the texts must be antisymmetric and zero on equal texts in
//     every kind, additive over three texts in kind 3 (days), and 268435455 in
//     any other kind;
//   - the generated date (year 1000 to 9999, month and day 0 to 99) is
//     written in one of the nine accepted forms; it must be accepted exactly
//     when it is a real Gregorian date from 1900 on, or the all-nines date,
//     and its day number must agree with an independent civil-day count.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "vora/dates.h"
#include "vora/fields.h"

namespace {

constexpr long kOtherKind = 268435455;

// Days from 1 January 1970 of a proleptic Gregorian date (an algorithm that
// shares nothing with the engine's year-by-year count).
long days_from_civil(long y, long m, long d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Days of month m (1 to 12) of year y.
long month_length(long y, long m) {
  return m == 12 ? 31 : days_from_civil(y, m + 1, 1) - days_from_civil(y, m, 1);
}

// Makes t the text of field 1.
void set_text(std::string_view t) {
  vora_fuzz::put_tokens({t});
}

// An accepted text re-formats as dd/mm/yyyy and parses back to its date.
void check_round_trip(const std::string &text) {
  set_text(text);
  vora::DateTriple d{};
  const int ok = vora::parse_date(0, &d);
  const std::string shown(vora::date_text(0));
  const int eight = vora::is_date8(0);
  if (!ok) {
    FUZZ_CHECK(shown.empty(), "date_text of a rejected date is \"%s\"", shown.c_str());
    FUZZ_CHECK(!eight, "is_date8 accepts what parse_date rejects");
    return;
  }
  FUZZ_CHECK(d.year >= 1900 && d.year <= 9999, "parse_date accepted year %u", d.year);
  char want[16];
  std::snprintf(want, sizeof want, "%02u/%02u/%04u", d.day, d.month, d.year);
  FUZZ_CHECK(shown == want, "date_text is \"%s\", not \"%s\"", shown.c_str(), want);
  FUZZ_CHECK(!eight || vora::matches_mask(vora::field_text(0), "nnnnnnnn"),
             "is_date8 accepts a text that is not eight digits");
  set_text(shown);
  vora::DateTriple again{};
  FUZZ_CHECK(vora::parse_date(0, &again), "date_text \"%s\" does not parse", shown.c_str());
  FUZZ_CHECK(again.year == d.year && again.month == d.month && again.day == d.day,
             "date_text \"%s\" parses to another date", shown.c_str());
}

// The laws of date_diff over three arbitrary texts.
void check_diffs(const std::string &a, const std::string &b, const std::string &c) {
  for (int kind = 1; kind <= 3; ++kind) {
    const long ab = vora::date_diff(kind, a, b);
    FUZZ_CHECK(ab == -vora::date_diff(kind, b, a), "date_diff kind %d is not antisymmetric", kind);
    FUZZ_CHECK(vora::date_diff(kind, a, a) == 0, "date_diff kind %d of a text with itself", kind);
  }
  FUZZ_CHECK(vora::date_diff(3, a, c) == vora::date_diff(3, a, b) + vora::date_diff(3, b, c),
             "date_diff in days is not additive");
  for (int kind : {0, 4, -1, 1000})
    FUZZ_CHECK(vora::date_diff(kind, a, b) == kOtherKind, "date_diff of kind %d", kind);
}

// Writes a number of 1 or 2 digits; a value below 10 may take a leading zero.
std::string digits(long v, bool two) {
  char buf[8];
  std::snprintf(buf, sizeof buf, two || v >= 10 ? "%02ld" : "%ld", v);
  return buf;
}

// A date built from numbers in one of the nine forms, against the
// independent calendar.
void check_generated(FuzzedDataProvider &in) {
  const long year = in.ConsumeIntegralInRange<long>(1000, 9999);
  const long month = in.ConsumeIntegralInRange<long>(0, 99);
  const long day = in.ConsumeIntegralInRange<long>(0, 99);
  const int form = in.ConsumeIntegralInRange<int>(0, 4);
  const bool day2 = in.ConsumeBool();
  const bool month2 = in.ConsumeBool();
  std::string text;
  if (form == 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04ld%02ld%02ld", year, month, day);
    text = buf;
  } else {
    const char sep = form % 2 == 0 ? '/' : '-';
    text = digits(day, day2) + sep + digits(month, month2) + sep + std::to_string(year);
  }
  const bool all_nines = year == 9999 && month == 99 && day == 99;
  const bool real =
      year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= month_length(year, month);
  set_text(text);
  vora::DateTriple d{};
  const int ok = vora::parse_date(0, &d);
  FUZZ_CHECK(ok == (real || all_nines), "parse_date(\"%s\") gives %d", text.c_str(), ok);
  FUZZ_CHECK(vora::is_date8(0) == (ok && form == 4), "is_date8(\"%s\")", text.c_str());
  if (!ok)
    return;
  FUZZ_CHECK(d.year == static_cast<unsigned>(year) && d.month == static_cast<unsigned>(month) &&
                 d.day == static_cast<unsigned>(day),
             "parse_date(\"%s\") gives %u/%u/%u", text.c_str(), d.day, d.month, d.year);
  const std::string shown(vora::date_text(0));
  if (all_nines) {
    FUZZ_CHECK(shown == "99/99/9999", "the all-nines date shows as \"%s\"", shown.c_str());
    FUZZ_CHECK(vora::date_diff(3, shown, "31/12/9999") > 0,
               "the all-nines date is not later than 31/12/9999");
    return;
  }
  const long want = days_from_civil(year, month, day) - days_from_civil(1900, 1, 1);
  FUZZ_CHECK(vora::day_number(static_cast<int>(day), static_cast<int>(month),
                              static_cast<int>(year)) == want,
             "day_number of %s", text.c_str());
  FUZZ_CHECK(vora::date_diff(3, shown, "01/01/1900") == want, "date_diff of %s and 01/01/1900",
             shown.c_str());
}

} // namespace

// Binds three fields of width 10.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const int widths[3] = {10, 10, 10};
  vora_fuzz::bind_small_record(3, widths);
  return 0;
}

// Checks the date primitives on the texts and the date of one input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string a = in.ConsumeRandomLengthString(40);
  const std::string b = in.ConsumeRandomLengthString(40);
  const std::string c = in.ConsumeRandomLengthString(40);
  check_round_trip(a);
  check_round_trip(b);
  check_diffs(a, b, c);
  check_generated(in);
  return 0;
}

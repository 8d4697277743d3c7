// dates.h - parsing, re-formatting and comparing the dates of fields.
#pragma once

#include <string_view>

namespace vora {

struct DateTriple {
  unsigned year;
  unsigned month;
  unsigned day;
};

// 1 if field i holds a valid date in one of the nine accepted forms.
int parse_date(int i, DateTriple *out = nullptr);
// 1 if field i is eight digits (yyyymmdd) and a valid date.
int is_date8(int i);
// Field i's date as dd/mm/yyyy, or the empty text.
std::string_view date_text(int i);
// Days from 1 January 1900 (day 0).
long day_number(int day, int month, int year);
// Kind 1 years, 2 months, 3 days of a minus b; other kinds 268435455.
long date_diff(int kind, std::string_view a, std::string_view b);

} // namespace vora

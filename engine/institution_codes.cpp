// institution_codes.cpp - the built-in table of institution codes that the
// STAFFID rules of both record types test characters 3 to 6 against.

#include "vora/rules.h"

namespace vora {

namespace {

// Builds the table at compile time: "1001" twice, then 1002 to 1202 without
// 1005, 1093, 1130 and 1166, then "3001" and the end entry.
struct InstitutionTable {
  CodeEntry entries[201];
};

constexpr InstitutionTable make_institution_table() {
  InstitutionTable t{};
  int k = 0;
  auto put = [&](int code) {
    t.entries[k].text[0] = static_cast<char>('0' + code / 1000);
    t.entries[k].text[1] = static_cast<char>('0' + code / 100 % 10);
    t.entries[k].text[2] = static_cast<char>('0' + code / 10 % 10);
    t.entries[k].text[3] = static_cast<char>('0' + code % 10);
    ++k;
  };
  put(1001);
  for (int code = 1001; code <= 1202; ++code) {
    if (code != 1005 && code != 1093 && code != 1130 && code != 1166)
      put(code);
  }
  put(3001);
  return t;
}

constexpr InstitutionTable institution_table = make_institution_table();
static_assert(institution_table.entries[199].text[0] == '3', "200 entries, 3001 last");
static_assert(institution_table.entries[200].text[0] == '\0', "end entry");

} // namespace

const CodeEntry *const institution_codes = institution_table.entries;

} // namespace vora

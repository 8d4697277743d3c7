// staff_id.cpp - the institution code table and the STAFFID tests that both
// record types apply.
#include <string_view>

#include "vora/rules.h"

namespace vora {

namespace {

// Builds the table at compile time: "1001" twice, then 1002 to 1202 without
// 1005, 1093, 1130 and 1166, then "3001" and the end entry.
struct InstitutionTable {
  CodeEntry entries[201];
};

constexpr InstitutionTable make_institution_table() {
  // Value-initialising zeroes every entry, so the one after the last put stays empty and serves as
  // the end entry.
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
  // Starting at 1001 again makes the second copy: 202 codes less 4 skipped is 198, and the two
  // single puts bring it to 200, which leaves index 200 for the end entry.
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

// A position past the end counts as no digit, so a short slice fails its test instead of being
// read beyond its end.
bool is_digit_at(std::string_view s, size_t k) {
  return k < s.size() && is_digit_char(static_cast<unsigned char>(s[k]));
}

} // namespace

const CodeEntry *const institution_codes = institution_table.entries;

// Returns the first broken rule that is not ignored, with current_severity at 99, or 0 with it at
// 0; an ignored rule lets the later tests run.
int check_staff_id(int i, const StaffIdRules &numbers) {
  current_severity = 0;
  auto report = [](int rule) {
    current_severity = 99;
    return rule;
  };
  const std::string_view lead = field_slice(i, 0, 2);
  const bool lead_ok = (is_digit_at(lead, 0) && is_digit_at(lead, 1)) || lead == "XX";
  if (!lead_ok && !rule_ignored(numbers.lead))
    return report(numbers.lead);
  const std::string_view code = field_slice(i, 2, 4);
  // A code of 00 and two digits, such as 0042, passes without being in the table.
  const bool local_code = code.size() == 4 && code[0] == '0' && code[1] == '0' &&
                          is_digit_at(code, 2) && is_digit_at(code, 3);
  if (!in_code_table(code, institution_codes) && !local_code && !rule_ignored(numbers.institution))
    return report(numbers.institution);
  const std::string_view serial = field_slice(i, 6, 6);
  bool serial_ok = true;
  for (size_t k = 0; k < 6; ++k)
    serial_ok = serial_ok && is_digit_at(serial, k);
  if (!serial_ok && !rule_ignored(numbers.serial))
    return report(numbers.serial);
  if (!check_digit_ok(i) && !rule_ignored(numbers.check_digit))
    return report(numbers.check_digit);
  // Thirteen zeros pass the lead, local code and serial tests above, hence this separate test.
  if (field_text(i) == "0000000000000" && !rule_ignored(numbers.all_zeros))
    return report(numbers.all_zeros);
  return 0;
}

} // namespace vora

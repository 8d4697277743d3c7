// rules.h - the shape of a rule set's validators.
//
// Each validator is an ordered table of rules: number, severity, condition.
// check_rules returns the first rule whose condition holds and that is not
// ignored (-j), with its severity in current_severity.  The STAFFID tests,
// the same five in both records, are one such table, made for a record by
// its field and rule numbers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "vora/conditions.h"
#include "vora/engine.h"
#include "vora/fields.h"

namespace vora {

struct Rule {
  int number;        // rule number
  unsigned severity; // level reported with it
  bool (*broken)();  // condition under which the rule is reported
};

namespace detail {
// The first rule from entry I on whose condition holds and that is not
// ignored, with its severity set; any_ignored tells whether -j named any
// rule.  Written out rule by rule, so that a validator's constant table
// becomes direct, inlined tests.  A condition has no side effect, so it is
// tested first: a rule that holds is looked up among the ignored ones, and
// a line that breaks nothing looks up none.
template <size_t I, size_t N>
[[gnu::always_inline]] inline int check_rules_from(const Rule (&rules)[N], bool any_ignored) {
  if constexpr (I == N) {
    current_severity = 0;
    return 0;
  } else {
    const Rule &r = rules[I];
    if (r.broken() && !(any_ignored && rule_ignored(r.number))) {
      current_severity = r.severity;
      return r.number;
    }
    return check_rules_from<I + 1>(rules, any_ignored);
  }
}
} // namespace detail

// Returns the first rule of the table whose condition holds and that is not
// ignored, with its severity set; 0, with the severity 0, when there is none.
template <size_t N> [[gnu::always_inline]] inline int check_rules(const Rule (&rules)[N]) {
  return detail::check_rules_from<0>(rules, any_rule_ignored());
}

// Writes and counts the outcome of field i's validator, its rule r (0 for
// none) and level v, as validate_field does for a field it validated; kept
// out of line, since the usual field passes.
void report_field_outcome(int i, RuleDef *rules, int r, unsigned v);

namespace detail {
template <const auto &V, size_t... I>
[[gnu::always_inline]] inline void validate_in_order(RuleDef *rules, std::index_sequence<I...>) {
  // No validator reads current_field: it is set where an outcome is
  // reported, and left at the last field as the loop over the layout leaves it.
  const auto step = [rules](int i, int r) {
    if (r != 0 || current_severity != 0) [[unlikely]] {
      current_field = i;
      report_field_outcome(i, rules, r, current_severity);
    }
  };
  (step(static_cast<int>(I), V[I]()), ...);
  current_field = static_cast<int>(sizeof...(I)) - 1;
}
} // namespace detail

// Validates every field of the current line with V[i], the validator of
// field i in layout order, and reports each outcome as validate_field does:
// the loop over the layout written out, so that each validator is a direct
// call that the compiler may inline and the fields' shared tests are worked
// out once.  A rule set makes it its record's validate_fields (vora/layout.h).
template <const auto &V> [[gnu::always_inline]] inline void validate_fields(RuleDef *rules) {
  constexpr size_t n = sizeof V / sizeof V[0];
  detail::validate_in_order<V>(rules, std::make_index_sequence<n>{});
}

// The built-in table of institution codes that STAFFID is tested against;
// both record types use this one table.
extern const CodeEntry *const institution_codes;

// The STAFFID field of a record and the numbers of its five rules.
struct StaffIdRules {
  int field;       // 0-based index of STAFFID
  int lead;        // characters 1 and 2: two digits or "XX"
  int institution; // characters 3 to 6: institution code or "00" and two digits
  int serial;      // characters 7 to 12: digits
  int check_digit; // check_digit_ok
  int all_zeros;   // "0000000000000"
};

// Whether characters 1 and 2 of field i are two digits or "XX".
inline bool staff_id_lead_ok(int i) {
  const std::string_view lead = field_slice_view(i, 0, 2);
  if (lead.size() != 2)
    return false;
  const auto digit = [](char c) { return is_digit_char(static_cast<unsigned char>(c)); };
  return (digit(lead[0]) && digit(lead[1])) || lead == "XX";
}

// Whether characters 3 to 6 of field i are an institution code, or "00" and
// two digits.
inline bool staff_id_institution_ok(int i) {
  const std::string_view code = field_slice_view(i, 2, 4);
  const auto digit = [](char c) { return is_digit_char(static_cast<unsigned char>(c)); };
  const bool local_code =
      code.size() == 4 && code[0] == '0' && code[1] == '0' && digit(code[2]) && digit(code[3]);
  return local_code || in_code_table(code, institution_codes) != 0;
}

// Whether characters 7 to 12 of field i are six digits.
inline bool staff_id_serial_ok(int i) {
  const std::string_view serial = field_slice_view(i, 6, 6);
  return serial.size() == 6 && std::ranges::all_of(serial, [](char c) {
           return is_digit_char(static_cast<unsigned char>(c));
         });
}

// The STAFFID rules of a record, in test order, each an error (99).
template <const StaffIdRules &R>
constexpr Rule staff_id_rules[] = {
    {R.lead, 99, [] { return !staff_id_lead_ok(R.field); }},
    {R.institution, 99, [] { return !staff_id_institution_ok(R.field); }},
    {R.serial, 99, [] { return !staff_id_serial_ok(R.field); }},
    {R.check_digit, 99, [] { return !check_digit_ok(R.field); }},
    {R.all_zeros, 99, [] { return field_is(R.field, "0000000000000"); }},
};

} // namespace vora

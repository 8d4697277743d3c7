// rules.h - the shape of a rule set's validators.
//
// Each validator is an ordered table of rules: number, severity, condition.
// check_rules returns the first rule whose condition holds and that is not
// ignored (-j), with its severity in current_severity.
#pragma once

#include <cstddef>

#include "vora/engine.h"
#include "vora/fields.h"

namespace vora {

struct Rule {
  int number;        // rule number
  unsigned severity; // level reported with it
  bool (*broken)();  // condition under which the rule is reported
};

template <size_t N> int check_rules(const Rule (&rules)[N]) {
  current_severity = 0;
  for (const Rule &r : rules) {
    if (!rule_ignored(r.number) && r.broken()) {
      current_severity = r.severity;
      return r.number;
    }
  }
  return 0;
}

// The built-in table of institution codes that STAFFID is tested against;
// both record types use this one table.
extern const CodeEntry *const institution_codes;

// The rule numbers of the five STAFFID tests, in test order.
struct StaffIdRules {
  int lead;        // characters 1 and 2: two digits or "XX"
  int institution; // characters 3 to 6: institution code or "00" and two digits
  int serial;      // characters 7 to 12: digits
  int check_digit; // check_digit_ok
  int all_zeros;   // "0000000000000"
};

// The STAFFID tests shared by both records: field i, severity 99.
int check_staff_id(int i, const StaffIdRules &numbers);

} // namespace vora

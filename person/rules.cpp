// rules.cpp - the field validators of the person record.
//
// Each validator is a table of rules in the order in which they are tested:
// number, level, and the condition under which the rule is reported.
// check_rules returns the first rule whose condition holds and that is
// not ignored.  The conditions read the current line only through the
// engine's primitives and allocate nothing; they compare views of the
// fields, which copy nothing.  Within a condition the cheap test of one field
// comes first where that saves work; no test has a side effect, so the order
// changes no answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "person.h"
#include "validators.h"
#include "vora/conditions.h"
#include "vora/rules.h"

namespace person {

using namespace vora;

namespace {

// Nationality codes that NATION never takes, although a list may hold them.
constexpr ShortCodeSet kNationsRefused{{"5826", "6826", "7826", "8826"}};
// NATID2 values that contradict a NATID1 of X, R or U.
constexpr ShortCodeSet kNatid2Named{{"B", "E", "I", "O", "S", "W"}};
// NATID1 values after which NATID2 must be X.
constexpr ShortCodeSet kNatid1Xru{{"X", "R", "U"}};
// PREVEMP values that leave no room for a previous institution.
constexpr ShortCodeSet kPrevempWithoutHei{{"02", "03", "04", "05", "06", "07", "08", "09", "10",
                                           "11", "12", "13", "14", "15", "99", "XX"}};
// HQHELD values that carry no subject of qualification.
constexpr ShortCodeSet kHqheldWithoutSubject{{"31", "32", "97", "98", "99", "XX"}};

// The accepted form of a unit of assessment: characters 1 and 2, in byte
// order, strictly between "00" and "12" or strictly between "12" and "70", or
// "99"; then a letter or nothing in character 3.
bool uoa_form_ok() {
  const std::string_view unit = field_slice_view(UOA, 0, 2);
  const bool unit_ok = (unit > "00" && unit < "12") || (unit > "12" && unit < "70") || unit == "99";
  return unit_ok && chars_in_class(UOA, 2, 1, "Alpha") != 0;
}

// LEDEST values that an open DATELEFT may not have.
bool leaver_destination() {
  return is_int_in_range(LEDEST, 1, 15) || is_int_in_range(LEDEST, 21, 22) ||
         field_is(LEDEST, "31") || field_is(LEDEST, "99");
}

constexpr StaffIdRules staff_id_numbers = {
    .field = STAFFID,
    .lead = 24337,
    .institution = 24338,
    .serial = 24339,
    .check_digit = 24340,
    .all_zeros = 24341,
};

} // namespace

int validate_recid() {
  static constexpr Rule rules[] = {
      {24335, 99, [] { return !field_is(RECID, "81046"); }},
  };
  return check_rules(rules);
}

int validate_instid() {
  static constexpr Rule rules[] = {
      {24336, 99, [] { return !listed(INSTID); }},
  };
  return check_rules(rules);
}

int validate_staffid() {
  return check_rules(staff_id_rules<staff_id_numbers>);
}

int validate_birthdte() {
  static constexpr Rule rules[] = {
      {24342, 99, [] { return !is_date8(BIRTHDTE) && !is_open_date(BIRTHDTE); }},
      {24344, 99,
       [] { return !is_open_date(BIRTHDTE) && date_on_or_after(BIRTHDTE, kBornTooLate); }},
      {24345, 99,
       [] { return !is_open_date(BIRTHDTE) && date_on_or_before(BIRTHDTE, kBornTooEarly); }},
  };
  return check_rules(rules);
}

int validate_gender() {
  static constexpr Rule rules[] = {
      {24347, 99, [] { return !listed(GENDER); }},
  };
  return check_rules(rules);
}

int validate_nation() {
  static constexpr Rule rules[] = {
      {24348, 99, [] { return !listed(NATION) || field_is_one_of(NATION, kNationsRefused); }},
  };
  return check_rules(rules);
}

int validate_ethnic() {
  static constexpr Rule rules[] = {
      {24349, 99, [] { return !listed(ETHNIC); }},
      {24350, 99,
       [] { return (england() || wales() || northern_ireland()) && field_is(ETHNIC, "13"); }},
      {24351, 99, [] { return (england() || wales() || scotland()) && field_is(ETHNIC, "14"); }},
  };
  return check_rules(rules);
}

int validate_natid1() {
  static constexpr Rule rules[] = {
      {24352, 99, [] { return !listed(NATID1); }},
      {24353, 99, [] { return wales() && field_is(NATID1, "X"); }},
      {24354, 99,
       [] { return field_is_one_of(NATID2, kNatid2Named) && field_is_one_of(NATID1, kNatid1Xru); }},
      {24355, 99,
       [] { return (england() || scotland() || northern_ireland()) && !field_is(NATID1, "X"); }},
  };
  return check_rules(rules);
}

int validate_natid2() {
  static constexpr Rule rules[] = {
      {24356, 99, [] { return !listed(NATID2); }},
      {24357, 99, [] { return !wales() && !field_is(NATID2, "X"); }},
      {24358, 99, [] { return !field_is(NATID2, "X") && field_is_one_of(NATID1, kNatid1Xru); }},
  };
  return check_rules(rules);
}

int validate_disabled() {
  static constexpr Rule rules[] = {
      {24359, 99, [] { return !listed(DISABLED); }},
  };
  return check_rules(rules);
}

int validate_datefhei() {
  static constexpr Rule rules[] = {
      {24361, 99, [] { return !is_date8(DATEFHEI) && !is_open_date(DATEFHEI); }},
      {24363, 99,
       [] { return !is_open_date(DATEFHEI) && date_on_or_after(DATEFHEI, kPeriodEnd.next()); }},
      {24364, 99,
       [] {
         return !is_open_date(DATEFHEI) && !is_open_date(BIRTHDTE) &&
                !(as_date_number(BIRTHDTE) < as_date_number(DATEFHEI));
       }},
  };
  return check_rules(rules);
}

int validate_prevemp() {
  static constexpr Rule rules[] = {
      {24365, 99, [] { return !listed(PREVEMP); }},
      {25436, 99,
       [] {
         return !field_is(PREVHEI, "XXXX") && !field_is(PREVEMP, "01") && !field_is(PREVEMP, "21");
       }},
  };
  return check_rules(rules);
}

int validate_prevhei() {
  static constexpr Rule rules[] = {
      {24366, 99,
       [] { return !field_is(PREVHEI, "XXXX") && !field_is(PREVHEI, "4001") && !listed(PREVHEI); }},
      {25437, 99,
       [] { return !field_is(PREVHEI, "XXXX") && field_is_one_of(PREVEMP, kPrevempWithoutHei); }},
  };
  return check_rules(rules);
}

int validate_hqheld() {
  static constexpr Rule rules[] = {
      {24367, 99, [] { return !listed(HQHELD); }},
  };
  return check_rules(rules);
}

int validate_accdis1() {
  static constexpr Rule rules[] = {
      {24368, 99, [] { return !field_is(ACCDIS1, "XXXX") && !field_in_subject_codes(ACCDIS1); }},
      {24369, 99,
       [] { return !field_is(ACCDIS1, "XXXX") && field_is_one_of(HQHELD, kHqheldWithoutSubject); }},
  };
  return check_rules(rules);
}

int validate_accdis2() {
  static constexpr Rule rules[] = {
      {24370, 99, [] { return !field_is(ACCDIS2, "XXXX") && !field_in_subject_codes(ACCDIS2); }},
      {24371, 99, [] { return field_is(ACCDIS1, "XXXX") && !field_is(ACCDIS2, "XXXX"); }},
      {24372, 99,
       [] { return !field_is(ACCDIS2, "XXXX") && field_is_one_of(HQHELD, kHqheldWithoutSubject); }},
  };
  return check_rules(rules);
}

int validate_regbody() {
  static constexpr Rule rules[] = {
      {24373, 99, [] { return !listed(REGBODY); }},
  };
  return check_rules(rules);
}

int validate_ablwelsh() {
  static constexpr Rule rules[] = {
      {24374, 99, [] { return !listed(ABLWELSH); }},
      {24375, 99,
       [] { return (england() || scotland() || northern_ireland()) && !field_is(ABLWELSH, "X"); }},
  };
  return check_rules(rules);
}

int validate_dateleft() {
  static constexpr Rule rules[] = {
      {24376, 99, [] { return !is_date8(DATELEFT); }},
      {24377, 99,
       [] {
         return !is_open_date(DATELEFT) &&
                (date_before(DATELEFT, kEarliestLeaving) || date_after(DATELEFT, kPeriodEnd));
       }},
      {24378, 99, [] { return is_open_date(DATELEFT) && leaver_destination(); }},
      {24379, 99,
       [] {
         return !is_open_date(DATELEFT) && !is_open_date(DATEFHEI) &&
                as_date_number(DATELEFT) < as_date_number(DATEFHEI);
       }},
  };
  return check_rules(rules);
}

int validate_ledest() {
  static constexpr Rule rules[] = {
      {24380, 98, [] { return !listed(LEDEST); }},
  };
  return check_rules(rules);
}

int validate_resact() {
  static constexpr Rule rules[] = {
      {24382, 98, [] { return !listed(RESACT); }},
  };
  return check_rules(rules);
}

int validate_uoa() {
  static constexpr Rule rules[] = {
      {24383, 99, [] { return !field_is(UOA, "XXX") && !uoa_form_ok(); }},
      {24384, 99, [] { return field_is(UOA, "XXX") && is_int_in_range(RESACT, 1, 2); }},
  };
  return check_rules(rules);
}

int validate_totsal() {
  static constexpr Rule rules[] = {
      {24385, 99, [] { return !field_matches_mask(TOTSAL, "nnnnnnn"); }},
      {25389, 99, [] { return !field_is(TOTSAL, "9999999"); }},
  };
  return check_rules(rules);
}

namespace {

// The validators in the order of the layout table (record.cpp).
constexpr Validator field_validators[] = {
    validate_recid,    validate_instid,  validate_staffid,  validate_birthdte, validate_gender,
    validate_nation,   validate_ethnic,  validate_natid1,   validate_natid2,   validate_disabled,
    validate_datefhei, validate_prevemp, validate_prevhei,  validate_hqheld,   validate_accdis1,
    validate_accdis2,  validate_regbody, validate_ablwelsh, validate_dateleft, validate_ledest,
    validate_resact,   validate_uoa,     validate_totsal,
};

} // namespace

[[gnu::flatten]] void validate_line_fields(RuleDef *rules) {
  validate_fields<field_validators>(rules);
}

} // namespace person

// rules.cpp - the validators of the contract record (program 81047), one per
// field in layout order, RECID to CCPROP3.  Each is a table of rules in the
// order the field tests them: the first rule whose condition holds and that
// -j does not ignore is the one reported.  Within a condition the cheap tests
// of one field come before the tests that read several; no test has a side
// effect, so the order changes no answer.  The second and third triples of
// activity, cost centre and proportion share one set of tables, made for each
// triple from its fields and rule numbers, as STAFFID's table is made from the
// record's numbers.
#include <cstdint>
#include <string_view>

#include "contract.h"
#include "validators.h"
#include "vora/conditions.h"
#include "vora/rules.h"

namespace contract {

using namespace vora;

namespace {

// TERMS "3" switches many rules on or off.
bool terms_3() {
  return field_is(TERMS, "3");
}

// Whether at least one of ACT1, ACT2, ACT3 is "2A".
bool one_act_is_2a() {
  return field_is(ACT1, "2A") || field_is(ACT2, "2A") || field_is(ACT3, "2A");
}

// Whether field i's text is one of the thirteen other-activity codes.
bool is_other_activity(int i) {
  static constexpr ShortCodeSet other{
      {"1", "2B", "3A", "3B", "3C", "4A", "4B", "5", "6", "7", "8", "9", "XX"}};
  return other.holds(field_view(i));
}

// Whether each of ACT1, ACT2, ACT3 is in the other-activity list.
bool all_acts_other() {
  return is_other_activity(ACT1) && is_other_activity(ACT2) && is_other_activity(ACT3);
}

// Whether a cost centre holds one of the two codes barred in England and
// Northern Ireland.
bool centre_is_15_or_22(int i) {
  return field_is(i, "15") || field_is(i, "22");
}

// Whether the three proportions add up to less than 99.7 or more than 100.3.
// The sum is taken in double precision in the order CCPROP1 + CCPROP3, then
// + CCPROP2, so a decimal total at a bound may fall just outside by rounding;
// a fill value "XXXXX" counts 0.
bool proportions_out_of_range() {
  double sum = field_real(CCPROP1) + field_real(CCPROP3);
  sum += field_real(CCPROP2);
  return sum < 99.7 || sum > 100.3;
}

// Whether SPOINT has one of its five forms: I01-I92 (three characters, two
// digits), F01-F51, C01-C33 (C01-C22 in Wales), or the fill value.  The F and
// C forms rest on the text order of characters 2 and 3 alone.
bool spoint_has_a_form() {
  if (char_is(SPOINT, 1, 'I') && is_text_len(SPOINT, 3, 3) && char_is_digit(SPOINT, 2) &&
      char_is_digit(SPOINT, 3) && chars_run(SPOINT, 2, "01", "92"))
    return true;
  if (char_is(SPOINT, 1, 'F') && chars_run(SPOINT, 2, "01", "51"))
    return true;
  if (!wales() && char_is(SPOINT, 1, 'C') && chars_run(SPOINT, 2, "01", "33"))
    return true;
  if (wales() && char_is(SPOINT, 1, 'C') && chars_run(SPOINT, 2, "01", "22"))
    return true;
  return field_is(SPOINT, "XXX");
}

// Whether an activity code breaks its rule: not in its list, or starting with
// a space.
bool activity_broken(int act) {
  return !listed(act) || char_is(act, 1, ' ');
}

// Whether a triple is an activity "2A" in a cost centre of the health service
// ranges: "01" to "09", or "29".
bool health_centre(int act, int centre) {
  return field_is(act, "2A") && (is_int_in_range(centre, 1, 9) || field_is(centre, "29"));
}

// Whether one of the three triples is an activity "2A" in a health cost centre.
bool any_health_centre() {
  return health_centre(ACT1, CCENTRE1) || health_centre(ACT2, CCENTRE2) ||
         health_centre(ACT3, CCENTRE3);
}

// The fields and rule numbers of the second or third triple.
struct Triple {
  int act, centre, prop;       // field indexes
  int act_rule;                // ACTn not listed or starting with a space
  int centre_listed;           // CCENTREn not listed
  int centre_barred;           // CCENTREn "15" or "22" in England or Northern Ireland
  int centre_without_activity; // ACTn "XX" but CCENTREn filled
  int centre_missing;          // ACTn filled but CCENTREn "XX"
  int prop_form;               // CCPROPn neither a proportion nor "XXXXX"
  int prop_without_centre;     // CCENTREn "XX" but CCPROPn filled
  int prop_missing;            // CCENTREn filled but CCPROPn "XXXXX"
};

constexpr Triple second_triple = {
    .act = ACT2,
    .centre = CCENTRE2,
    .prop = CCPROP2,
    .act_rule = 25002,
    .centre_listed = 25003,
    .centre_barred = 25004,
    .centre_without_activity = 25005,
    .centre_missing = 25006,
    .prop_form = 25007,
    .prop_without_centre = 25008,
    .prop_missing = 25009,
};
constexpr Triple third_triple = {
    .act = ACT3,
    .centre = CCENTRE3,
    .prop = CCPROP3,
    .act_rule = 25010,
    .centre_listed = 25011,
    .centre_barred = 25012,
    .centre_without_activity = 25013,
    .centre_missing = 25014,
    .prop_form = 25015,
    .prop_without_centre = 25016,
    .prop_missing = 25017,
};

// The rules of the activity code of triple T.
template <const Triple &T>
constexpr Rule activity_rules[] = {
    {T.act_rule, 99, [] { return activity_broken(T.act); }},
};

// The rules of the cost centre of triple T: the activity code decides
// whether it may be "XX".
template <const Triple &T>
constexpr Rule centre_rules[] = {
    {T.centre_listed, 99, [] { return !listed(T.centre); }},
    {T.centre_barred, 99,
     [] { return (england() || northern_ireland()) && centre_is_15_or_22(T.centre); }},
    {T.centre_without_activity, 99,
     [] { return field_is(T.act, "XX") && !field_is(T.centre, "XX"); }},
    {T.centre_missing, 99, [] { return !field_is(T.act, "XX") && field_is(T.centre, "XX"); }},
};

// The rules of the proportion of triple T: the cost centre (not the
// activity code) decides whether it may be "XXXXX".
template <const Triple &T>
constexpr Rule proportion_rules[] = {
    {T.prop_form, 99,
     [] { return !field_is(T.prop, "XXXXX") && !is_decimal_in_range(T.prop, 1, 1000); }},
    {T.prop_without_centre, 99,
     [] { return field_is(T.centre, "XX") && !field_is(T.prop, "XXXXX"); }},
    {T.prop_missing, 99, [] { return !field_is(T.centre, "XX") && field_is(T.prop, "XXXXX"); }},
};

constexpr StaffIdRules staff_id_numbers = {
    .field = STAFFID,
    .lead = 24942,
    .institution = 24943,
    .serial = 24944,
    .check_digit = 24945,
    .all_zeros = 24946,
};

} // namespace

int validate_recid() {
  static constexpr Rule rules[] = {
      {24937, 99, [] { return !listed(RECID); }},
      {24938, 99, [] { return field_is(RECID, "81947") && !england(); }},
      {24939, 99, [] { return terms_3() && !field_is(RECID, "81147"); }},
      {25443, 99, [] { return field_is(RECID, "81947"); }},
  };
  return check_rules(rules);
}

int validate_instid() {
  static constexpr Rule rules[] = {
      {24940, 99, [] { return !listed(INSTID); }},
  };
  return check_rules(rules);
}

int validate_campid() {
  static constexpr Rule rules[] = {
      {24941, 99, [] { return !is_text_len(CAMPID, 1, 1); }},
  };
  return check_rules(rules);
}

int validate_staffid() {
  return check_rules(staff_id_rules<staff_id_numbers>);
}

int validate_contid() {
  static constexpr Rule rules[] = {
      {24947, 99, [] { return !is_text_len(CONTID, 1, 20); }},
      {26794, 99, [] { return field_is(RECID, "81947") && !field_is(CONTID, "1"); }},
  };
  return check_rules(rules);
}

int validate_terms() {
  static constexpr Rule rules[] = {
      {24948, 99, [] { return !listed(TERMS); }},
      {24949, 99, [] { return field_is(RECID, "81147") && !terms_3(); }},
  };
  return check_rules(rules);
}

int validate_moemp() {
  static constexpr Rule rules[] = {
      {24950, 99, [] { return !listed(MOEMP); }},
      {24951, 99, [] { return terms_3() && !is_int_in_range(MOEMP, 3, 5); }},
  };
  return check_rules(rules);
}

int validate_acempfun() {
  static constexpr Rule rules[] = {
      {24952, 99, [] { return !listed(ACEMPFUN); }},
      {24953, 99, [] { return field_is(ACEMPFUN, "X") && one_act_is_2a() && !terms_3(); }},
      {25438, 99, [] { return !field_is(ACEMPFUN, "X") && all_acts_other(); }},
  };
  return check_rules(rules);
}

int validate_confte() {
  static constexpr Rule rules[] = {
      {24955, 99, [] { return !is_decimal_in_range(CONFTE, 0, 1000); }},
      {24957, 99,
       [] {
         return field_is(CONFTE, "000.0") && as_date_number(ENDCON) > kPreviousPeriodEnd.yyyymmdd &&
                !field_is(ENDCON, "99991231");
       }},
      {24958, 99,
       [] { return field_is(CONFTE, "000.0") && field_is(ENDCON, "99991231") && !terms_3(); }},
      {24959, 99,
       [] {
         return as_date_number(ENDCON) <= kPreviousPeriodEnd.yyyymmdd && !field_is(CONFTE, "000.0");
       }},
  };
  return check_rules(rules);
}

int validate_tchwlh() {
  static constexpr Rule rules[] = {
      {24960, 99, [] { return !listed(TCHWLH); }},
      {24961, 99, [] { return wales() && field_is(TCHWLH, "X") && one_act_is_2a() && !terms_3(); }},
      {24962, 99,
       [] { return (england() || scotland() || northern_ireland()) && !field_is(TCHWLH, "X"); }},
      {25439, 99, [] { return !field_is(TCHWLH, "X") && all_acts_other(); }},
  };
  return check_rules(rules);
}

int validate_grade() {
  static constexpr Rule rules[] = {
      {24963, 99, [] { return !listed(GRADE); }},
      {24964, 99, [] { return field_is(GRADE, "XX") && one_act_is_2a() && !terms_3(); }},
      {25390, 99, [] { return !field_is(GRADE, "XX") && all_acts_other(); }},
  };
  return check_rules(rules);
}

int validate_smph() {
  static constexpr Rule rules[] = {
      {24965, 99, [] { return !listed(SMPH); }},
      {25391, 99, [] { return !terms_3() && field_is(SMPH, "X"); }},
      {25440, 99, [] { return terms_3() && !field_is(SMPH, "X"); }},
  };
  return check_rules(rules);
}

int validate_sobs() {
  static constexpr Rule rules[] = {
      {24966, 99, [] { return !listed(SOBS); }},
      {25392, 99, [] { return !terms_3() && field_is(SOBS, "XX"); }},
  };
  return check_rules(rules);
}

int validate_pscag() {
  static constexpr Rule rules[] = {
      {24967, 99, [] { return !field_is(PSCAG, "XXXXX") && !is_decimal_in_range(PSCAG, 0, 1000); }},
      {24968, 99,
       [] { return field_is(SOBS, "01") && !(field_is(SSOBS, "01") && field_is(PSCAG, "100.0")); }},
      {24969, 99, [] { return !field_is(SOBS, "01") && field_is(PSCAG, "100.0"); }},
      {25393, 99, [] { return !terms_3() && field_is(PSCAG, "XXXXX"); }},
  };
  return check_rules(rules);
}

int validate_ssobs() {
  static constexpr Rule rules[] = {
      {24970, 99, [] { return !listed(SSOBS); }},
      {24971, 99, [] { return field_is(SOBS, "01") && !field_is(SSOBS, "01"); }},
      {25394, 99, [] { return !terms_3() && field_is(SSOBS, "XX"); }},
  };
  return check_rules(rules);
}

int validate_spoint() {
  static constexpr Rule rules[] = {
      {24972, 99, [] { return !spoint_has_a_form(); }},
      {25441, 99, [] { return !field_is(SALREF, "XXXXXXX") && !field_is(SPOINT, "XXX"); }},
  };
  return check_rules(rules);
}

int validate_salref() {
  static constexpr Rule rules[] = {
      {24976, 99,
       [] {
         return !field_is(SALREF, "XXXXXXX") &&
                !(is_int_in_range(SALREF, 0, 9999999) && char_is(SALREF, 1, '0'));
       }},
      {24979, 99,
       [] {
         return !field_is(SALREF, "XXXXXXX") &&
                field_raw_view(SALREF) > std::string_view("0300000");
       }},
      {25442, 99, [] { return !field_is(SPOINT, "XXX") && !field_is(SALREF, "XXXXXXX"); }},
      {24980, 9, [] { return field_is(SALREF, "0000000"); }},
  };
  return check_rules(rules);
}

int validate_nhscon() {
  static constexpr Rule rules[] = {
      {24981, 99, [] { return !listed(NHSCON); }},
      {24982, 99, [] { return field_is(NHSCON, "X") && !terms_3() && any_health_centre(); }},
  };
  return check_rules(rules);
}

int validate_nhscongr() {
  static constexpr Rule rules[] = {
      {24983, 99, [] { return !listed(NHSCONGR); }},
      {24984, 99,
       [] {
         return is_int_in_range(NHSCON, 1, 3) &&
                (is_int_in_range(HSPEC, 1, 13) || field_is(HSPEC, "21")) && !terms_3() &&
                field_is(NHSCONGR, "XX");
       }},
  };
  return check_rules(rules);
}

int validate_hspec() {
  static constexpr Rule rules[] = {
      {24985, 99, [] { return !listed(HSPEC); }},
      {24986, 99,
       [] { return is_int_in_range(NHSCON, 1, 3) && !terms_3() && field_is(HSPEC, "XX"); }},
  };
  return check_rules(rules);
}

int validate_heijoint() {
  static constexpr Rule rules[] = {
      {24987, 99, [] { return !field_is(HEIJOINT, "XXXX") && !listed(HEIJOINT); }},
  };
  return check_rules(rules);
}

int validate_startcon() {
  static constexpr Rule rules[] = {
      {24989, 99, [] { return !is_date8(STARTCON) && !is_open_date(STARTCON); }},
      {24991, 99, [] { return !is_open_date(STARTCON) && date_after(STARTCON, kPeriodEnd); }},
      {26795, 99, [] { return field_is(RECID, "81947") && !field_is(STARTCON, "99991231"); }},
  };
  return check_rules(rules);
}

int validate_endcon() {
  static constexpr Rule rules[] = {
      {24992, 99, [] { return !is_date8(ENDCON) && !is_open_date(ENDCON); }},
      {24994, 99, [] { return !is_open_date(ENDCON) && date_after(ENDCON, kPeriodEnd); }},
      {25435, 99,
       [] {
         return !field_is(ENDCON, "99991231") && !field_is(STARTCON, "99991231") && !terms_3() &&
                as_date_number(ENDCON) < as_date_number(STARTCON);
       }},
      {26796, 99, [] { return field_is(RECID, "81947") && !field_is(ENDCON, "99991231"); }},
  };
  return check_rules(rules);
}

int validate_act1() {
  static constexpr Rule rules[] = {
      {24995, 99, [] { return activity_broken(ACT1); }},
  };
  return check_rules(rules);
}

int validate_ccentre1() {
  static constexpr Rule rules[] = {
      {24997, 99, [] { return !listed(CCENTRE1); }},
      {24999, 99, [] { return (england() || northern_ireland()) && centre_is_15_or_22(CCENTRE1); }},
  };
  return check_rules(rules);
}

int validate_ccprop1() {
  static constexpr Rule rules[] = {
      {25000, 99, [] { return !is_decimal_in_range(CCPROP1, 1, 1000); }},
      {26793, 99, [] { return proportions_out_of_range(); }},
  };
  return check_rules(rules);
}

int validate_act2() {
  return check_rules(activity_rules<second_triple>);
}

int validate_ccentre2() {
  return check_rules(centre_rules<second_triple>);
}

int validate_ccprop2() {
  return check_rules(proportion_rules<second_triple>);
}

int validate_act3() {
  return check_rules(activity_rules<third_triple>);
}

int validate_ccentre3() {
  return check_rules(centre_rules<third_triple>);
}

int validate_ccprop3() {
  return check_rules(proportion_rules<third_triple>);
}

namespace {

// The validators in the order of the layout table (record.cpp).
constexpr Validator field_validators[] = {
    validate_recid,    validate_instid,   validate_campid,   validate_staffid,  validate_contid,
    validate_terms,    validate_moemp,    validate_acempfun, validate_confte,   validate_tchwlh,
    validate_grade,    validate_smph,     validate_sobs,     validate_pscag,    validate_ssobs,
    validate_spoint,   validate_salref,   validate_nhscon,   validate_nhscongr, validate_hspec,
    validate_heijoint, validate_startcon, validate_endcon,   validate_act1,     validate_ccentre1,
    validate_ccprop1,  validate_act2,     validate_ccentre2, validate_ccprop2,  validate_act3,
    validate_ccentre3, validate_ccprop3,
};

} // namespace

[[gnu::flatten]] void validate_line_fields(RuleDef *rules) {
  validate_fields<field_validators>(rules);
}

} // namespace contract

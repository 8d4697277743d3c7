// validators_17_32.cpp - the validators of the contract record's fields 17 to
// 32, SALREF to CCPROP3.  Each is a table of rules in the order the field tests
// them: the first rule whose condition holds and that -j does not ignore is
// the one reported.  Within a condition the cheap tests of one field come
// before the tests that read several; no test has a side effect, so the order
// changes no answer.  The second and third triples of activity, cost centre and
// proportion share one set of tables, instantiated with each triple's fields
// and rule numbers.
#include <string_view>

#include "conditions.h"
#include "validators.h"
#include "vora/rules.h"

namespace contract {

using vora::check_rules;
using vora::in_valid_entries;
using vora::is_date8;
using vora::is_decimal_in_range;
using vora::is_int_in_range;
using vora::Rule;

namespace {

// Whether an activity code breaks its rule: not in its list, or starting with
// a space.
bool activity_broken(int act) {
  return !in_valid_entries(act) || char_is(act, 1, ' ');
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

// The activity code of triple T.
template <const Triple &T> int validate_activity() {
  static constexpr Rule rules[] = {
      {T.act_rule, 99, [] { return activity_broken(T.act); }},
  };
  return check_rules(rules);
}

// The cost centre of triple T: the activity code decides whether it may be
// "XX".
template <const Triple &T> int validate_centre() {
  static constexpr Rule rules[] = {
      {T.centre_listed, 99, [] { return !in_valid_entries(T.centre); }},
      {T.centre_barred, 99,
       [] { return (england() || northern_ireland()) && centre_is_15_or_22(T.centre); }},
      {T.centre_without_activity, 99,
       [] { return field_is(T.act, "XX") && !field_is(T.centre, "XX"); }},
      {T.centre_missing, 99, [] { return !field_is(T.act, "XX") && field_is(T.centre, "XX"); }},
  };
  return check_rules(rules);
}

// The proportion of triple T: the cost centre (not the activity code) decides
// whether it may be "XXXXX".
template <const Triple &T> int validate_proportion() {
  static constexpr Rule rules[] = {
      {T.prop_form, 99,
       [] { return !is_decimal_in_range(T.prop, 1, 1000) && !field_is(T.prop, "XXXXX"); }},
      {T.prop_without_centre, 99,
       [] { return field_is(T.centre, "XX") && !field_is(T.prop, "XXXXX"); }},
      {T.prop_missing, 99, [] { return !field_is(T.centre, "XX") && field_is(T.prop, "XXXXX"); }},
  };
  return check_rules(rules);
}

} // namespace

int validate_salref() {
  static constexpr Rule rules[] = {
      {24976, 99,
       [] {
         return !(is_int_in_range(SALREF, 0, 9999999) && char_is(SALREF, 1, '0')) &&
                !field_is(SALREF, "XXXXXXX");
       }},
      {24979, 99,
       [] {
         return !field_is(SALREF, "XXXXXXX") &&
                vora::field_raw_view(SALREF) > std::string_view("0300000");
       }},
      {25442, 99, [] { return !field_is(SPOINT, "XXX") && !field_is(SALREF, "XXXXXXX"); }},
      {24980, 9, [] { return field_is(SALREF, "0000000"); }},
  };
  return check_rules(rules);
}

int validate_nhscon() {
  static constexpr Rule rules[] = {
      {24981, 99, [] { return !in_valid_entries(NHSCON); }},
      {24982, 99, [] { return field_is(NHSCON, "X") && !terms_3() && any_health_centre(); }},
  };
  return check_rules(rules);
}

int validate_nhscongr() {
  static constexpr Rule rules[] = {
      {24983, 99, [] { return !in_valid_entries(NHSCONGR); }},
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
      {24985, 99, [] { return !in_valid_entries(HSPEC); }},
      {24986, 99,
       [] { return is_int_in_range(NHSCON, 1, 3) && !terms_3() && field_is(HSPEC, "XX"); }},
  };
  return check_rules(rules);
}

int validate_heijoint() {
  static constexpr Rule rules[] = {
      {24987, 99, [] { return !in_valid_entries(HEIJOINT) && !field_is(HEIJOINT, "XXXX"); }},
  };
  return check_rules(rules);
}

int validate_startcon() {
  static constexpr Rule rules[] = {
      {24989, 99, [] { return !is_date8(STARTCON) && !date_is(STARTCON, "31/12/9999"); }},
      {24991, 99,
       [] { return !date_is(STARTCON, "31/12/9999") && date_after(STARTCON, "31/07/2004"); }},
      {26795, 99, [] { return field_is(RECID, "81947") && !field_is(STARTCON, "99991231"); }},
  };
  return check_rules(rules);
}

int validate_endcon() {
  static constexpr Rule rules[] = {
      {24992, 99, [] { return !is_date8(ENDCON) && !date_is(ENDCON, "31/12/9999"); }},
      {24994, 99,
       [] { return !date_is(ENDCON, "31/12/9999") && date_after(ENDCON, "31/07/2004"); }},
      {25435, 99,
       [] {
         return !field_is(ENDCON, "99991231") && !field_is(STARTCON, "99991231") && !terms_3() &&
                as_number(ENDCON) < as_number(STARTCON);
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
      {24997, 99, [] { return !in_valid_entries(CCENTRE1); }},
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
  return validate_activity<second_triple>();
}
int validate_ccentre2() {
  return validate_centre<second_triple>();
}
int validate_ccprop2() {
  return validate_proportion<second_triple>();
}
int validate_act3() {
  return validate_activity<third_triple>();
}
int validate_ccentre3() {
  return validate_centre<third_triple>();
}
int validate_ccprop3() {
  return validate_proportion<third_triple>();
}

} // namespace contract

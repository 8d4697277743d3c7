// validators_1_16.cpp - the validators of the contract record's fields 1 to
// 16, RECID to SPOINT.  Each is a table of rules in the order the field tests
// them: the first rule whose condition holds and that -j does not ignore is
// the one reported.  Within a condition the cheap tests of one field come
// before the tests that read several; no test has a side effect, so the order
// changes no answer.
#include "conditions.h"
#include "validators.h"
#include "vora/rules.h"

namespace contract {

using vora::check_rules;
using vora::in_valid_entries;
using vora::is_decimal_in_range;
using vora::is_int_in_range;
using vora::is_text_len;
using vora::Rule;

namespace {

// Whether SPOINT has one of its five forms: I01-I92 (three characters, two
// digits), F01-F51, C01-C33 (C01-C22 in Wales), or the fill value.  The F and
// C forms rest on the text order of characters 2 and 3 alone.
bool spoint_has_a_form() {
  if (is_text_len(SPOINT, 3, 3) && char_is_digit(SPOINT, 2) && char_is_digit(SPOINT, 3) &&
      char_is(SPOINT, 1, 'I') && chars_run(SPOINT, 2, "01", "92"))
    return true;
  if (char_is(SPOINT, 1, 'F') && chars_run(SPOINT, 2, "01", "51"))
    return true;
  if (!wales() && char_is(SPOINT, 1, 'C') && chars_run(SPOINT, 2, "01", "33"))
    return true;
  if (wales() && char_is(SPOINT, 1, 'C') && chars_run(SPOINT, 2, "01", "22"))
    return true;
  return field_is(SPOINT, "XXX");
}

} // namespace

int validate_recid() {
  static constexpr Rule rules[] = {
      {24937, 99, [] { return !in_valid_entries(RECID); }},
      {24938, 99, [] { return field_is(RECID, "81947") && !england(); }},
      {24939, 99, [] { return terms_3() && !field_is(RECID, "81147"); }},
      {25443, 99, [] { return field_is(RECID, "81947"); }},
  };
  return check_rules(rules);
}

int validate_instid() {
  static constexpr Rule rules[] = {
      {24940, 99, [] { return !in_valid_entries(INSTID); }},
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
  return vora::check_staff_id(STAFFID, {24942, 24943, 24944, 24945, 24946});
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
      {24948, 99, [] { return !in_valid_entries(TERMS); }},
      {24949, 99, [] { return field_is(RECID, "81147") && !terms_3(); }},
  };
  return check_rules(rules);
}

int validate_moemp() {
  static constexpr Rule rules[] = {
      {24950, 99, [] { return !in_valid_entries(MOEMP); }},
      {24951, 99, [] { return terms_3() && !is_int_in_range(MOEMP, 3, 5); }},
  };
  return check_rules(rules);
}

int validate_acempfun() {
  static constexpr Rule rules[] = {
      {24952, 99, [] { return !in_valid_entries(ACEMPFUN); }},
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
         return field_is(CONFTE, "000.0") && as_number(ENDCON) > 20030731 &&
                !field_is(ENDCON, "99991231");
       }},
      {24958, 99,
       [] { return field_is(CONFTE, "000.0") && field_is(ENDCON, "99991231") && !terms_3(); }},
      {24959, 99, [] { return as_number(ENDCON) <= 20030731 && !field_is(CONFTE, "000.0"); }},
  };
  return check_rules(rules);
}

int validate_tchwlh() {
  static constexpr Rule rules[] = {
      {24960, 99, [] { return !in_valid_entries(TCHWLH); }},
      {24961, 99, [] { return wales() && field_is(TCHWLH, "X") && one_act_is_2a() && !terms_3(); }},
      {24962, 99,
       [] { return (england() || scotland() || northern_ireland()) && !field_is(TCHWLH, "X"); }},
      {25439, 99, [] { return !field_is(TCHWLH, "X") && all_acts_other(); }},
  };
  return check_rules(rules);
}

int validate_grade() {
  static constexpr Rule rules[] = {
      {24963, 99, [] { return !in_valid_entries(GRADE); }},
      {24964, 99, [] { return field_is(GRADE, "XX") && one_act_is_2a() && !terms_3(); }},
      {25390, 99, [] { return !field_is(GRADE, "XX") && all_acts_other(); }},
  };
  return check_rules(rules);
}

int validate_smph() {
  static constexpr Rule rules[] = {
      {24965, 99, [] { return !in_valid_entries(SMPH); }},
      {25391, 99, [] { return !terms_3() && field_is(SMPH, "X"); }},
      {25440, 99, [] { return terms_3() && !field_is(SMPH, "X"); }},
  };
  return check_rules(rules);
}

int validate_sobs() {
  static constexpr Rule rules[] = {
      {24966, 99, [] { return !in_valid_entries(SOBS); }},
      {25392, 99, [] { return !terms_3() && field_is(SOBS, "XX"); }},
  };
  return check_rules(rules);
}

int validate_pscag() {
  static constexpr Rule rules[] = {
      {24967, 99, [] { return !is_decimal_in_range(PSCAG, 0, 1000) && !field_is(PSCAG, "XXXXX"); }},
      {24968, 99,
       [] { return field_is(SOBS, "01") && !(field_is(SSOBS, "01") && field_is(PSCAG, "100.0")); }},
      {24969, 99, [] { return !field_is(SOBS, "01") && field_is(PSCAG, "100.0"); }},
      {25393, 99, [] { return !terms_3() && field_is(PSCAG, "XXXXX"); }},
  };
  return check_rules(rules);
}

int validate_ssobs() {
  static constexpr Rule rules[] = {
      {24970, 99, [] { return !in_valid_entries(SSOBS); }},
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

} // namespace contract

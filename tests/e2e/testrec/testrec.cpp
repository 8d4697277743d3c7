// testrec.cpp - a small record type for the engine's end-to-end tests.
//
// Five fields, 20 characters in the fixed-length layout, six rules: one per
// field, a warning-level rule on CODE, and a second CODE rule so that the
// summaries show two rules of one field.
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/rules.h"

namespace {

using namespace vora;

enum { RECID, INSTID, STAFFID, CODE, AMOUNT };

int v_recid() {
  static constexpr Rule rules[] = {
      {10001, 99, [] { return field_text(RECID) != "81099"; }},
  };
  return check_rules(rules);
}

int v_instid() {
  static constexpr Rule rules[] = {
      {10002, 99, [] { return !in_valid_entries(INSTID); }},
  };
  return check_rules(rules);
}

int v_staffid() {
  static constexpr Rule rules[] = {
      {10003, 99, [] { return !is_text_len(STAFFID, 1, 6); }},
  };
  return check_rules(rules);
}

int v_code() {
  static constexpr Rule rules[] = {
      {10004, 99, [] { return !in_valid_entries(CODE); }},
      {10005, 9, [] { return field_text(CODE) == "ZZ"; }},
  };
  return check_rules(rules);
}

int v_amount() {
  static constexpr Rule rules[] = {
      {10006, 99, [] { return !is_int_in_range(AMOUNT, 0, 999); }},
  };
  return check_rules(rules);
}

FLD layout[] = {
    {1, "RECID", 1, 5, 0, 1, v_recid, {}, 0},     {2, "INSTID", 1, 4, 5, 1, v_instid, {}, 0},
    {3, "STAFFID", 1, 6, 9, 1, v_staffid, {}, 0}, {4, "CODE", 1, 2, 15, 1, v_code, {}, 0},
    {5, "AMOUNT", 1, 3, 17, 1, v_amount, {}, 0},
};

RuleDef rules[] = {
    {1, 10001, 99, 0}, {2, 10002, 99, 0}, {3, 10003, 99, 0},
    {4, 10005, 9, 0},  {4, 10004, 99, 0}, {5, 10006, 99, 0},
};

RecordProfile profile = {
    99,          "81099",   20,          5,          6,      "81099va.csv", "81099.err",
    "81099.bin", ".ERRORS", ".WARNINGS", ".SUMMARY", ".INF", "81099rl.csv", 2,
    {1, 1},      "../"};

const RulesVersion version = {1, 1, "0.1", "2004-01-01 00:00:00"};

} // namespace

int main(int argc, char **argv) {
  vora::run_validation(argc, argv, {layout, rules, &profile, &version});
}

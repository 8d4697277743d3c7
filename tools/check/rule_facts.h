// rule_facts.h - what the rule tables of the two records say of a rule
// beyond its number, field and severity: where the codes of a list rule
// come from, and the country switches that a rule's condition reads.
//
// The rule tables hold a condition as code; these facts are written from
// the same tables, one row for each list rule and each rule that reads a
// country switch, so that `vora explain` can say them in words.
#pragma once

#include <span>
#include <string_view>

namespace vora_check {

// Where the codes of a list rule come from.
enum class CodeSource {
  none,              // not a list rule
  valid_entries,     // the field's lines of the valid-entries file (<code>va.csv)
  subject_codes,     // the subject codes of veldcode.csv
  institution_table, // the institution codes built into the programs
};

// How a country switch takes part in a rule's condition.
enum class CountrySense {
  none,    // the rule reads no country switch
  on,      // the rule applies when one of the switches is on
  off,     // the rule applies when the switch is off
  changes, // the switch changes what the rule accepts
};

struct RuleFacts {
  int rule = 0;
  CodeSource codes = CodeSource::none;
  unsigned countries = 0; // bit k for the switch -gk (k from 1 to 4)
  CountrySense sense = CountrySense::none;
};

// The facts of every list rule and country rule of the record whose
// program code is code ("81047", "81046"); empty for another code.
std::span<const RuleFacts> rule_facts(std::string_view code);

// The facts of one rule: its row, or a row of no list and no country.
RuleFacts facts_of(std::string_view code, int rule);

} // namespace vora_check

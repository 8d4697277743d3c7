// rule_facts.cpp - the list rules and the country rules of the contract
// record (81047) and the person record (81046).
#include "rule_facts.h"

namespace vora_check {
namespace {

constexpr unsigned g(unsigned k) {
  return 1u << k;
}

using C = CodeSource;
using S = CountrySense;

constexpr RuleFacts kContract[] = {
    // The fields tested against their valid-entry lists.
    {24937, C::valid_entries, 0, S::none},     // RECID
    {24940, C::valid_entries, 0, S::none},     // INSTID
    {24948, C::valid_entries, 0, S::none},     // TERMS
    {24950, C::valid_entries, 0, S::none},     // MOEMP
    {24952, C::valid_entries, 0, S::none},     // ACEMPFUN
    {24960, C::valid_entries, 0, S::none},     // TCHWLH
    {24963, C::valid_entries, 0, S::none},     // GRADE
    {24965, C::valid_entries, 0, S::none},     // SMPH
    {24966, C::valid_entries, 0, S::none},     // SOBS
    {24970, C::valid_entries, 0, S::none},     // SSOBS
    {24981, C::valid_entries, 0, S::none},     // NHSCON
    {24983, C::valid_entries, 0, S::none},     // NHSCONGR
    {24985, C::valid_entries, 0, S::none},     // HSPEC
    {24987, C::valid_entries, 0, S::none},     // HEIJOINT
    {24995, C::valid_entries, 0, S::none},     // ACT1
    {24997, C::valid_entries, 0, S::none},     // CCENTRE1
    {25002, C::valid_entries, 0, S::none},     // ACT2
    {25003, C::valid_entries, 0, S::none},     // CCENTRE2
    {25010, C::valid_entries, 0, S::none},     // ACT3
    {25011, C::valid_entries, 0, S::none},     // CCENTRE3
    {24943, C::institution_table, 0, S::none}, // STAFFID characters 3 to 6
    // The rules that read a country switch.
    {24938, C::none, g(1), S::off},              // RECID 81947 without England
    {24961, C::none, g(3), S::on},               // TCHWLH X in Wales
    {24962, C::none, g(1) | g(2) | g(4), S::on}, // TCHWLH not X outside Wales
    {24972, C::none, g(3), S::changes},          // SPOINT's C range in Wales
    {24999, C::none, g(1) | g(4), S::on},        // CCENTRE1 15 or 22
    {25004, C::none, g(1) | g(4), S::on},        // CCENTRE2 15 or 22
    {25012, C::none, g(1) | g(4), S::on},        // CCENTRE3 15 or 22
};

constexpr RuleFacts kPerson[] = {
    {24336, C::valid_entries, 0, S::none},       // INSTID
    {24347, C::valid_entries, 0, S::none},       // GENDER
    {24348, C::valid_entries, 0, S::none},       // NATION
    {24349, C::valid_entries, 0, S::none},       // ETHNIC
    {24352, C::valid_entries, 0, S::none},       // NATID1
    {24356, C::valid_entries, 0, S::none},       // NATID2
    {24359, C::valid_entries, 0, S::none},       // DISABLED
    {24365, C::valid_entries, 0, S::none},       // PREVEMP
    {24366, C::valid_entries, 0, S::none},       // PREVHEI
    {24367, C::valid_entries, 0, S::none},       // HQHELD
    {24373, C::valid_entries, 0, S::none},       // REGBODY
    {24374, C::valid_entries, 0, S::none},       // ABLWELSH
    {24380, C::valid_entries, 0, S::none},       // LEDEST
    {24382, C::valid_entries, 0, S::none},       // RESACT
    {24368, C::subject_codes, 0, S::none},       // ACCDIS1
    {24370, C::subject_codes, 0, S::none},       // ACCDIS2
    {24338, C::institution_table, 0, S::none},   // STAFFID characters 3 to 6
    {24350, C::none, g(1) | g(3) | g(4), S::on}, // ETHNIC 13
    {24351, C::none, g(1) | g(2) | g(3), S::on}, // ETHNIC 14
    {24353, C::none, g(3), S::on},               // NATID1 X in Wales
    {24355, C::none, g(1) | g(2) | g(4), S::on}, // NATID1 not X outside Wales
    {24357, C::none, g(3), S::off},              // NATID2 not X without Wales
    {24375, C::none, g(1) | g(2) | g(4), S::on}, // ABLWELSH not X outside Wales
};

} // namespace

std::span<const RuleFacts> rule_facts(std::string_view code) {
  if (code == "81047")
    return kContract;
  if (code == "81046")
    return kPerson;
  return {};
}

RuleFacts facts_of(std::string_view code, int rule) {
  for (const RuleFacts &f : rule_facts(code)) {
    if (f.rule == rule)
      return f;
  }
  return RuleFacts{rule, CodeSource::none, 0, CountrySense::none};
}

} // namespace vora_check

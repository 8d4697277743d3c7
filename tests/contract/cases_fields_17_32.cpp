// cases_fields_17_32.cpp - the case tables of the contract record's fields
// 17 to 32, SALREF to CCPROP3.  Each row changes the base record in a field or
// two and names every rule that the whole line then breaks.
#include "contract_cases.h"

namespace contract_test {

using namespace contract;

namespace {

// Country switches.
constexpr int kEngland = 1, kWales = 3, kNorthernIreland = 4;

// SPOINT as the fill value, so that SALREF may hold a reference.
std::vector<Edit> salref(const char *value) {
  // The base record holds SPOINT I05, with which a filled SALREF also breaks 25441 and 25442, as
  // the last rows of the SALREF table show. Clearing SPOINT leaves only the rules on SALREF's own
  // value.
  return {{SPOINT, "XXX"}, {SALREF, value}};
}

// ACT1 "1" and the second triple an activity 2A in cost centre centre.
std::vector<Edit> act2_2a_in(const char *centre) {
  // ACT1 gives up the base record's 2A so that the second triple holds the only one on the line.
  // ACT2 and CCENTRE2 are already set by second_triple_line(), so the rows rely on the later edits
  // winning.
  return with(second_triple_line(), {{ACT1, "1"}, {ACT2, "2A"}, {CCENTRE2, centre}});
}

// NHSCON 2 with the given HSPEC and NHSCONGR.
std::vector<Edit> nhs(const char *hspec, const char *nhscongr) {
  // The base record has NHSCON X, which asks for neither field. Passing "XX" leaves a field at its
  // fill value, to test the rule that wants it filled.
  return {{NHSCON, "2"}, {HSPEC, hspec}, {NHSCONGR, nhscongr}};
}

// An ENDCON of 1 January 2004 after a STARTCON of 1 February 2004.
std::vector<Edit> end_before_start() {
  // Both dates lie before the 31 July 2004 limit, so the order rule 25435 can break without 24991
  // or 24994 joining it.
  return {{STARTCON, "20040201"}, {ENDCON, "20040101"}};
}

// The second and third triple filled; the three proportions as given.
std::vector<Edit> proportions(const char *p1, const char *p2, const char *p3) {
  // ACT1 and CCENTRE1 keep their base values, so three triples count towards the total: 033.3,
  // 033.3 and 033.4 make 100.0.
  return {{ACT2, "1"},   {CCENTRE2, "10"}, {ACT3, "1"},  {CCENTRE3, "10"},
          {CCPROP1, p1}, {CCPROP2, p2},    {CCPROP3, p3}};
}

// The rows fix the edges: 0300000 passes, while 0300001 and 0400000 break 24979. A broken format
// rule hides the range rule, so 1000000 gives 24976 and shows 24979 only once 24976 is ignored.
// With SPOINT I05, 0000000 gives 25441 and 25442 but not 24980.
FieldCases salref_cases() {
  return {
      SALREF,
      {
          {"0012345 with SPOINT XXX", salref("0012345"), {}},
          {"fill value with SPOINT XXX", salref("XXXXXXX"), {}},
          {"0300000", salref("0300000"), {}},
          {"0300001", salref("0300001"), {24979}},
          {"0400000", salref("0400000"), {24979}},
          {"1000000", salref("1000000"), {24976}},
          {"1000000, 24976 ignored", salref("1000000"), {24979}, {}, {24976}},
          {"six digits", salref("012345"), {24976}},
          {"a letter", salref("0A12345"), {24976}},
          {"lower-case fill value", salref("xxxxxxx"), {24976}},
          {"eight characters", salref("03000000"), {24976}},
          {"0000000, a warning", salref("0000000"), {24980}},
          {"0000000, 24980 ignored", salref("0000000"), {}, {}, {24980}},
          {"0012345 with SPOINT I05, 25441 ignored", {{SALREF, "0012345"}}, {25442}, {}, {25441}},
          {"0000000 with SPOINT I05", {{SALREF, "0000000"}}, {25441, 25442}},
      }};
}

// NHSCON X breaks 24982 when a 2A activity sits in centre 01, 05, 09 or 29, in whichever triple;
// centre 10 or TERMS 3 lifts it. NHSCON 1 answers that rule but then wants an HSPEC, hence 24986,
// while 4 does not.
FieldCases nhscon_cases() {
  // Turning ACT1 to 1 in centre 09 removes the only 2A, so 24982 goes, but three other rules then
  // break and the row has to name them too.
  return {
      NHSCON,
      {
          {"not in its list", {{NHSCON, "5"}}, {24981}},
          {"X with ACT2 2A in centre 29", act2_2a_in("29"), {24982}},
          {"X with ACT2 2A in centre 05", act2_2a_in("05"), {24982}},
          {"X with ACT2 2A in centre 10", act2_2a_in("10"), {}},
          {"X with ACT2 2A in centre 29 and TERMS 3", with(act2_2a_in("29"), terms_3_line()), {}},
          {"4 with ACT2 2A in centre 29", with(act2_2a_in("29"), {{NHSCON, "4"}}), {}},
          {"1 with ACT2 2A in centre 29", with(act2_2a_in("29"), {{NHSCON, "1"}}), {24986}},
          {"X with ACT1 2A in centre 01", {{CCENTRE1, "01"}}, {24982}},
          {"X with ACT1 2A in centre 09", {{CCENTRE1, "09"}}, {24982}},
          {"X with ACT1 1 in centre 09", {{ACT1, "1"}, {CCENTRE1, "09"}}, {25438, 25439, 25390}},
          {"X with ACT3 2A in centre 29",
           with(third_triple_line(), {{ACT1, "1"}, {ACT3, "2A"}, {CCENTRE3, "29"}}),
           {24982}},
      }};
}

// An XX breaks 24984 only together with NHSCON 2 and certain HSPEC values: 01, 13 and 21 do it, 14
// does not. The last two rows lift the rule by one condition each, TERMS 3 and NHSCON 4.
FieldCases nhscongr_cases() {
  return {NHSCONGR,
          {
              {"not in its list", {{NHSCONGR, "03"}}, {24983}},
              {"XX with HSPEC 21", nhs("21", "XX"), {24984}},
              {"XX with HSPEC 13", nhs("13", "XX"), {24984}},
              {"XX with HSPEC 01", nhs("01", "XX"), {24984}},
              {"XX with HSPEC 14", nhs("14", "XX"), {}},
              {"01 with HSPEC 21", nhs("21", "01"), {}},
              {"XX with HSPEC 21 and TERMS 3", with(nhs("21", "XX"), terms_3_line()), {}},
              {"XX with HSPEC 21 and NHSCON 4", with(nhs("21", "XX"), {{NHSCON, "4"}}), {}},
          }};
}

// With both HSPEC and NHSCONGR at XX only 24986 is expected: an unfilled HSPEC does not also bring
// in 24984.
FieldCases hspec_cases() {
  return {HSPEC,
          {
              {"not in its list", {{HSPEC, "22"}}, {24985}},
              {"XX with NHSCON 2", nhs("XX", "XX"), {24986}},
              {"XX with NHSCON 2 and TERMS 3", with(nhs("XX", "XX"), terms_3_line()), {}},
              {"XX with NHSCON 4", with(nhs("XX", "XX"), {{NHSCON, "4"}}), {}},
          }};
}

// The fill value is exactly four X, as in the base record. Three X or an empty field is taken as
// an ordinary value and fails the list check.
FieldCases heijoint_cases() {
  return {HEIJOINT,
          {
              {"in its list", {{HEIJOINT, "H001"}}, {}},
              {"not in its list", {{HEIJOINT, "H002"}}, {24987}},
              {"three X", {{HEIJOINT, "XXX"}}, {24987}},
              {"empty", {{HEIJOINT, ""}}, {24987}},
          }};
}

// The last date accepted is 31 July 2004, apart from the open date 99991231. The 1 August row
// opens ENDCON to get 24991 alone; left at the base 20040630, ENDCON would precede STARTCON and
// add 25435. An unreadable date gives 24989 without the order rule.
FieldCases startcon_cases() {
  // Eight nines is no calendar date, yet it is expected to break the limit rule 24991 and not
  // 24989. The slashed form is accepted for the open date alone: 01/01/2003 gives 24989.
  return {STARTCON,
          {
              {"31 July 2004", {{STARTCON, "20040731"}, {ENDCON, "20040731"}}, {}},
              {"1 August 2004", {{STARTCON, "20040801"}, {ENDCON, "99991231"}}, {24991}},
              {"1 August 2004 before ENDCON", {{STARTCON, "20040801"}}, {24991, 25435}},
              {"open date", {{STARTCON, "99991231"}}, {}},
              {"29 February 2004", {{STARTCON, "20040229"}}, {}},
              {"29 February 2003", {{STARTCON, "20030229"}}, {24989}},
              {"month 13", {{STARTCON, "20031301"}}, {24989}},
              {"seven digits", {{STARTCON, "2003010"}}, {24989}},
              {"31/12/9999 in delimited input", {{STARTCON, "31/12/9999"}}, {}},
              {"01/01/2003 in delimited input", {{STARTCON, "01/01/2003"}}, {24989}},
              {"empty", {{STARTCON, ""}}, {24989}},
              {"empty, 24989 ignored", {{STARTCON, ""}}, {}, {}, {24989}},
              {"eight nines", {{STARTCON, "99999999"}, {ENDCON, "99991231"}}, {24991}},
              {"81947 with STARTCON 20030101",
               with(variant_81947_line(), {{STARTCON, "20030101"}}),
               {26795},
               {kEngland},
               {25443}},
          }};
}

// Month 13 gives 24992 and not the limit rule 24994, while eight nines gives 24994 and not 24992.
// The order rule 25435 lets equal dates through and is lifted by TERMS 3 or by an open STARTCON.
FieldCases endcon_cases() {
  return {ENDCON,
          {
              {"31 July 2004", {{ENDCON, "20040731"}}, {}},
              {"1 August 2004", {{ENDCON, "20040801"}}, {24994}},
              {"open date", {{ENDCON, "99991231"}}, {}},
              {"month 13", {{ENDCON, "20041301"}}, {24992}},
              {"eight nines", {{ENDCON, "99999999"}}, {24994}},
              {"before STARTCON", end_before_start(), {25435}},
              {"before STARTCON, TERMS 3", with(end_before_start(), terms_3_line()), {}},
              {"before STARTCON 99991231", {{STARTCON, "99991231"}, {ENDCON, "20040101"}}, {}},
              {"equal to STARTCON", {{STARTCON, "20040101"}, {ENDCON, "20040101"}}, {}},
              {"31/12/9999 in delimited input with CONFTE 000.0",
               {{ENDCON, "31/12/9999"}, {CONFTE, "000.0"}},
               {25435}},
              {"31/12/9999 in delimited input with TERMS 3",
               with(terms_3_line(), {{ENDCON, "31/12/9999"}, {CONFTE, "000.0"}}),
               {}},
              {"81947 with ENDCON 20040101",
               with(variant_81947_line(), {{ENDCON, "20040101"}}),
               {26796},
               {kEngland},
               {25443}},
          }};
}

// An unlisted ACT1 also takes away the line's only 2A, yet 24995 stands alone here, unlike the
// ACT1 1 row of the NHSCON table. A leading space is refused even for a code that is in the list.
FieldCases act1_cases() {
  return {ACT1,
          {
              {"not in its list", {{ACT1, "ZY"}}, {24995}},
              {"listed, starting with a space", {{ACT1, " 1"}}, {24995}},
              {"empty", {{ACT1, ""}}, {24995}},
          }};
}

// The country switch decides: 15 is refused under England but passes under Wales, and 22 passes
// when no switch is on. The England and Northern Ireland rows also set TCHWLH to X; keep that
// pairing in new rows, since they expect 24999 alone.
FieldCases ccentre1_cases() {
  return {CCENTRE1,
          {
              {"not in its list", {{CCENTRE1, "11"}}, {24997}},
              {"15 with England", {{CCENTRE1, "15"}, {TCHWLH, "X"}}, {24999}, {kEngland}},
              {"22 with Northern Ireland",
               {{CCENTRE1, "22"}, {TCHWLH, "X"}},
               {24999},
               {kNorthernIreland}},
              {"15 with Wales", {{CCENTRE1, "15"}}, {}, {kWales}},
              {"22 without switches", {{CCENTRE1, "22"}}, {}},
          }};
}

// The total of the filled proportions may miss 100 by a little: 050.0 and 049.7 pass, 049.6 breaks
// 26793; 050.3 passes, 050.4 does not. A 000.0 in CCPROP1 reports 25000 and hides 26793 until
// 25000 is ignored.
FieldCases ccprop1_cases() {
  // 000.1, 000.1 and 099.5 also make 99.7 but are refused, where 050.0 and 049.7 pass. A check
  // that compared exact decimal totals could not satisfy both rows, so take care when changing how
  // the sum is formed.
  return {CCPROP1,
          {
              {"000.0", {{CCPROP1, "000.0"}}, {25000}},
              {"000.0, 25000 ignored", {{CCPROP1, "000.0"}}, {26793}, {}, {25000}},
              {"100.1", {{CCPROP1, "100.1"}}, {25000}},
              {"050.0 alone", {{CCPROP1, "050.0"}}, {26793}},
              {"050.0 and 049.6", with(second_triple_line(), {{CCPROP2, "049.6"}}), {26793}},
              {"050.0 and 049.7", with(second_triple_line(), {{CCPROP2, "049.7"}}), {}},
              {"050.0 and 050.3", with(second_triple_line(), {{CCPROP2, "050.3"}}), {}},
              {"050.0 and 050.4", with(second_triple_line(), {{CCPROP2, "050.4"}}), {26793}},
              {"000.1, 000.1 and 099.5", proportions("000.1", "000.1", "099.5"), {26793}},
              {"033.3, 033.3 and 033.4", proportions("033.3", "033.3", "033.4"), {}},
              {"000.1, 000.3 and 099.9", proportions("000.1", "000.3", "099.9"), {}},
          }};
}

// An unlisted code is not the fill value, so the filled cost centre still counts as having an
// activity and 25005 stays away.
FieldCases act2_cases() {
  return {
      ACT2,
      {
          {"listed activity", second_triple_line(), {}},
          {"not in its list", with(second_triple_line(), {{ACT2, "ZY"}}), {25002}},
          {"listed, starting with a space", with(second_triple_line(), {{ACT2, " 1"}}), {25002}},
      }};
}

// The rules on this field come in order, and the first one broken hides the next: 15 under England
// without an activity gives 25004, and 25005 appears only when 25004 is ignored. Leaving out the
// proportion adds 25009, a rule of the next field.
FieldCases ccentre2_cases() {
  return {CCENTRE2,
          {
              {"not in its list", with(second_triple_line(), {{CCENTRE2, "11"}}), {25003}},
              {"15 with England",
               with(second_triple_line(), {{CCENTRE2, "15"}, {TCHWLH, "X"}}),
               {25004},
               {kEngland}},
              {"22 with Northern Ireland",
               with(second_triple_line(), {{CCENTRE2, "22"}, {TCHWLH, "X"}}),
               {25004},
               {kNorthernIreland}},
              {"15 with Wales", with(second_triple_line(), {{CCENTRE2, "15"}}), {}, {kWales}},
              {"filled without activity", with(second_triple_line(), {{ACT2, "XX"}}), {25005}},
              {"15 with England, without activity",
               with(second_triple_line(), {{ACT2, "XX"}, {CCENTRE2, "15"}, {TCHWLH, "X"}}),
               {25004},
               {kEngland}},
              {"15 with England, without activity, 25004 ignored",
               with(second_triple_line(), {{ACT2, "XX"}, {CCENTRE2, "15"}, {TCHWLH, "X"}}),
               {25005},
               {kEngland},
               {25004}},
              {"XX with activity 1", {{ACT2, "1"}}, {25006}},
              {"filled without activity or proportion", {{CCENTRE2, "10"}}, {25005, 25009}},
          }};
}

// XXXXX adds nothing to the total, so CCPROP1 at 050.0 brings 26793 besides 25009; raising it to
// 100.0 isolates 25009. Lower-case x is not the fill value and breaks 25007 instead.
FieldCases ccprop2_cases() {
  return {CCPROP2,
          {
              {"filled without cost centre", {{CCPROP2, "050.0"}, {CCPROP1, "050.0"}}, {25008}},
              {"fill value with cost centre 10",
               with(second_triple_line(), {{CCPROP2, "XXXXX"}}),
               {26793, 25009}},
              {"000.0", with(second_triple_line(), {{CCPROP2, "000.0"}}), {26793, 25007}},
              {"lower-case fill value",
               with(second_triple_line(), {{CCPROP2, "xxxxx"}}),
               {26793, 25007}},
              {"fill value with cost centre 10 and CCPROP1 100.0",
               with(second_triple_line(), {{CCPROP2, "XXXXX"}, {CCPROP1, "100.0"}}),
               {25009}},
          }};
}

// third_triple_line() leaves the second triple empty, so the first row also shows that a gap
// between triples breaks no rule.
FieldCases act3_cases() {
  return {ACT3,
          {
              {"listed activity", third_triple_line(), {}},
              {"not in its list", with(third_triple_line(), {{ACT3, "ZY"}}), {25010}},
              {"listed, starting with a space", with(third_triple_line(), {{ACT3, " 1"}}), {25010}},
          }};
}

// The switch rows pair 22 with England and 15 with Northern Ireland, the reverse of the CCENTRE1
// and CCENTRE2 tables, so that between them both centres are tried under both switches.
FieldCases ccentre3_cases() {
  return {CCENTRE3,
          {
              {"not in its list", with(third_triple_line(), {{CCENTRE3, "11"}}), {25011}},
              {"22 with England",
               with(third_triple_line(), {{CCENTRE3, "22"}, {TCHWLH, "X"}}),
               {25012},
               {kEngland}},
              {"15 with Northern Ireland",
               with(third_triple_line(), {{CCENTRE3, "15"}, {TCHWLH, "X"}}),
               {25012},
               {kNorthernIreland}},
              {"22 with Wales", with(third_triple_line(), {{CCENTRE3, "22"}}), {}, {kWales}},
              {"filled without activity", with(third_triple_line(), {{ACT3, "XX"}}), {25013}},
              {"XX with activity 1", {{ACT3, "1"}}, {25014}},
              {"filled without activity or proportion", {{CCENTRE3, "10"}}, {25013, 25017}},
          }};
}

// A bad value here does not hide the total rule as it does for CCPROP1: 050.0 and 100.1 make
// 150.1, so 26793 is expected along with 25015.
FieldCases ccprop3_cases() {
  return {CCPROP3,
          {
              {"filled without cost centre", {{CCPROP3, "050.0"}, {CCPROP1, "050.0"}}, {25016}},
              {"fill value with cost centre 10",
               with(third_triple_line(), {{CCPROP3, "XXXXX"}, {CCPROP1, "100.0"}}),
               {25017}},
              {"000.0", with(third_triple_line(), {{CCPROP3, "000.0"}}), {26793, 25015}},
              {"100.1 with CCPROP1 050.0",
               with(third_triple_line(), {{CCPROP3, "100.1"}}),
               {26793, 25015}},
          }};
}

} // namespace

// record_cases() copies these tables in after those of fields 1 to 16, so the list follows the
// record's field order. A new table function has to be entered here, or its rows never run.
const std::vector<FieldCases> &cases_fields_17_32() {
  // Built once, on the first call; later calls return the same vector, so the reference stays good
  // for the caller.
  static const std::vector<FieldCases> tables = {
      salref_cases(),   nhscon_cases(),   nhscongr_cases(), hspec_cases(),
      heijoint_cases(), startcon_cases(), endcon_cases(),   act1_cases(),
      ccentre1_cases(), ccprop1_cases(),  act2_cases(),     ccentre2_cases(),
      ccprop2_cases(),  act3_cases(),     ccentre3_cases(), ccprop3_cases(),
  };
  return tables;
}

} // namespace contract_test

// cases_fields_1_16.cpp - the case tables of the contract record's fields 1
// to 16, RECID to SPOINT.  Each row changes the base record in a field or two
// and names every rule that the whole line then breaks.
#include "contract_cases.h"

namespace contract_test {

using namespace contract;

namespace {

// Country switches.
constexpr int kEngland = 1, kScotland = 2, kWales = 3, kNorthernIreland = 4;

// Each row gives a name, the edits, the rules expected, the switches that are on and the rules
// ignored; a row may stop early and leave the rest empty. Ignoring a rule shows what it was
// hiding: 81048 with TERMS 3 reports 24937 alone, and 24939 appears once 24937 is ignored. In the
// same way 24938 hides 25443 for 81947 without the England switch. With that switch on, TERMS 3
// brings 24939 and 25443 is not reported.
FieldCases recid_cases() {
  return {
      RECID,
      {
          {"not in its list", {{RECID, "81048"}}, {24937}},
          {"start of a listed code", {{RECID, "8104"}}, {24937}},
          {"81147 with TERMS 3", terms_3_line(), {}},
          {"81047 with TERMS 3", with(terms_3_line(), {{RECID, "81047"}}), {24939}},
          {"81047 with TERMS 3, 24939 ignored",
           with(terms_3_line(), {{RECID, "81047"}}),
           {},
           {},
           {24939}},
          {"unlisted with TERMS 3", with(terms_3_line(), {{RECID, "81048"}}), {24937}},
          {"unlisted, 24937 ignored, TERMS 3",
           with(terms_3_line(), {{RECID, "81048"}}),
           {24939},
           {},
           {24937}},
          {"81947 England", variant_81947_line(), {25443}, {kEngland}},
          {"81947 Scotland only", variant_81947_line(), {24938}, {kScotland}},
          {"81947 without switches", variant_81947_line(), {24938}},
          {"81947 England, 25443 ignored", variant_81947_line(), {}, {kEngland}, {25443}},
          {"81947 Scotland, 24938 ignored", variant_81947_line(), {25443}, {kScotland}, {24938}},
          {"81947 England with TERMS 3",
           with(variant_81947_line(), {{TERMS, "3"}, {MOEMP, "3"}, {SMPH, "X"}}),
           {24939},
           {kEngland}},
      }};
}

// An empty value has no rule of its own: it is simply not in the list and breaks 24940 like 0003.
// The rows depend on the installed fixture list holding 0002 and not 0003.
FieldCases instid_cases() {
  return {INSTID,
          {
              {"second listed code", {{INSTID, "0002"}}, {}},
              {"not in its list", {{INSTID, "0003"}}, {24940}},
              {"empty", {{INSTID, ""}}, {24940}},
          }};
}

// The value must be exactly one character, and 127 is the highest accepted. The byte 0xC3 is
// refused and would be negative as a signed char, so the range has to hold whatever the sign of
// char. The tab, 9, lies below the range.
FieldCases campid_cases() {
  return {CAMPID,
          {
              {"character 127", {{CAMPID, "\x7f"}}, {}},
              {"empty", {{CAMPID, ""}}, {24941}},
              {"two characters", {{CAMPID, "AB"}}, {24941}},
              {"a tab", {{CAMPID, "\t"}}, {24941}},
              {"a byte above 127", {{CAMPID, "\xc3"}}, {24941}},
          }};
}

// Characters 3 to 6 are the code that 24943 judges: in 0310050000010 they are 1005. The check
// digits of the accepted rows agree with weights 1, 3, 7, 9 repeated over the first twelve
// characters, X counting 0: the base 0310010000012 gives 9+7+3+9 = 28, and 2 completes it to 30. A
// new row needs a matching last digit, or 24945 joins the rule it is meant to show. Twelve
// characters pass 24944 and fail only for the missing check digit. Thirteen zeros satisfy the sum,
// which is why only 24946 stops them.
FieldCases staffid_cases() {
  return {STAFFID,
          {
              {"XX and check digit 1", {{STAFFID, "XX10010000011"}}, {}},
              {"local code 0012", {{STAFFID, "0300120000015"}}, {}},
              {"local code 0099", {{STAFFID, "0300990000016"}}, {}},
              {"code 1202", {{STAFFID, "0312020000011"}}, {}},
              {"code 3001", {{STAFFID, "0330010000018"}}, {}},
              {"X beside a digit", {{STAFFID, "0X10010000011"}}, {24942}},
              {"X before a digit", {{STAFFID, "X010010000011"}}, {24942}},
              {"lower-case xx", {{STAFFID, "xx10010000011"}}, {24942}},
              {"X beside a digit, 24942 ignored", {{STAFFID, "0X10010000011"}}, {}, {}, {24942}},
              {"code 1005", {{STAFFID, "0310050000010"}}, {24943}},
              {"code 1093", {{STAFFID, "0310930000017"}}, {24943}},
              {"code 1130", {{STAFFID, "0311300000013"}}, {24943}},
              {"code 1166", {{STAFFID, "0311660000012"}}, {24943}},
              {"code 1203", {{STAFFID, "0312030000018"}}, {24943}},
              {"code 2002", {{STAFFID, "0320020000012"}}, {24943}},
              {"code 0A12", {{STAFFID, "030A120000012"}}, {24943}},
              {"code 1005, 24943 ignored", {{STAFFID, "0310050000010"}}, {}, {}, {24943}},
              {"code 1005 and a wrong check digit, 24943 ignored",
               {{STAFFID, "0310050000012"}},
               {24945},
               {},
               {24943}},
              {"letter in character 12", {{STAFFID, "03100100000A2"}}, {24944}},
              {"eleven characters", {{STAFFID, "03100100001"}}, {24944}},
              {"twelve characters", {{STAFFID, "031001000001"}}, {24945}},
              {"wrong check digit", {{STAFFID, "0310010000013"}}, {24945}},
              {"thirteen zeros", {{STAFFID, "0000000000000"}}, {24946}},
              {"thirteen zeros, 24946 ignored", {{STAFFID, "0000000000000"}}, {}, {}, {24946}},
          }};
}

// Length decides 24947: 1 to 20 characters pass. For 81947 the value must also be the text "1";
// "01" breaks 26794, so the comparison is not numeric. An empty CONTID reports 24947 without
// 26794. The last two rows ignore 25443, which the England switch would otherwise add to each.
FieldCases contid_cases() {
  return {CONTID,
          {
              {"twenty characters", {{CONTID, "ABCDEFGHIJKLMNOPQRST"}}, {}},
              {"twenty-one characters", {{CONTID, "ABCDEFGHIJKLMNOPQRSTU"}}, {24947}},
              {"empty", {{CONTID, ""}}, {24947}},
              {"81947 with CONTID 2",
               with(variant_81947_line(), {{CONTID, "2"}}),
               {25443, 26794},
               {kEngland}},
              {"81947 with CONTID 01",
               with(variant_81947_line(), {{CONTID, "01"}}),
               {26794},
               {kEngland},
               {25443}},
              {"81947 with empty CONTID",
               with(variant_81947_line(), {{CONTID, ""}}),
               {24947},
               {kEngland},
               {25443}},
          }};
}

// 81147 accepts only TERMS 3 of the listed values, and both 1 and 2 break 24949. An unlisted value
// reports 24948 alone, even with 81147, so one bad code does not bring two messages.
FieldCases terms_cases() {
  return {TERMS,
          {
              {"not in its list", {{TERMS, "4"}}, {24948}},
              {"empty", {{TERMS, ""}}, {24948}},
              {"81147 with TERMS 1", {{RECID, "81147"}}, {24949}},
              {"81147 with TERMS 2", {{RECID, "81147"}, {TERMS, "2"}}, {24949}},
              {"81147 with unlisted TERMS", {{RECID, "81147"}, {TERMS, "4"}}, {24948}},
          }};
}

// MOEMP 6 is a listed value and passes with TERMS 1, so 24951 comes from the combination with
// TERMS 3 and not from the list. Under TERMS 3 the values 3, which the edit group sets, and 5
// pass, while 2 and 6 fail.
FieldCases moemp_cases() {
  return {MOEMP,
          {
              {"not in its list", {{MOEMP, "7"}}, {24950}},
              {"6 with TERMS 1", {{MOEMP, "6"}}, {}},
              {"6 with TERMS 3", with(terms_3_line(), {{MOEMP, "6"}}), {24951}},
              {"2 with TERMS 3", with(terms_3_line(), {{MOEMP, "2"}}), {24951}},
              {"5 with TERMS 3", with(terms_3_line(), {{MOEMP, "5"}}), {}},
          }};
}

// The rules pull in opposite directions. An activity 2A, in the first triple or the third, forbids
// X under 24953 unless TERMS is 3; a line with only other activities demands X under 25438.
// Changing nothing but ACT1 to 1 leaves the base values of ACEMPFUN, TCHWLH and GRADE in place and
// so breaks three rules at once. ZZ belongs to neither kind and triggers neither side. An empty
// ACT2 is not the fill value, so that line does not count as other activities and only 25002 and
// 25006 remain.
FieldCases acempfun_cases() {
  return {ACEMPFUN,
          {
              {"not in its list", {{ACEMPFUN, "3"}}, {24952}},
              {"X with ACT1 2A", {{ACEMPFUN, "X"}}, {24953}},
              {"X with ACT1 2A and TERMS 3", with(terms_3_line(), {{ACEMPFUN, "X"}}), {}},
              {"X with ACT3 2A",
               with(third_triple_line(), {{ACT1, "1"}, {ACT3, "2A"}, {ACEMPFUN, "X"}}),
               {24953}},
              {"other activities with ACEMPFUN 1",
               with(other_activities_line(), {{ACEMPFUN, "1"}}),
               {25438}},
              {"other activities, all three rules", {{ACT1, "1"}}, {25438, 25439, 25390}},
              {"other activities with ACEMPFUN X", other_activities_line(), {}},
              {"ACT1 neither 2A nor other, ACEMPFUN X", {{ACT1, "ZZ"}, {ACEMPFUN, "X"}}, {}},
              {"ACT1 neither 2A nor other, ACEMPFUN 1", {{ACT1, "ZZ"}}, {}},
              {"ACT1 1 with ACT2 empty", {{ACT1, "1"}, {ACT2, ""}}, {25002, 25006}},
          }};
}

// The form is three digits, a point and one digit, up to 100.0, so 50.00 fails though it has five
// characters. The turning point for ENDCON lies between 20030731 and 20030801: 000.0 passes on the
// first and breaks 24957 on the second, while 010.0 and 100.0 break 24959 on the first. 99991231
// is a case of its own: 100.0 passes, and 000.0 breaks 24958 except with TERMS 3. An empty or
// misformatted ENDCON still brings 24959 for 100.0, beside a second rule.
FieldCases confte_cases() {
  return {CONFTE,
          {
              {"000.0 with ENDCON 20030731", {{CONFTE, "000.0"}, {ENDCON, "20030731"}}, {}},
              {"100.1", {{CONFTE, "100.1"}}, {24955}},
              {"50.00", {{CONFTE, "50.00"}}, {24955}},
              {"fill value", {{CONFTE, "XXXXX"}}, {24955}},
              {"000.0 with ENDCON 20040101", {{CONFTE, "000.0"}, {ENDCON, "20040101"}}, {24957}},
              {"000.0 with ENDCON 20030801", {{CONFTE, "000.0"}, {ENDCON, "20030801"}}, {24957}},
              {"000.0 with ENDCON 99991231", {{CONFTE, "000.0"}, {ENDCON, "99991231"}}, {24958}},
              {"000.0 with ENDCON 99991231 and TERMS 3",
               with(terms_3_line(), {{CONFTE, "000.0"}, {ENDCON, "99991231"}}),
               {}},
              {"010.0 with ENDCON 20030731", {{CONFTE, "010.0"}, {ENDCON, "20030731"}}, {24959}},
              {"100.0 with ENDCON 20030731", {{ENDCON, "20030731"}}, {24959}},
              {"100.0 with ENDCON 99991231", {{ENDCON, "99991231"}}, {}},
              {"100.0 with ENDCON 31/12/9999", {{ENDCON, "31/12/9999"}}, {24959, 25435}},
              {"100.0 with ENDCON empty", {{ENDCON, ""}}, {24959, 24992}},
          }};
}

// Rows without edits run the base line itself, whose TCHWLH is 1. The value 1 breaks 24962 as soon
// as England, Scotland or Northern Ireland is on, even with Wales on as well. Wales alone allows 1
// and demands it, through 24961, for activity 2A unless TERMS is 3. On a line of other activities
// 1 breaks 25439, but with England on only 24962 is reported.
FieldCases tchwlh_cases() {
  return {TCHWLH,
          {
              {"not in its list", {{TCHWLH, "3"}}, {24960}},
              {"1 with England", {}, {24962}, {kEngland}},
              {"1 with Scotland", {}, {24962}, {kScotland}},
              {"1 with Northern Ireland", {}, {24962}, {kNorthernIreland}},
              {"1 with Wales", {}, {}, {kWales}},
              {"X with England", {{TCHWLH, "X"}}, {}, {kEngland}},
              {"X with Wales, ACT1 2A, TERMS 1", {{TCHWLH, "X"}}, {24961}, {kWales}},
              {"X with Wales and TERMS 3", with(terms_3_line(), {{TCHWLH, "X"}}), {}, {kWales}},
              {"X without switches", {{TCHWLH, "X"}}, {}},
              {"X with Wales and England", {{TCHWLH, "X"}}, {24961}, {kWales, kEngland}},
              {"X with Wales and England, 24961 ignored",
               {{TCHWLH, "X"}},
               {},
               {kWales, kEngland},
               {24961}},
              {"1 with Wales and England", {}, {24962}, {kWales, kEngland}},
              {"other activities with TCHWLH 1",
               with(other_activities_line(), {{TCHWLH, "1"}}),
               {25439}},
              {"other activities with TCHWLH 1 and England",
               with(other_activities_line(), {{TCHWLH, "1"}}),
               {24962},
               {kEngland}},
              {"other activities with TCHWLH X and Wales", other_activities_line(), {}, {kWales}},
          }};
}

// XX is wrong with activity 2A, rule 24964, and required when all activities are others, rule
// 25390. TERMS 3 lifts the first demand. Ignoring 25390 leaves nothing, so no further rule waits
// behind it.
FieldCases grade_cases() {
  return {GRADE,
          {
              {"not in its list", {{GRADE, "03"}}, {24963}},
              {"XX with ACT1 2A", {{GRADE, "XX"}}, {24964}},
              {"XX with ACT1 2A and TERMS 3", with(terms_3_line(), {{GRADE, "XX"}}), {}},
              {"other activities with GRADE 01",
               with(other_activities_line(), {{GRADE, "01"}}),
               {25390}},
              {"other activities with GRADE 01, 25390 ignored",
               with(other_activities_line(), {{GRADE, "01"}}),
               {},
               {},
               {25390}},
          }};
}

// X and TERMS 3 go together: X with TERMS 1 breaks 25391, and 1 with TERMS 3 breaks 25440. An
// unlisted value under TERMS 3 reports only 24965, so 25440 judges listed values alone.
FieldCases smph_cases() {
  return {SMPH,
          {
              {"not in its list", {{SMPH, "3"}}, {24965}},
              {"X with TERMS 1", {{SMPH, "X"}}, {25391}},
              {"1 with TERMS 3", with(terms_3_line(), {{SMPH, "1"}}), {25440}},
              {"unlisted with TERMS 3", with(terms_3_line(), {{SMPH, "3"}}), {24965}},
          }};
}

// PSCAG is lowered to 050.0 in the later rows because the base 100.0 goes only with SOBS 01. The
// first row keeps 100.0 and therefore breaks 24969 beside the list rule 24966.
FieldCases sobs_cases() {
  return {SOBS,
          {
              {"not in its list", {{SOBS, "03"}}, {24966, 24969}},
              {"XX with TERMS 1", {{SOBS, "XX"}, {PSCAG, "050.0"}}, {25392}},
              {"XX with TERMS 3", with(terms_3_line(), {{SOBS, "XX"}, {PSCAG, "050.0"}}), {}},
              {"02 with PSCAG 050.0", {{SOBS, "02"}, {PSCAG, "050.0"}}, {}},
          }};
}

// SOBS 01 and PSCAG 100.0 require each other: 050.0 with 01 breaks 24968, and 100.0 with 02 breaks
// 24969. 24968 also looks at SSOBS, which must be 01 too. A badly formed or too large value
// reports 24967 and keeps 24968 quiet, as 100.1 on the base line shows. The fill value breaks
// 25393 with SOBS 02 unless TERMS is 3, but with SOBS 01 it falls under 24968 instead.
FieldCases pscag_cases() {
  return {
      PSCAG,
      {
          {"050.0 with SOBS 01", {{PSCAG, "050.0"}}, {24968}},
          {"100.0 with SOBS 02", {{SOBS, "02"}}, {24969}},
          {"100.1", {{PSCAG, "100.1"}}, {24967}},
          {"four characters", {{PSCAG, "1000"}}, {24967}},
          {"fill value with SOBS 02", {{SOBS, "02"}, {PSCAG, "XXXXX"}}, {25393}},
          {"fill value with SOBS 02 and TERMS 3",
           with(terms_3_line(), {{SOBS, "02"}, {PSCAG, "XXXXX"}}),
           {}},
          {"fill value with SOBS 01", {{PSCAG, "XXXXX"}}, {24968}},
          {"100.0 with SOBS 01 and SSOBS 02", {{SSOBS, "02"}}, {24968, 24971}},
          {"100.1 with SOBS 02, 24967 ignored", {{SOBS, "02"}, {PSCAG, "100.1"}}, {}, {}, {24967}},
      }};
}

// SOBS 02 with PSCAG 050.0 sets the line up so that only SSOBS can be at fault. With the base SOBS
// 01, any SSOBS other than 01 breaks 24968 and 24971. For XX, 24971 hides 25394, which appears
// when 24971 is ignored.
FieldCases ssobs_cases() {
  return {SSOBS,
          {
              {"not in its list", {{SOBS, "02"}, {PSCAG, "050.0"}, {SSOBS, "03"}}, {24970}},
              {"XX with SOBS 02", {{SOBS, "02"}, {PSCAG, "050.0"}, {SSOBS, "XX"}}, {25394}},
              {"XX with SOBS 02 and TERMS 3",
               with(terms_3_line(), {{SOBS, "02"}, {PSCAG, "050.0"}, {SSOBS, "XX"}}),
               {}},
              {"XX with SOBS 01", {{SSOBS, "XX"}}, {24968, 24971}},
              {"XX with SOBS 01, 24971 ignored", {{SSOBS, "XX"}}, {24968, 25394}, {}, {24971}},
          }};
}

FieldCases spoint_cases() {
  return {SPOINT,
          {
              {"I01", {{SPOINT, "I01"}}, {}},
              {"I92", {{SPOINT, "I92"}}, {}},
              {"F01", {{SPOINT, "F01"}}, {}},
              {"F51", {{SPOINT, "F51"}}, {}},
              {"F5 by text order", {{SPOINT, "F5"}}, {}},
              {"F1A by text order", {{SPOINT, "F1A"}}, {}},
              {"C01", {{SPOINT, "C01"}}, {}},
              {"C33 without Wales", {{SPOINT, "C33"}}, {}},
              {"C22 with Wales", {{SPOINT, "C22"}}, {}, {kWales}},
              {"I92 with Wales", {{SPOINT, "I92"}}, {}, {kWales}},
              {"fill value", {{SPOINT, "XXX"}}, {}},
              {"F0 and a byte above 127, by byte order", {{SPOINT, "F0\xe9"}}, {}},
              {"F5 and a byte above 127, by byte order", {{SPOINT, "F5\xe9"}}, {24972}},
              {"I93", {{SPOINT, "I93"}}, {24972}},
              {"I00", {{SPOINT, "I00"}}, {24972}},
              {"I9A", {{SPOINT, "I9A"}}, {24972}},
              {"I0", {{SPOINT, "I0"}}, {24972}},
              {"I5", {{SPOINT, "I5"}}, {24972}},
              {"F52", {{SPOINT, "F52"}}, {24972}},
              {"F00", {{SPOINT, "F00"}}, {24972}},
              {"F alone", {{SPOINT, "F"}}, {24972}},
              {"FZZ", {{SPOINT, "FZZ"}}, {24972}},
              {"lower-case f01", {{SPOINT, "f01"}}, {24972}},
              {"C34 without Wales", {{SPOINT, "C34"}}, {24972}},
              {"C23 with Wales", {{SPOINT, "C23"}}, {24972}, {kWales}},
              {"A01", {{SPOINT, "A01"}}, {24972}},
              {"empty", {{SPOINT, ""}}, {24972}},
              {"I05 with SALREF 0012345", {{SALREF, "0012345"}}, {25441, 25442}},
              {"I93 with SALREF 0012345", {{SPOINT, "I93"}, {SALREF, "0012345"}}, {24972, 25442}},
              {"I93 with SALREF 0012345, 24972 ignored",
               {{SPOINT, "I93"}, {SALREF, "0012345"}},
               {25441, 25442},
               {},
               {24972}},
          }};
}

} // namespace

// A new table function has to be entered in this list, or its rows are never run. The list is
// built on the first call and lives until the program ends, so the returned reference stays valid
// while record_cases() copies the tables, in field order, ahead of those for fields 17 to 32.
const std::vector<FieldCases> &cases_fields_1_16() {
  static const std::vector<FieldCases> tables = {
      recid_cases(),  instid_cases(), campid_cases(), staffid_cases(),
      contid_cases(), terms_cases(),  moemp_cases(),  acempfun_cases(),
      confte_cases(), tchwlh_cases(), grade_cases(),  smph_cases(),
      sobs_cases(),   pscag_cases(),  ssobs_cases(),  spoint_cases(),
  };
  return tables;
}

} // namespace contract_test

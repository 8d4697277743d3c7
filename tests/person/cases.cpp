// cases.cpp - the person record under test: the base record, the fixture
// lists and the record's case tables for the shared tests.  Each row starts
// from a record that breaks no rule and changes one or two fields (and
// perhaps the country switches and the ignore list).
#include "fixture_lists.h"
#include "person.h"
#include "record_cases.h"

namespace person_test {

namespace {

using namespace person;
using vora_test::Case;
using vora_test::FieldCases;
using vora_test::Values;

// A record that breaks none of the 49 rules with the lists below and no
// country switch.
const Values &base_record() {
  // The values stand in field order, because an edit names its field by number and a value out of
  // place would change the meaning of every row. They also lean on each other: DATEFHEI has to be
  // later than BIRTHDTE, PREVEMP 01 goes with an institution code in PREVHEI, the open DATELEFT
  // goes with LEDEST XX, and UOA 11A goes with RESACT 1. Changing one of them can make rows in
  // another field's table report extra rules.
  static const Values base = {
      "81046",         // RECID
      "0154",          // INSTID
      "1211000000018", // STAFFID: institution 1100, check digit 8
      "19650415",      // BIRTHDTE
      "1",             // GENDER
      "2826",          // NATION
      "10",            // ETHNIC
      "X",             // NATID1
      "X",             // NATID2
      "1",             // DISABLED
      "19950901",      // DATEFHEI
      "01",            // PREVEMP
      "1150",          // PREVHEI
      "11",            // HQHELD
      "C100",          // ACCDIS1
      "F300",          // ACCDIS2
      "01",            // REGBODY
      "X",             // ABLWELSH
      "99991231",      // DATELEFT: open
      "XX",            // LEDEST
      "1",             // RESACT
      "11A",           // UOA
      "9999999",       // TOTSAL
  };
  // Callers get a reference to the one static record, so it stays valid after the call and is
  // built on the first call only.
  return base;
}

// The first row makes no edit and so checks the base record itself; if it fails, look at the base
// values or the lists before any other row. The remaining rows show that RECID has to match as a
// whole: 8104, which is 81046 without its last digit, gets the same 24335 as another record type
// or an empty value. The last row puts 24335 on the ignore list, and then the empty value reports
// nothing.
FieldCases recid_cases() {
  return {RECID,
          {
              {.name = "base record passes", .edits = {}, .expected = {}},
              {.name = "other record type", .edits = {{RECID, "81047"}}, .expected = {24335}},
              {.name = "four characters", .edits = {{RECID, "8104"}}, .expected = {24335}},
              {.name = "empty", .edits = {{RECID, ""}}, .expected = {24335}},
              {.name = "ignored", .edits = {{RECID, ""}}, .expected = {}, .ignored = {24335}},
          }};
}

// 015 is the start of the listed code 0154 and still has to fail, so the row catches a lookup that
// compares only as many characters as the value has. An empty value is the extreme case of such a
// prefix and gets the same rule.
FieldCases instid_cases() {
  return {INSTID,
          {
              {.name = "other listed code", .edits = {{INSTID, "0002"}}, .expected = {}},
              {.name = "unlisted", .edits = {{INSTID, "0003"}}, .expected = {24336}},
              {.name = "prefix of a code", .edits = {{INSTID, "015"}}, .expected = {24336}},
              {.name = "empty", .edits = {{INSTID, ""}}, .expected = {24336}},
          }};
}

// The value splits into two lead characters, a four-character institution code, a six-character
// serial and a check digit: 12, 1100, 000001, 8. The rules 24337 to 24340 follow that order and
// the first one broken is the one reported, so ignoring 24337 on an AB value uncovers 24338 or
// 24340. The valid rows fit the weights 1, 3, 7, 9 repeated over twelve digits, with X as 0: for
// 121100000001 the sum is 1+6+7+9+9 = 32, and 8 brings it to 40. Thirteen zeros satisfy that sum
// as well, yet they get 24341.
FieldCases staffid_cases() {
  return {
      STAFFID,
      {
          {.name = "XX lead", .edits = {{STAFFID, "XX11000000015"}}, .expected = {}},
          {.name = "X and digit", .edits = {{STAFFID, "X111000000012"}}, .expected = {24337}},
          {.name = "digit and X", .edits = {{STAFFID, "1X11000000014"}}, .expected = {24337}},
          {.name = "letters AB", .edits = {{STAFFID, "AB11000000015"}}, .expected = {24337}},
          {.name = "empty", .edits = {{STAFFID, ""}}, .expected = {24337}},
          {.name = "AB ignored bad code",
           .edits = {{STAFFID, "AB10050000019"}},
           .expected = {24338},
           .ignored = {24337}},
          {.name = "AB ignored good code",
           .edits = {{STAFFID, "AB11000000015"}},
           .expected = {24340},
           .ignored = {24337}},
          {.name = "local code 0042", .edits = {{STAFFID, "1200420000014"}}, .expected = {}},
          {.name = "local code 0001", .edits = {{STAFFID, "1200010000011"}}, .expected = {}},
          {.name = "local code 00A1", .edits = {{STAFFID, "1200A10000010"}}, .expected = {24338}},
          {.name = "code 1005 missing", .edits = {{STAFFID, "1210050000012"}}, .expected = {24338}},
          {.name = "code 1093 missing", .edits = {{STAFFID, "1210930000019"}}, .expected = {24338}},
          {.name = "code 3001", .edits = {{STAFFID, "1230010000010"}}, .expected = {}},
          {.name = "code 1202", .edits = {{STAFFID, "1212020000013"}}, .expected = {}},
          {.name = "letter in serial", .edits = {{STAFFID, "12110000A0018"}}, .expected = {24339}},
          {.name = "wrong check digit", .edits = {{STAFFID, "1211000000019"}}, .expected = {24340}},
          {.name = "wrong check digit ignored",
           .edits = {{STAFFID, "1211000000019"}},
           .expected = {},
           .ignored = {24340}},
          {.name = "twelve characters", .edits = {{STAFFID, "121100000001"}}, .expected = {24340}},
          {.name = "thirteen zeros", .edits = {{STAFFID, "0000000000000"}}, .expected = {24341}},
          {.name = "thirteen zeros ignored",
           .edits = {{STAFFID, "0000000000000"}},
           .expected = {},
           .ignored = {24341}},
      }};
}

// The accepted births run from 1 August 1913 to 31 July 1988, both days included, and each
// boundary is tested with its neighbour outside. The open date passes in both spellings, although
// an ordinary date with slashes breaks 24342. With 24342 ignored, abcdefgh goes on to the range
// checks and comes out as too early, hence 24345. The rows with a birth in 1988 stay clear of
// 24364 because the base DATEFHEI of 1995 is still later.
FieldCases birthdte_cases() {
  return {
      BIRTHDTE,
      {
          {.name = "31 July 1988", .edits = {{BIRTHDTE, "19880731"}}, .expected = {}},
          {.name = "1 August 1988", .edits = {{BIRTHDTE, "19880801"}}, .expected = {24344}},
          {.name = "31 July 1913", .edits = {{BIRTHDTE, "19130731"}}, .expected = {24345}},
          {.name = "1 August 1913", .edits = {{BIRTHDTE, "19130801"}}, .expected = {}},
          {.name = "1 January 1900", .edits = {{BIRTHDTE, "19000101"}}, .expected = {24345}},
          {.name = "open date", .edits = {{BIRTHDTE, "99991231"}}, .expected = {}},
          {.name = "open date with slashes", .edits = {{BIRTHDTE, "31/12/9999"}}, .expected = {}},
          // The all-nines date is later than every date, DATEFHEI's included.
          {.name = "all nines", .edits = {{BIRTHDTE, "99999999"}}, .expected = {24344, 24364}},
          {.name = "slashed date", .edits = {{BIRTHDTE, "15/04/1965"}}, .expected = {24342}},
          {.name = "30 February", .edits = {{BIRTHDTE, "19650230"}}, .expected = {24342}},
          {.name = "empty", .edits = {{BIRTHDTE, ""}}, .expected = {24342}},
          {.name = "no date with 24342 ignored",
           .edits = {{BIRTHDTE, "abcdefgh"}},
           .expected = {24345},
           .ignored = {24342}},
          {.name = "too young with 24344 ignored",
           .edits = {{BIRTHDTE, "19880801"}},
           .expected = {},
           .ignored = {24344}},
      }};
}

// Both an unlisted code and an empty value report 24347; there is no separate rule for a value
// that is absent.
FieldCases gender_cases() {
  return {GENDER,
          {
              {.name = "other listed code", .edits = {{GENDER, "2"}}, .expected = {}},
              {.name = "unlisted", .edits = {{GENDER, "3"}}, .expected = {24347}},
              {.name = "empty", .edits = {{GENDER, ""}}, .expected = {24347}},
          }};
}

// Being in the list is not enough for NATION: the four codes named as listed here report the same
// 24348 as the unlisted 9999. A row that passes therefore needs a code such as 1250, which is
// listed and is not one of those four.
FieldCases nation_cases() {
  return {NATION,
          {
              {.name = "other listed code", .edits = {{NATION, "1250"}}, .expected = {}},
              {.name = "listed 5826", .edits = {{NATION, "5826"}}, .expected = {24348}},
              {.name = "listed 6826", .edits = {{NATION, "6826"}}, .expected = {24348}},
              {.name = "listed 7826", .edits = {{NATION, "7826"}}, .expected = {24348}},
              {.name = "listed 8826", .edits = {{NATION, "8826"}}, .expected = {24348}},
              {.name = "unlisted", .edits = {{NATION, "9999"}}, .expected = {24348}},
          }};
}

// NATID1 is set to B where switch 3 is on, so that the line breaks no NATID1
// rule.
FieldCases ethnic_cases() {
  // Code 13 passes with no switch or with switch 2 alone, and code 14 with no switch or with
  // switch 4 alone. A second switch is enough to break the rule: with 2 and 4 both on, 13 reports
  // 24350 because of 4, and 14 reports 24351 because of 2. The rows with both switches catch a
  // check that stops at the first country that allows the code.
  return {
      ETHNIC,
      {
          {.name = "13 no switch", .edits = {{ETHNIC, "13"}}, .expected = {}},
          {.name = "13 Scotland", .edits = {{ETHNIC, "13"}}, .expected = {}, .countries = {2}},
          {.name = "13 England", .edits = {{ETHNIC, "13"}}, .expected = {24350}, .countries = {1}},
          {.name = "13 Wales",
           .edits = {{ETHNIC, "13"}, {NATID1, "B"}},
           .expected = {24350},
           .countries = {3}},
          {.name = "13 N Ireland",
           .edits = {{ETHNIC, "13"}},
           .expected = {24350},
           .countries = {4}},
          {.name = "13 Scotland and N Ireland",
           .edits = {{ETHNIC, "13"}},
           .expected = {24350},
           .countries = {2, 4}},
          {.name = "13 England ignored",
           .edits = {{ETHNIC, "13"}},
           .expected = {},
           .countries = {1},
           .ignored = {24350}},
          {.name = "14 no switch", .edits = {{ETHNIC, "14"}}, .expected = {}},
          {.name = "14 N Ireland", .edits = {{ETHNIC, "14"}}, .expected = {}, .countries = {4}},
          {.name = "14 England", .edits = {{ETHNIC, "14"}}, .expected = {24351}, .countries = {1}},
          {.name = "14 Scotland", .edits = {{ETHNIC, "14"}}, .expected = {24351}, .countries = {2}},
          {.name = "14 Wales",
           .edits = {{ETHNIC, "14"}, {NATID1, "B"}},
           .expected = {24351},
           .countries = {3}},
          {.name = "14 Scotland and N Ireland",
           .edits = {{ETHNIC, "14"}},
           .expected = {24351},
           .countries = {2, 4}},
          {.name = "unlisted", .edits = {{ETHNIC, "99"}}, .expected = {24349}},
          {.name = "unlisted ignored",
           .edits = {{ETHNIC, "99"}},
           .expected = {},
           .ignored = {24349}},
      }};
}

// X is refused as soon as switch 3 is on, even beside switch 1, while B, R and U are refused under
// 1, 2 or 4, even when 3 is on too. Several rows report a pair of rules because two fields judge
// the same mismatch: after X, R or U, a NATID2 other than X gives 24354 on NATID1 and then 24357
// or 24358 on NATID2. The row that ignores 24353 is needed to reach 24354 for X under switch 3,
// since 24353 is reported first.
FieldCases natid1_cases() {
  return {
      NATID1,
      {
          {.name = "B no switch", .edits = {{NATID1, "B"}}, .expected = {}},
          {.name = "R no switch", .edits = {{NATID1, "R"}}, .expected = {}},
          {.name = "U no switch", .edits = {{NATID1, "U"}}, .expected = {}},
          {.name = "unlisted", .edits = {{NATID1, "Z"}}, .expected = {24352}},
          {.name = "X Wales", .edits = {}, .expected = {24353}, .countries = {3}},
          {.name = "X Wales ignored with E",
           .edits = {{NATID2, "E"}},
           .expected = {24354, 24358},
           .countries = {3},
           .ignored = {24353}},
          {.name = "X with B no switch", .edits = {{NATID2, "B"}}, .expected = {24354, 24357}},
          {.name = "R with W Wales",
           .edits = {{NATID1, "R"}, {NATID2, "W"}},
           .expected = {24354, 24358},
           .countries = {3}},
          {.name = "U with X Wales", .edits = {{NATID1, "U"}}, .expected = {}, .countries = {3}},
          {.name = "B England", .edits = {{NATID1, "B"}}, .expected = {24355}, .countries = {1}},
          {.name = "R Scotland", .edits = {{NATID1, "R"}}, .expected = {24355}, .countries = {2}},
          {.name = "U N Ireland", .edits = {{NATID1, "U"}}, .expected = {24355}, .countries = {4}},
          {.name = "X England", .edits = {}, .expected = {}, .countries = {1}},
          {.name = "X England and Wales", .edits = {}, .expected = {24353}, .countries = {1, 3}},
          {.name = "B with W England and Wales",
           .edits = {{NATID1, "B"}, {NATID2, "W"}},
           .expected = {24355},
           .countries = {1, 3}},
      }};
}

// Most rows set NATID1 to B so that NATID1 itself has nothing to report and the result belongs to
// NATID2 alone. The NATID2 rules answer in the order 24356, 24357, 24358. An unlisted Z gets 24356
// with or without switch 3; a listed value other than X gets 24357 when switch 3 is off; and 24358
// appears after R once 24357 is ignored, or straight away when switch 3 is on.
FieldCases natid2_cases() {
  return {NATID2,
          {
              {.name = "B no switch", .edits = {{NATID1, "B"}, {NATID2, "B"}}, .expected = {24357}},
              {.name = "W Wales",
               .edits = {{NATID1, "B"}, {NATID2, "W"}},
               .expected = {},
               .countries = {3}},
              {.name = "X Wales", .edits = {{NATID1, "B"}}, .expected = {}, .countries = {3}},
              {.name = "unlisted Wales",
               .edits = {{NATID1, "B"}, {NATID2, "Z"}},
               .expected = {24356},
               .countries = {3}},
              {.name = "unlisted no switch",
               .edits = {{NATID1, "B"}, {NATID2, "Z"}},
               .expected = {24356}},
              {.name = "S after U Wales",
               .edits = {{NATID1, "U"}, {NATID2, "S"}},
               .expected = {24354, 24358},
               .countries = {3}},
              {.name = "S after U Wales ignored",
               .edits = {{NATID1, "U"}, {NATID2, "S"}},
               .expected = {},
               .countries = {3},
               .ignored = {24354, 24358}},
              {.name = "I after R no switch",
               .edits = {{NATID1, "R"}, {NATID2, "I"}},
               .expected = {24354, 24357}},
              {.name = "I after R 24357 ignored",
               .edits = {{NATID1, "R"}, {NATID2, "I"}},
               .expected = {24354, 24358},
               .ignored = {24357}},
              {.name = "X Scotland", .edits = {}, .expected = {}, .countries = {2}},
          }};
}

// One listed and one unlisted code are enough, as neither the switches nor another field come into
// these rows.
FieldCases disabled_cases() {
  return {DISABLED,
          {
              {.name = "other listed code", .edits = {{DISABLED, "9"}}, .expected = {}},
              {.name = "unlisted", .edits = {{DISABLED, "0"}}, .expected = {24359}},
          }};
}

// The last accepted day is 31 July 2004, and the date has to be later than the birth date: the
// same day already breaks 24364. An open birth date turns that comparison off, which is why 1
// January 1900 passes beside it. All nines is not an open date and counts as a very late day, so
// it breaks 24363 but not 24364. An empty value with 24361 ignored compares as earlier than the
// birth date.
FieldCases datefhei_cases() {
  return {
      DATEFHEI,
      {
          {.name = "31 July 2004", .edits = {{DATEFHEI, "20040731"}}, .expected = {}},
          {.name = "1 August 2004", .edits = {{DATEFHEI, "20040801"}}, .expected = {24363}},
          {.name = "1 August 2004 ignored",
           .edits = {{DATEFHEI, "20040801"}},
           .expected = {},
           .ignored = {24363}},
          {.name = "open date", .edits = {{DATEFHEI, "99991231"}}, .expected = {}},
          {.name = "open date with slashes", .edits = {{DATEFHEI, "31/12/9999"}}, .expected = {}},
          {.name = "all nines", .edits = {{DATEFHEI, "99999999"}}, .expected = {24363}},
          {.name = "same as birth", .edits = {{DATEFHEI, "19650415"}}, .expected = {24364}},
          {.name = "day before birth", .edits = {{DATEFHEI, "19650414"}}, .expected = {24364}},
          {.name = "day after birth", .edits = {{DATEFHEI, "19650416"}}, .expected = {}},
          {.name = "open birth date",
           .edits = {{BIRTHDTE, "99991231"}, {DATEFHEI, "19000101"}},
           .expected = {}},
          {.name = "slashed date", .edits = {{DATEFHEI, "01/09/1995"}}, .expected = {24361}},
          // 01/09/1995 reads as the number 1, below the birth date's number.
          {.name = "slashed date 24361 ignored",
           .edits = {{DATEFHEI, "01/09/1995"}},
           .expected = {24364},
           .ignored = {24361}},
          {.name = "empty", .edits = {{DATEFHEI, ""}}, .expected = {24361}},
          {.name = "empty 24361 ignored",
           .edits = {{DATEFHEI, ""}},
           .expected = {24364},
           .ignored = {24361}},
      }};
}

// The base PREVHEI is an institution code, so editing PREVEMP alone tests the pair. 25436 comes
// from PREVEMP and 25437 from PREVHEI, and they do not cover the same codes: 02 and XX break both,
// while 16 breaks 25436 only. Unlisted 77 stops at 24365; with that ignored it goes on to 25436
// but does not cause 25437. Setting PREVHEI to XXXX clears the pair.
FieldCases prevemp_cases() {
  return {
      PREVEMP,
      {
          {.name = "21", .edits = {{PREVEMP, "21"}}, .expected = {}},
          {.name = "02 with institution", .edits = {{PREVEMP, "02"}}, .expected = {25436, 25437}},
          {.name = "02 with XXXX", .edits = {{PREVEMP, "02"}, {PREVHEI, "XXXX"}}, .expected = {}},
          {.name = "16 with institution", .edits = {{PREVEMP, "16"}}, .expected = {25436}},
          {.name = "16 with XXXX", .edits = {{PREVEMP, "16"}, {PREVHEI, "XXXX"}}, .expected = {}},
          {.name = "XX with institution", .edits = {{PREVEMP, "XX"}}, .expected = {25436, 25437}},
          {.name = "unlisted", .edits = {{PREVEMP, "77"}}, .expected = {24365}},
          {.name = "unlisted ignored",
           .edits = {{PREVEMP, "77"}},
           .expected = {25436},
           .ignored = {24365}},
          {.name = "unlisted with XXXX",
           .edits = {{PREVEMP, "77"}, {PREVHEI, "XXXX"}},
           .expected = {24365}},
      }};
}

// XXXX and 4001 pass without being in the list, whereas 4002 needs the list and fails. 4001 still
// counts as an institution, so after PREVEMP 99 it breaks both pair rules. Expected numbers follow
// the fields and not their size: 4002 after 02 gives 25436 from PREVEMP before 24366 from PREVHEI.
// Ignoring 24366 lets the check go on to 25437.
FieldCases prevhei_cases() {
  return {
      PREVHEI,
      {
          {.name = "other listed code", .edits = {{PREVHEI, "1001"}}, .expected = {}},
          {.name = "XXXX unlisted", .edits = {{PREVHEI, "XXXX"}}, .expected = {}},
          {.name = "4001 unlisted", .edits = {{PREVHEI, "4001"}}, .expected = {}},
          {.name = "4002 unlisted", .edits = {{PREVHEI, "4002"}}, .expected = {24366}},
          {.name = "empty", .edits = {{PREVHEI, ""}}, .expected = {24366}},
          {.name = "4002 after 02",
           .edits = {{PREVEMP, "02"}, {PREVHEI, "4002"}},
           .expected = {25436, 24366}},
          {.name = "4002 after 02 24366 ignored",
           .edits = {{PREVEMP, "02"}, {PREVHEI, "4002"}},
           .expected = {25436, 25437},
           .ignored = {24366}},
          {.name = "4001 after 99",
           .edits = {{PREVEMP, "99"}, {PREVHEI, "4001"}},
           .expected = {25436, 25437}},
          {.name = "listed after 15", .edits = {{PREVEMP, "15"}}, .expected = {25436, 25437}},
          {.name = "XXXX after 15", .edits = {{PREVEMP, "15"}, {PREVHEI, "XXXX"}}, .expected = {}},
      }};
}

// A qualification code can be fine in itself and still make the two subject fields fail. With 31
// and two subjects, ACCDIS1 reports 24369 and ACCDIS2 reports 24372, while HQHELD reports nothing.
// With 99 and a second subject only, 24371 is reported in place of 24372, because a second subject
// without a first is checked earlier. The row for 98 sets both subjects to XXXX so that 24367
// stands alone.
FieldCases hqheld_cases() {
  return {HQHELD,
          {
              {.name = "21", .edits = {{HQHELD, "21"}}, .expected = {}},
              {.name = "unlisted", .edits = {{HQHELD, "12"}}, .expected = {24367}},
              {.name = "31 with subjects", .edits = {{HQHELD, "31"}}, .expected = {24369, 24372}},
              {.name = "31 without subjects",
               .edits = {{HQHELD, "31"}, {ACCDIS1, "XXXX"}, {ACCDIS2, "XXXX"}},
               .expected = {}},
              {.name = "XX with first subject",
               .edits = {{HQHELD, "XX"}, {ACCDIS2, "XXXX"}},
               .expected = {24369}},
              {.name = "99 with second subject only",
               .edits = {{HQHELD, "99"}, {ACCDIS1, "XXXX"}},
               .expected = {24371}},
              {.name = "98 unlisted without subjects",
               .edits = {{HQHELD, "98"}, {ACCDIS1, "XXXX"}, {ACCDIS2, "XXXX"}},
               .expected = {24367}},
          }};
}

// XXXX is how the field says that there is no subject; an empty value is not the same and breaks
// 24368. Setting ACCDIS1 to XXXX on its own moves the failure to ACCDIS2, where the base subject
// F300 now has no first subject before it. Setting ACCDIS1 to F300 makes both subjects equal,
// which is accepted.
FieldCases accdis1_cases() {
  return {
      ACCDIS1,
      {
          {.name = "other subject", .edits = {{ACCDIS1, "F300"}}, .expected = {}},
          {.name = "unknown subject", .edits = {{ACCDIS1, "Z999"}}, .expected = {24368}},
          {.name = "prefix of a subject", .edits = {{ACCDIS1, "C10"}}, .expected = {24368}},
          {.name = "empty", .edits = {{ACCDIS1, ""}}, .expected = {24368}},
          {.name = "XXXX before a subject", .edits = {{ACCDIS1, "XXXX"}}, .expected = {24371}},
          {.name = "XXXX twice", .edits = {{ACCDIS1, "XXXX"}, {ACCDIS2, "XXXX"}}, .expected = {}},
          {.name = "unknown after XX 24368 ignored",
           .edits = {{HQHELD, "XX"}, {ACCDIS1, "Z999"}},
           .expected = {24369, 24372},
           .ignored = {24368}},
      }};
}

// The rows walk down the order 24370, 24371, 24372 by ignoring the rule in front. Z999 after XXXX
// breaks the first two, so 24371 shows only once 24370 is ignored. F300 after HQHELD 31 and XXXX
// breaks the last two, so 24372 shows only once 24371 is ignored.
FieldCases accdis2_cases() {
  return {ACCDIS2,
          {
              {.name = "XXXX", .edits = {{ACCDIS2, "XXXX"}}, .expected = {}},
              {.name = "same subject twice", .edits = {{ACCDIS2, "C100"}}, .expected = {}},
              {.name = "unknown subject", .edits = {{ACCDIS2, "Z999"}}, .expected = {24370}},
              {.name = "unknown after XXXX",
               .edits = {{ACCDIS1, "XXXX"}, {ACCDIS2, "Z999"}},
               .expected = {24370}},
              {.name = "unknown after XXXX 24370 ignored",
               .edits = {{ACCDIS1, "XXXX"}, {ACCDIS2, "Z999"}},
               .expected = {24371},
               .ignored = {24370}},
              {.name = "after 31 and XXXX",
               .edits = {{HQHELD, "31"}, {ACCDIS1, "XXXX"}},
               .expected = {24371}},
              {.name = "after 31 and XXXX 24371 ignored",
               .edits = {{HQHELD, "31"}, {ACCDIS1, "XXXX"}},
               .expected = {24372},
               .ignored = {24371}},
          }};
}

// REGBODY is checked against its list alone in these rows; no other field or switch is needed to
// reach 24373.
FieldCases regbody_cases() {
  return {REGBODY,
          {
              {.name = "other listed code", .edits = {{REGBODY, "02"}}, .expected = {}},
              {.name = "unlisted", .edits = {{REGBODY, "03"}}, .expected = {24373}},
          }};
}

// Codes 1 and 2 pass with no switch at all, but a switch of 1, 2 or 4 makes them break 24375. X
// passes with those three switches on together. The row for switch 3 also sets NATID1 to B,
// because the base value X would report 24353 there and hide whether ABLWELSH passed.
FieldCases ablwelsh_cases() {
  return {
      ABLWELSH,
      {
          {.name = "1 no switch", .edits = {{ABLWELSH, "1"}}, .expected = {}},
          {.name = "2 Wales",
           .edits = {{ABLWELSH, "2"}, {NATID1, "B"}},
           .expected = {},
           .countries = {3}},
          {.name = "1 England", .edits = {{ABLWELSH, "1"}}, .expected = {24375}, .countries = {1}},
          {.name = "2 Scotland", .edits = {{ABLWELSH, "2"}}, .expected = {24375}, .countries = {2}},
          {.name = "1 N Ireland",
           .edits = {{ABLWELSH, "1"}},
           .expected = {24375},
           .countries = {4}},
          {.name = "X everywhere but Wales", .edits = {}, .expected = {}, .countries = {1, 2, 4}},
          {.name = "unlisted", .edits = {{ABLWELSH, "7"}}, .expected = {24374}},
          {.name = "empty", .edits = {{ABLWELSH, ""}}, .expected = {24374}},
      }};
}

// Leaving dates run from 31 July 2002 to 31 July 2004, both included, apart from the open date
// 99991231. Unlike the other two date fields, this one reports 24376 for the open date written
// with slashes; with 24376 ignored the value does count as open, as LEDEST 05 then brings 24378.
// Leaving on the first day is allowed and leaving a day earlier breaks 24379. An open DATEFHEI
// skips that comparison, but all nines does not and gives 24363 and 24379.
FieldCases dateleft_cases() {
  return {
      DATELEFT,
      {
          {.name = "31 July 2002", .edits = {{DATELEFT, "20020731"}}, .expected = {}},
          {.name = "30 July 2002", .edits = {{DATELEFT, "20020730"}}, .expected = {24377}},
          {.name = "31 July 2004", .edits = {{DATELEFT, "20040731"}}, .expected = {}},
          {.name = "1 August 2004", .edits = {{DATELEFT, "20040801"}}, .expected = {24377}},
          {.name = "all nines", .edits = {{DATELEFT, "99999999"}}, .expected = {24377}},
          {.name = "slashed date", .edits = {{DATELEFT, "31/07/2003"}}, .expected = {24376}},
          {.name = "open date with slashes",
           .edits = {{DATELEFT, "31/12/9999"}},
           .expected = {24376}},
          {.name = "open date with slashes 24376 ignored",
           .edits = {{DATELEFT, "31/12/9999"}},
           .expected = {},
           .ignored = {24376}},
          {.name = "open date with slashes and 05 24376 ignored",
           .edits = {{DATELEFT, "31/12/9999"}, {LEDEST, "05"}},
           .expected = {24378},
           .ignored = {24376}},
          {.name = "empty", .edits = {{DATELEFT, ""}}, .expected = {24376}},
          {.name = "no date 24376 ignored",
           .edits = {{DATELEFT, "abc"}},
           .expected = {24377},
           .ignored = {24376}},
          {.name = "open with 05", .edits = {{LEDEST, "05"}}, .expected = {24378}},
          {.name = "open with 22", .edits = {{LEDEST, "22"}}, .expected = {24378}},
          {.name = "open with 31", .edits = {{LEDEST, "31"}}, .expected = {24378}},
          {.name = "open with 99", .edits = {{LEDEST, "99"}}, .expected = {24378}},
          {.name = "open with unlisted 01", .edits = {{LEDEST, "01"}}, .expected = {24378, 24380}},
          {.name = "open with unlisted 21", .edits = {{LEDEST, "21"}}, .expected = {24378, 24380}},
          {.name = "open with 16", .edits = {{LEDEST, "16"}}, .expected = {}},
          {.name = "open with 23", .edits = {{LEDEST, "23"}}, .expected = {}},
          {.name = "left with 05",
           .edits = {{DATELEFT, "20030101"}, {LEDEST, "05"}},
           .expected = {}},
          {.name = "left on first day",
           .edits = {{DATEFHEI, "20030101"}, {DATELEFT, "20030101"}},
           .expected = {}},
          {.name = "left before first day",
           .edits = {{DATEFHEI, "20030102"}, {DATELEFT, "20030101"}},
           .expected = {24379}},
          {.name = "left with open first day",
           .edits = {{DATEFHEI, "99991231"}, {DATELEFT, "20030101"}},
           .expected = {}},
          {.name = "left with all nines first day",
           .edits = {{DATEFHEI, "99999999"}, {DATELEFT, "20030101"}},
           .expected = {24363, 24379}},
      }};
}

// DATELEFT stays open in these rows, so the codes have to be ones that do not also break 24378.
// 16, 77 and the empty value qualify, which leaves 24380 alone in the results; a code such as 01
// would report both, as the DATELEFT table shows.
FieldCases ledest_cases() {
  return {LEDEST,
          {
              {.name = "16", .edits = {{LEDEST, "16"}}, .expected = {}},
              {.name = "unlisted", .edits = {{LEDEST, "77"}}, .expected = {24380}},
              {.name = "empty", .edits = {{LEDEST, ""}}, .expected = {24380}},
              {.name = "unlisted ignored",
               .edits = {{LEDEST, "77"}},
               .expected = {},
               .ignored = {24380}},
          }};
}

// The last row pairs an empty RESACT with UOA XXX to show that one mistake is reported once:
// RESACT gives 24382, and UOA does not add 24384 although XXX is accepted with RESACT 3 and
// refused with 1 and 2.
FieldCases resact_cases() {
  return {
      RESACT,
      {
          {.name = "2", .edits = {{RESACT, "2"}}, .expected = {}},
          {.name = "3", .edits = {{RESACT, "3"}}, .expected = {}},
          {.name = "unlisted", .edits = {{RESACT, "4"}}, .expected = {24382}},
          {.name = "unlisted ignored",
           .edits = {{RESACT, "4"}},
           .expected = {},
           .ignored = {24382}},
          {.name = "empty with XXX", .edits = {{RESACT, ""}, {UOA, "XXX"}}, .expected = {24382}},
      }};
}

// The first two characters are compared as text, not as a number. In ASCII a letter sorts after
// the digits, so 1A lies between 01 and 69 and 1AB passes, while A1 sorts after 69 and A1A fails.
// Within the range 12A is refused, and 99B passes although 98A does not. The third character may
// be a letter of either case or absent, as in 05, but not a digit, as in 115. XXX depends on
// RESACT: it passes with 3 and breaks 24384 with 1 or 2.
FieldCases uoa_cases() {
  return {UOA,
          {
              {.name = "69Z", .edits = {{UOA, "69Z"}}, .expected = {}},
              {.name = "01a", .edits = {{UOA, "01a"}}, .expected = {}},
              {.name = "99B", .edits = {{UOA, "99B"}}, .expected = {}},
              {.name = "12A", .edits = {{UOA, "12A"}}, .expected = {24383}},
              {.name = "00A", .edits = {{UOA, "00A"}}, .expected = {24383}},
              {.name = "70A", .edits = {{UOA, "70A"}}, .expected = {24383}},
              {.name = "98A", .edits = {{UOA, "98A"}}, .expected = {24383}},
              {.name = "115", .edits = {{UOA, "115"}}, .expected = {24383}},
              {.name = "A1A", .edits = {{UOA, "A1A"}}, .expected = {24383}},
              {.name = "1AB in byte order", .edits = {{UOA, "1AB"}}, .expected = {}},
              {.name = "two characters 05", .edits = {{UOA, "05"}}, .expected = {}},
              {.name = "empty", .edits = {{UOA, ""}}, .expected = {24383}},
              {.name = "12A ignored", .edits = {{UOA, "12A"}}, .expected = {}, .ignored = {24383}},
              {.name = "XXX with 1", .edits = {{UOA, "XXX"}}, .expected = {24384}},
              {.name = "XXX with 2", .edits = {{UOA, "XXX"}, {RESACT, "2"}}, .expected = {24384}},
              {.name = "XXX with 3", .edits = {{UOA, "XXX"}, {RESACT, "3"}}, .expected = {}},
              {.name = "XXX ignored", .edits = {{UOA, "XXX"}}, .expected = {}, .ignored = {24384}},
          }};
}

// The form is checked before the amount. A value that is not exactly seven digits breaks 24385,
// and 0012345 has the right form but is refused with 25389. Ignoring 24385 lets the six digits
// 123456 through to the amount check, which refuses them too. The base value 9999999 is the one
// that passes both.
FieldCases totsal_cases() {
  return {TOTSAL,
          {
              {.name = "0012345", .edits = {{TOTSAL, "0012345"}}, .expected = {25389}},
              {.name = "six digits", .edits = {{TOTSAL, "123456"}}, .expected = {24385}},
              {.name = "embedded space", .edits = {{TOTSAL, "12 4567"}}, .expected = {24385}},
              {.name = "letter", .edits = {{TOTSAL, "999999a"}}, .expected = {24385}},
              {.name = "eight digits", .edits = {{TOTSAL, "99999990"}}, .expected = {24385}},
              {.name = "empty", .edits = {{TOTSAL, ""}}, .expected = {24385}},
              {.name = "six digits 24385 ignored",
               .edits = {{TOTSAL, "123456"}},
               .expected = {25389},
               .ignored = {24385}},
          }};
}

} // namespace

} // namespace person_test

// The function is declared in the shared namespace and defined here with its qualified name, so it
// lies outside person_test and needs the using directive to see the tables. It is the one way out
// of this code, as everything else has internal linkage.
const vora_test::RecordCases &vora_test::record_cases() {
  using namespace person_test;
  // The initialiser calls the 23 table functions once, on the first call, and keeps their results
  // for the run. person_record and install_person_lists are handed over by name and are not called
  // here. The tables stand in field order, from RECID to TOTSAL; a new table function has no
  // effect until it is added to this list.
  static const RecordCases cases = {
      person_record,
      base_record(),
      install_person_lists,
      {recid_cases(),    instid_cases(),  staffid_cases(),  birthdte_cases(), gender_cases(),
       nation_cases(),   ethnic_cases(),  natid1_cases(),   natid2_cases(),   disabled_cases(),
       datefhei_cases(), prevemp_cases(), prevhei_cases(),  hqheld_cases(),   accdis1_cases(),
       accdis2_cases(),  regbody_cases(), ablwelsh_cases(), dateleft_cases(), ledest_cases(),
       resact_cases(),   uoa_cases(),     totsal_cases()},
  };
  // Returning a reference is fine because cases is static, and it spares each caller a copy of all
  // the rows.
  return cases;
}

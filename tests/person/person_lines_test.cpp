// person_lines_test.cpp - the person record's rules, line by line.
//
// Every case starts from a record that breaks no rule and changes one or two
// fields (and perhaps the country switches and the ignore list); it names the
// exact rules that the 23 validators report for the whole line, in field
// order.  Each case is run comma-separated, with every value quoted,
// tab-separated and, where the values fit their columns, fixed-length.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "line_harness.h"
#include "person.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/settings.h"

namespace {

using namespace person;
using vora_test::field_result;
using vora_test::load_line;
using vora_test::rules_reported;

using Record = std::array<std::string, kFieldCount>;

// A record that breaks none of the 49 rules with the lists below and no
// country switch.
const Record kBase = {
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

// The fixture's valid-entry lists and subject codes.
void install_lists() {
  using vora_test::set_valid_entries;
  // 0154 is the value in kBase and 0002 a second code that passes. 0003 and the prefix 015 are
  // left to the rows that must fail.
  set_valid_entries("INSTID", {"0154", "0002"});
  // EmptyListFailsEveryValue replaces this list with an empty one, so it has to be filled again
  // before each test.
  set_valid_entries("GENDER", {"1", "2"});
  // 5826, 6826, 7826 and 8826 are in the list so that their rows prove something: they still
  // report 24348, which then cannot come from a failed lookup.
  set_valid_entries("NATION", {"2826", "1250", "5826", "6826", "7826", "8826"});
  // 13 and 14 have to be listed, or their rows would stop at 24349 before the country switches
  // matter.
  set_valid_entries("ETHNIC", {"10", "11", "13", "14", "90"});
  // Z is the letter that stays out, for the unlisted rows of both NATID fields.
  set_valid_entries("NATID1", {"B", "E", "I", "O", "S", "W", "R", "U", "X"});
  set_valid_entries("NATID2", {"B", "E", "I", "O", "S", "W", "R", "U", "X"});
  // 0 is not in the list and serves as the unlisted code.
  set_valid_entries("DISABLED", {"1", "2", "9"});
  // 77 is not in the list; each other code that the PREVEMP and PREVHEI rows use has to be here,
  // or 24365 would take the place of 25436.
  set_valid_entries("PREVEMP", {"01", "02", "15", "16", "21", "99", "XX"});
  // XXXX and 4001 are not in this list and their rows still pass, so the validator has to accept
  // them by itself. 4002 is absent too and has to fail.
  set_valid_entries("PREVHEI", {"1150", "1001"});
  // 12 and 98 are not in the list. 31, 99 and XX are, so their rows get past 24367 and reach the
  // rules about subjects.
  set_valid_entries("HQHELD", {"11", "21", "31", "99", "XX"});
  // 03 is the unlisted code of the REGBODY rows.
  set_valid_entries("REGBODY", {"01", "02"});
  // 7 is the unlisted code; 1 and 2 are listed so that 24375 is the rule that refuses them under a
  // country switch.
  set_valid_entries("ABLWELSH", {"X", "1", "2"});
  // 01, 21 and 77 are not in the list. The first two also break 24378 beside an open DATELEFT,
  // which is why their rows expect two rules.
  set_valid_entries("LEDEST", {"XX", "05", "16", "22", "23", "31", "99"});
  // RESACT 4 and the empty value are outside the list and report 24382.
  set_valid_entries("RESACT", {"1", "2", "3"});
  // Subjects are kept apart from the valid-entry lists and serve both ACCDIS1 and ACCDIS2. XXXX is
  // not among them, yet it is accepted as the mark for no subject.
  vora_test::set_subject_codes({"C100", "F300"});
}

// Binds the person record once per process: the harness remembers the
// fixed-length columns when it binds, and delimited lines overwrite them.
void bind_person_record() {
  // The flag is shared by both fixtures, so whichever test runs first in the process does the
  // binding.
  static bool bound = false;
  // SetUp runs before each test, so nearly every call ends here.
  if (bound)
    return;
  // This has to come before the first line is loaded, since the harness needs to know the record
  // and its columns.
  vora_test::bind_test_record(person_record());
  // Set after the binding has returned, so that a call that did not finish is not taken for done.
  bound = true;
}

// One edit to the base record. The field is a zero-based index into Record, such as STAFFID, and
// the value replaces the old one whole, so an empty text stands for an empty field.
struct Change {
  int field;
  std::string value;
};

// One row of a table. The rows use designated initialisers, which must follow the order of the
// members, so a new member has to go where the existing rows still compile. The last two members
// have defaults and can be left out. An empty expected list means that the line must pass.
struct Case {
  std::string name;
  std::vector<Change> changes;
  std::vector<int> expected;       // rules reported, in field order
  std::vector<int> countries = {}; // country switches set
  std::vector<int> ignored = {};   // rules given to -j
};

// Builds the line's values from a copy of kBase, so that rows cannot affect each other.
Record record_of(const Case &c) {
  // The copy is what gets edited; kBase is const and shared by all rows.
  Record r = kBase;
  // Edits are applied in the order written, so if a row named a field twice the last value would
  // hold.
  for (const Change &ch : c.changes)
    r[ch.field] = ch.value;
  // The result has all 23 fields, whatever the number of edits.
  return r;
}

// Makes a delimited line out of the values. Quotes and separators inside a value are not escaped,
// so table values must not contain a comma, a tab or a double quote; the present ones do not.
std::string joined(const Record &r, char sep, bool quoted = false) {
  // Starts empty and grows by one field in each turn.
  std::string line;
  // Every field is written, empty ones included, because the reader finds a field by its position
  // in the line.
  for (size_t i = 0; i < r.size(); ++i) {
    // The separator goes before each field but the first, so 23 fields get 22 separators and the
    // line does not end with one.
    if (i > 0)
      line += sep;
    // Quoting wraps every value, so an empty field becomes a pair of quotes and has to be read as
    // empty again.
    line += quoted ? "\"" + r[i] + "\"" : r[i];
  }
  // No line end is added; the text is the record alone.
  return line;
}

// The record in fixed-length columns, or the empty text when a value is
// wider than its column.
std::string fixed(const Record &r) {
  // A line that was built is never empty, since the columns add up to 88 characters. That leaves
  // the empty text free to mean that the record does not fit.
  std::string line;
  // Columns follow the order of the fields, and the layout is read by the same index as the
  // values.
  for (size_t i = 0; i < r.size(); ++i) {
    // The width comes from the record's own layout, so the test follows a change of a column
    // without an edit here.
    const size_t width = static_cast<size_t>(person_record().layout[i].width);
    if (r[i].size() > width)
      return "";
    // Padding on the right keeps the later fields in their columns. With a six-character value in
    // a seven-character column one space is added; without it each later field would be read one
    // place too early, and a short TOTSAL would leave the line short.
    line += r[i] + std::string(width - r[i].size(), ' ');
  }
  // The base values are 88 characters together, the same total that FixedLineFillsEveryColumn
  // expects of the columns.
  return line;
}

// Sets up the switches and the ignore list for one row. It runs after install_lists, so the rows
// rely on reset_settings leaving the valid-entry lists and subject codes as they are.
void apply_settings(const Case &c) {
  // Without this, a loop over many rows, as in ValidatorsSetTheLevelOfTheirRule, would carry
  // switches and ignored rules from one row to the next.
  vora_test::reset_settings();
  // Taken by reference, because the validators read the shared settings and changes to a copy
  // would not reach them.
  vora::RunSettings &s = vora::run_settings();
  // The numbers index the switches directly: in the names of the rows 1 is England, 2 Scotland, 3
  // Wales and 4 Northern Ireland.
  for (int k : c.countries)
    s.country[k] = 1;
  // The count is also the next free place. Starting from 0, the pair 24354 and 24358 goes into
  // places 0 and 1 and leaves the count at 2.
  for (int rule : c.ignored)
    s.ignored_rules[s.ignored_rule_count++] = rule;
}

// ---------------------------------------------------------------- the tables

const std::vector<Case> kRecidCases = {
    {.name = "base record passes", .changes = {}, .expected = {}},
    {.name = "other record type", .changes = {{RECID, "81047"}}, .expected = {24335}},
    {.name = "four characters", .changes = {{RECID, "8104"}}, .expected = {24335}},
    {.name = "empty", .changes = {{RECID, ""}}, .expected = {24335}},
    {.name = "ignored", .changes = {{RECID, ""}}, .expected = {}, .ignored = {24335}},
};

// In the fixed-length run 015 is followed by a space and the empty value is a column of spaces;
// both must still report 24336, so the padding must not turn them into something else.
const std::vector<Case> kInstidCases = {
    {.name = "other listed code", .changes = {{INSTID, "0002"}}, .expected = {}},
    {.name = "unlisted", .changes = {{INSTID, "0003"}}, .expected = {24336}},
    {.name = "prefix of a code", .changes = {{INSTID, "015"}}, .expected = {24336}},
    {.name = "empty", .changes = {{INSTID, ""}}, .expected = {24336}},
};

// Each row changes one part of the base value 12 1100 000001 8 and, where another part would
// otherwise fail, carries a check digit to suit. Code 1005 ends in 2, for example: weights 1, 3,
// 7, 9 repeated give 1+6+7+15+9 = 38, and 2 brings the sum to 40. So its 24338 is due to the code
// and not to the digit. When adding a row, work out the digit first, or 24340 may be what is
// tested.
const std::vector<Case> kStaffidCases = {
    {.name = "XX lead", .changes = {{STAFFID, "XX11000000015"}}, .expected = {}},
    {.name = "X and digit", .changes = {{STAFFID, "X111000000012"}}, .expected = {24337}},
    {.name = "digit and X", .changes = {{STAFFID, "1X11000000014"}}, .expected = {24337}},
    {.name = "letters AB", .changes = {{STAFFID, "AB11000000015"}}, .expected = {24337}},
    {.name = "empty", .changes = {{STAFFID, ""}}, .expected = {24337}},
    {.name = "AB ignored bad code",
     .changes = {{STAFFID, "AB10050000019"}},
     .expected = {24338},
     .ignored = {24337}},
    {.name = "AB ignored good code",
     .changes = {{STAFFID, "AB11000000015"}},
     .expected = {24340},
     .ignored = {24337}},
    {.name = "local code 0042", .changes = {{STAFFID, "1200420000014"}}, .expected = {}},
    {.name = "local code 0001", .changes = {{STAFFID, "1200010000011"}}, .expected = {}},
    {.name = "local code 00A1", .changes = {{STAFFID, "1200A10000010"}}, .expected = {24338}},
    {.name = "code 1005 missing", .changes = {{STAFFID, "1210050000012"}}, .expected = {24338}},
    {.name = "code 1093 missing", .changes = {{STAFFID, "1210930000019"}}, .expected = {24338}},
    {.name = "code 3001", .changes = {{STAFFID, "1230010000010"}}, .expected = {}},
    {.name = "code 1202", .changes = {{STAFFID, "1212020000013"}}, .expected = {}},
    {.name = "letter in serial", .changes = {{STAFFID, "12110000A0018"}}, .expected = {24339}},
    {.name = "wrong check digit", .changes = {{STAFFID, "1211000000019"}}, .expected = {24340}},
    {.name = "wrong check digit ignored",
     .changes = {{STAFFID, "1211000000019"}},
     .expected = {},
     .ignored = {24340}},
    {.name = "twelve characters", .changes = {{STAFFID, "121100000001"}}, .expected = {24340}},
    {.name = "thirteen zeros", .changes = {{STAFFID, "0000000000000"}}, .expected = {24341}},
    {.name = "thirteen zeros ignored",
     .changes = {{STAFFID, "0000000000000"}},
     .expected = {},
     .ignored = {24341}},
};

// The rows rest on the base DATEFHEI, 1 September 1995: a birth in 1988 is still earlier, so it
// does not add 24364, but all nines is later and does. Values with slashes have ten characters,
// against eight for the base date, so whether such a row also runs as fixed-length depends on the
// width in the layout.
const std::vector<Case> kBirthdteCases = {
    {.name = "31 July 1988", .changes = {{BIRTHDTE, "19880731"}}, .expected = {}},
    {.name = "1 August 1988", .changes = {{BIRTHDTE, "19880801"}}, .expected = {24344}},
    {.name = "31 July 1913", .changes = {{BIRTHDTE, "19130731"}}, .expected = {24345}},
    {.name = "1 August 1913", .changes = {{BIRTHDTE, "19130801"}}, .expected = {}},
    {.name = "1 January 1900", .changes = {{BIRTHDTE, "19000101"}}, .expected = {24345}},
    {.name = "open date", .changes = {{BIRTHDTE, "99991231"}}, .expected = {}},
    {.name = "open date with slashes", .changes = {{BIRTHDTE, "31/12/9999"}}, .expected = {}},
    // The all-nines date is later than every date, DATEFHEI's included.
    {.name = "all nines", .changes = {{BIRTHDTE, "99999999"}}, .expected = {24344, 24364}},
    {.name = "slashed date", .changes = {{BIRTHDTE, "15/04/1965"}}, .expected = {24342}},
    {.name = "30 February", .changes = {{BIRTHDTE, "19650230"}}, .expected = {24342}},
    {.name = "empty", .changes = {{BIRTHDTE, ""}}, .expected = {24342}},
    {.name = "no date with 24342 ignored",
     .changes = {{BIRTHDTE, "abcdefgh"}},
     .expected = {24345},
     .ignored = {24342}},
    {.name = "too young with 24344 ignored",
     .changes = {{BIRTHDTE, "19880801"}},
     .expected = {},
     .ignored = {24344}},
};

// The list holds 1 and 2. 3 and the empty value are both plain lookups that fail; the case of a
// list with no entries has a test of its own below.
const std::vector<Case> kGenderCases = {
    {.name = "other listed code", .changes = {{GENDER, "2"}}, .expected = {}},
    {.name = "unlisted", .changes = {{GENDER, "3"}}, .expected = {24347}},
    {.name = "empty", .changes = {{GENDER, ""}}, .expected = {24347}},
};

// The fixture lists every code here except 9999, so the four failing codes ending in 826 are
// refused by a check beyond the list, while the base code 2826 passes.
const std::vector<Case> kNationCases = {
    {.name = "other listed code", .changes = {{NATION, "1250"}}, .expected = {}},
    {.name = "listed 5826", .changes = {{NATION, "5826"}}, .expected = {24348}},
    {.name = "listed 6826", .changes = {{NATION, "6826"}}, .expected = {24348}},
    {.name = "listed 7826", .changes = {{NATION, "7826"}}, .expected = {24348}},
    {.name = "listed 8826", .changes = {{NATION, "8826"}}, .expected = {24348}},
    {.name = "unlisted", .changes = {{NATION, "9999"}}, .expected = {24348}},
};

// NATID1 is set to B where switch 3 is on, so that the line breaks no NATID1
// rule.
const std::vector<Case> kEthnicCases = {
    {.name = "13 no switch", .changes = {{ETHNIC, "13"}}, .expected = {}},
    {.name = "13 Scotland", .changes = {{ETHNIC, "13"}}, .expected = {}, .countries = {2}},
    {.name = "13 England", .changes = {{ETHNIC, "13"}}, .expected = {24350}, .countries = {1}},
    {.name = "13 Wales",
     .changes = {{ETHNIC, "13"}, {NATID1, "B"}},
     .expected = {24350},
     .countries = {3}},
    {.name = "13 N Ireland", .changes = {{ETHNIC, "13"}}, .expected = {24350}, .countries = {4}},
    {.name = "13 Scotland and N Ireland",
     .changes = {{ETHNIC, "13"}},
     .expected = {24350},
     .countries = {2, 4}},
    {.name = "13 England ignored",
     .changes = {{ETHNIC, "13"}},
     .expected = {},
     .countries = {1},
     .ignored = {24350}},
    {.name = "14 no switch", .changes = {{ETHNIC, "14"}}, .expected = {}},
    {.name = "14 N Ireland", .changes = {{ETHNIC, "14"}}, .expected = {}, .countries = {4}},
    {.name = "14 England", .changes = {{ETHNIC, "14"}}, .expected = {24351}, .countries = {1}},
    {.name = "14 Scotland", .changes = {{ETHNIC, "14"}}, .expected = {24351}, .countries = {2}},
    {.name = "14 Wales",
     .changes = {{ETHNIC, "14"}, {NATID1, "B"}},
     .expected = {24351},
     .countries = {3}},
    {.name = "14 Scotland and N Ireland",
     .changes = {{ETHNIC, "14"}},
     .expected = {24351},
     .countries = {2, 4}},
    {.name = "unlisted", .changes = {{ETHNIC, "99"}}, .expected = {24349}},
    {.name = "unlisted ignored", .changes = {{ETHNIC, "99"}}, .expected = {}, .ignored = {24349}},
};

// The base NATID1 is X, so rows about X under a switch need no edit at all. Where a row expects
// one rule, NATID2 is X or the pair is allowed; where it expects two, the first is NATID1's and
// the second NATID2's. With switches 1 and 3 both on, X fails for 3 and B fails for 1, so neither
// value passes there.
const std::vector<Case> kNatid1Cases = {
    {.name = "B no switch", .changes = {{NATID1, "B"}}, .expected = {}},
    {.name = "R no switch", .changes = {{NATID1, "R"}}, .expected = {}},
    {.name = "U no switch", .changes = {{NATID1, "U"}}, .expected = {}},
    {.name = "unlisted", .changes = {{NATID1, "Z"}}, .expected = {24352}},
    {.name = "X Wales", .changes = {}, .expected = {24353}, .countries = {3}},
    {.name = "X Wales ignored with E",
     .changes = {{NATID2, "E"}},
     .expected = {24354, 24358},
     .countries = {3},
     .ignored = {24353}},
    {.name = "X with B no switch", .changes = {{NATID2, "B"}}, .expected = {24354, 24357}},
    {.name = "R with W Wales",
     .changes = {{NATID1, "R"}, {NATID2, "W"}},
     .expected = {24354, 24358},
     .countries = {3}},
    {.name = "U with X Wales", .changes = {{NATID1, "U"}}, .expected = {}, .countries = {3}},
    {.name = "B England", .changes = {{NATID1, "B"}}, .expected = {24355}, .countries = {1}},
    {.name = "R Scotland", .changes = {{NATID1, "R"}}, .expected = {24355}, .countries = {2}},
    {.name = "U N Ireland", .changes = {{NATID1, "U"}}, .expected = {24355}, .countries = {4}},
    {.name = "X England", .changes = {}, .expected = {}, .countries = {1}},
    {.name = "X England and Wales", .changes = {}, .expected = {24353}, .countries = {1, 3}},
    {.name = "B with W England and Wales",
     .changes = {{NATID1, "B"}, {NATID2, "W"}},
     .expected = {24355},
     .countries = {1, 3}},
};

// The switch decides which NATID2 rule speaks. B after B fails with 24357 when switch 3 is off,
// and W after B passes when it is on. S after U under switch 3 gets past 24357 and breaks 24358
// instead. To silence that line both 24354 and 24358 have to be ignored, since each field reports
// on its own.
const std::vector<Case> kNatid2Cases = {
    {.name = "B no switch", .changes = {{NATID1, "B"}, {NATID2, "B"}}, .expected = {24357}},
    {.name = "W Wales",
     .changes = {{NATID1, "B"}, {NATID2, "W"}},
     .expected = {},
     .countries = {3}},
    {.name = "X Wales", .changes = {{NATID1, "B"}}, .expected = {}, .countries = {3}},
    {.name = "unlisted Wales",
     .changes = {{NATID1, "B"}, {NATID2, "Z"}},
     .expected = {24356},
     .countries = {3}},
    {.name = "unlisted no switch", .changes = {{NATID1, "B"}, {NATID2, "Z"}}, .expected = {24356}},
    {.name = "S after U Wales",
     .changes = {{NATID1, "U"}, {NATID2, "S"}},
     .expected = {24354, 24358},
     .countries = {3}},
    {.name = "S after U Wales ignored",
     .changes = {{NATID1, "U"}, {NATID2, "S"}},
     .expected = {},
     .countries = {3},
     .ignored = {24354, 24358}},
    {.name = "I after R no switch",
     .changes = {{NATID1, "R"}, {NATID2, "I"}},
     .expected = {24354, 24357}},
    {.name = "I after R 24357 ignored",
     .changes = {{NATID1, "R"}, {NATID2, "I"}},
     .expected = {24354, 24358},
     .ignored = {24357}},
    {.name = "X Scotland", .changes = {}, .expected = {}, .countries = {2}},
};

// 9 is listed and 0 is not; the base value is 1.
const std::vector<Case> kDisabledCases = {
    {.name = "other listed code", .changes = {{DISABLED, "9"}}, .expected = {}},
    {.name = "unlisted", .changes = {{DISABLED, "0"}}, .expected = {24359}},
};

// The upper limit and the birth date are checked separately, and the base BIRTHDTE of 15 April
// 1965 is the lower limit: the 14th and 15th fail and the 16th passes. The base DATELEFT is open,
// so even a late DATEFHEI brings no 24379 here. Ignoring 24361 does not accept a value that cannot
// be read; it goes on to the comparison and fails there.
const std::vector<Case> kDatefheiCases = {
    {.name = "31 July 2004", .changes = {{DATEFHEI, "20040731"}}, .expected = {}},
    {.name = "1 August 2004", .changes = {{DATEFHEI, "20040801"}}, .expected = {24363}},
    {.name = "1 August 2004 ignored",
     .changes = {{DATEFHEI, "20040801"}},
     .expected = {},
     .ignored = {24363}},
    {.name = "open date", .changes = {{DATEFHEI, "99991231"}}, .expected = {}},
    {.name = "open date with slashes", .changes = {{DATEFHEI, "31/12/9999"}}, .expected = {}},
    {.name = "all nines", .changes = {{DATEFHEI, "99999999"}}, .expected = {24363}},
    {.name = "same as birth", .changes = {{DATEFHEI, "19650415"}}, .expected = {24364}},
    {.name = "day before birth", .changes = {{DATEFHEI, "19650414"}}, .expected = {24364}},
    {.name = "day after birth", .changes = {{DATEFHEI, "19650416"}}, .expected = {}},
    {.name = "open birth date",
     .changes = {{BIRTHDTE, "99991231"}, {DATEFHEI, "19000101"}},
     .expected = {}},
    {.name = "slashed date", .changes = {{DATEFHEI, "01/09/1995"}}, .expected = {24361}},
    // 01/09/1995 reads as the number 1, below the birth date's number.
    {.name = "slashed date 24361 ignored",
     .changes = {{DATEFHEI, "01/09/1995"}},
     .expected = {24364},
     .ignored = {24361}},
    {.name = "empty", .changes = {{DATEFHEI, ""}}, .expected = {24361}},
    {.name = "empty 24361 ignored",
     .changes = {{DATEFHEI, ""}},
     .expected = {24364},
     .ignored = {24361}},
};

// PREVEMP and PREVHEI are judged together, but each reports its own rule. 01 and 21 may have an
// institution; 02, 16 and XX may not, and with XXXX in PREVHEI the rows for 02 and 16 pass. Of
// these, 16 is the odd one, as it draws 25436 without 25437.
const std::vector<Case> kPrevempCases = {
    {.name = "21", .changes = {{PREVEMP, "21"}}, .expected = {}},
    {.name = "02 with institution", .changes = {{PREVEMP, "02"}}, .expected = {25436, 25437}},
    {.name = "02 with XXXX", .changes = {{PREVEMP, "02"}, {PREVHEI, "XXXX"}}, .expected = {}},
    {.name = "16 with institution", .changes = {{PREVEMP, "16"}}, .expected = {25436}},
    {.name = "16 with XXXX", .changes = {{PREVEMP, "16"}, {PREVHEI, "XXXX"}}, .expected = {}},
    {.name = "XX with institution", .changes = {{PREVEMP, "XX"}}, .expected = {25436, 25437}},
    {.name = "unlisted", .changes = {{PREVEMP, "77"}}, .expected = {24365}},
    {.name = "unlisted ignored",
     .changes = {{PREVEMP, "77"}},
     .expected = {25436},
     .ignored = {24365}},
    {.name = "unlisted with XXXX",
     .changes = {{PREVEMP, "77"}, {PREVHEI, "XXXX"}},
     .expected = {24365}},
};

// Three things are told apart here: codes in the list, the two values accepted without it, and
// codes that are refused. Even an accepted code fails when PREVEMP does not allow an institution,
// as 1150 after 15 shows, and XXXX after 15 mends it. 24366 hides 25437 on the same field, so the
// row that ignores 24366 is needed to see it.
const std::vector<Case> kPrevheiCases = {
    {.name = "other listed code", .changes = {{PREVHEI, "1001"}}, .expected = {}},
    {.name = "XXXX unlisted", .changes = {{PREVHEI, "XXXX"}}, .expected = {}},
    {.name = "4001 unlisted", .changes = {{PREVHEI, "4001"}}, .expected = {}},
    {.name = "4002 unlisted", .changes = {{PREVHEI, "4002"}}, .expected = {24366}},
    {.name = "empty", .changes = {{PREVHEI, ""}}, .expected = {24366}},
    {.name = "4002 after 02",
     .changes = {{PREVEMP, "02"}, {PREVHEI, "4002"}},
     .expected = {25436, 24366}},
    {.name = "4002 after 02 24366 ignored",
     .changes = {{PREVEMP, "02"}, {PREVHEI, "4002"}},
     .expected = {25436, 25437},
     .ignored = {24366}},
    {.name = "4001 after 99",
     .changes = {{PREVEMP, "99"}, {PREVHEI, "4001"}},
     .expected = {25436, 25437}},
    {.name = "listed after 15", .changes = {{PREVEMP, "15"}}, .expected = {25436, 25437}},
    {.name = "XXXX after 15", .changes = {{PREVEMP, "15"}, {PREVHEI, "XXXX"}}, .expected = {}},
};

// The code is checked here, but its effect on the subjects is reported by ACCDIS1 and ACCDIS2. A
// row that should report 24367 alone, or nothing, therefore has to set the subjects to match: 31
// passes only after both of the base subjects are replaced by XXXX.
const std::vector<Case> kHqheldCases = {
    {.name = "21", .changes = {{HQHELD, "21"}}, .expected = {}},
    {.name = "unlisted", .changes = {{HQHELD, "12"}}, .expected = {24367}},
    {.name = "31 with subjects", .changes = {{HQHELD, "31"}}, .expected = {24369, 24372}},
    {.name = "31 without subjects",
     .changes = {{HQHELD, "31"}, {ACCDIS1, "XXXX"}, {ACCDIS2, "XXXX"}},
     .expected = {}},
    {.name = "XX with first subject",
     .changes = {{HQHELD, "XX"}, {ACCDIS2, "XXXX"}},
     .expected = {24369}},
    {.name = "99 with second subject only",
     .changes = {{HQHELD, "99"}, {ACCDIS1, "XXXX"}},
     .expected = {24371}},
    {.name = "98 unlisted without subjects",
     .changes = {{HQHELD, "98"}, {ACCDIS1, "XXXX"}, {ACCDIS2, "XXXX"}},
     .expected = {24367}},
};

// C10 is the start of the known subject C100 and has to fail, so subjects are matched whole. The
// last row shows that HQHELD XX objects to whatever stands in the field, known or not: once 24368
// is ignored, Z999 breaks 24369, and the base F300 breaks 24372.
const std::vector<Case> kAccdis1Cases = {
    {.name = "other subject", .changes = {{ACCDIS1, "F300"}}, .expected = {}},
    {.name = "unknown subject", .changes = {{ACCDIS1, "Z999"}}, .expected = {24368}},
    {.name = "prefix of a subject", .changes = {{ACCDIS1, "C10"}}, .expected = {24368}},
    {.name = "empty", .changes = {{ACCDIS1, ""}}, .expected = {24368}},
    {.name = "XXXX before a subject", .changes = {{ACCDIS1, "XXXX"}}, .expected = {24371}},
    {.name = "XXXX twice", .changes = {{ACCDIS1, "XXXX"}, {ACCDIS2, "XXXX"}}, .expected = {}},
    {.name = "unknown after XX 24368 ignored",
     .changes = {{HQHELD, "XX"}, {ACCDIS1, "Z999"}},
     .expected = {24369, 24372},
     .ignored = {24368}},
};

// A field gives one rule, the first that applies, so a value that breaks several needs rows with
// the earlier ones ignored. HQHELD 31 with XXXX and F300 gives 24371, and 24372 when that is
// ignored; ACCDIS1 stays silent because XXXX suits 31.
const std::vector<Case> kAccdis2Cases = {
    {.name = "XXXX", .changes = {{ACCDIS2, "XXXX"}}, .expected = {}},
    {.name = "same subject twice", .changes = {{ACCDIS2, "C100"}}, .expected = {}},
    {.name = "unknown subject", .changes = {{ACCDIS2, "Z999"}}, .expected = {24370}},
    {.name = "unknown after XXXX",
     .changes = {{ACCDIS1, "XXXX"}, {ACCDIS2, "Z999"}},
     .expected = {24370}},
    {.name = "unknown after XXXX 24370 ignored",
     .changes = {{ACCDIS1, "XXXX"}, {ACCDIS2, "Z999"}},
     .expected = {24371},
     .ignored = {24370}},
    {.name = "after 31 and XXXX",
     .changes = {{HQHELD, "31"}, {ACCDIS1, "XXXX"}},
     .expected = {24371}},
    {.name = "after 31 and XXXX 24371 ignored",
     .changes = {{HQHELD, "31"}, {ACCDIS1, "XXXX"}},
     .expected = {24372},
     .ignored = {24371}},
};

// 02 is the other code in the fixture's list and 03 is outside it.
const std::vector<Case> kRegbodyCases = {
    {.name = "other listed code", .changes = {{REGBODY, "02"}}, .expected = {}},
    {.name = "unlisted", .changes = {{REGBODY, "03"}}, .expected = {24373}},
};

// The country switches are tested one at a time for the codes that fail, and three together for X,
// which passes. Under switch 3 a row must change NATID1 as well, since the base X breaks 24353
// there.
const std::vector<Case> kAblwelshCases = {
    {.name = "1 no switch", .changes = {{ABLWELSH, "1"}}, .expected = {}},
    {.name = "2 Wales",
     .changes = {{ABLWELSH, "2"}, {NATID1, "B"}},
     .expected = {},
     .countries = {3}},
    {.name = "1 England", .changes = {{ABLWELSH, "1"}}, .expected = {24375}, .countries = {1}},
    {.name = "2 Scotland", .changes = {{ABLWELSH, "2"}}, .expected = {24375}, .countries = {2}},
    {.name = "1 N Ireland", .changes = {{ABLWELSH, "1"}}, .expected = {24375}, .countries = {4}},
    {.name = "X everywhere but Wales", .changes = {}, .expected = {}, .countries = {1, 2, 4}},
    {.name = "unlisted", .changes = {{ABLWELSH, "7"}}, .expected = {24374}},
    {.name = "empty", .changes = {{ABLWELSH, ""}}, .expected = {24374}},
};

// Two groups of rows. The first varies the date while LEDEST stays XX, so 24378 cannot arise. The
// second keeps the date open and varies LEDEST: 05, 22, 31 and 99 break 24378, as do the unlisted
// 01 and 21 on top of 24380, while 16 and 23 pass like XX. 05 is accepted once the date is 1
// January 2003. When both dates are edited, the order of the two fields gives the order of the
// rules, 24363 before 24379.
const std::vector<Case> kDateleftCases = {
    {.name = "31 July 2002", .changes = {{DATELEFT, "20020731"}}, .expected = {}},
    {.name = "30 July 2002", .changes = {{DATELEFT, "20020730"}}, .expected = {24377}},
    {.name = "31 July 2004", .changes = {{DATELEFT, "20040731"}}, .expected = {}},
    {.name = "1 August 2004", .changes = {{DATELEFT, "20040801"}}, .expected = {24377}},
    {.name = "all nines", .changes = {{DATELEFT, "99999999"}}, .expected = {24377}},
    {.name = "slashed date", .changes = {{DATELEFT, "31/07/2003"}}, .expected = {24376}},
    {.name = "open date with slashes", .changes = {{DATELEFT, "31/12/9999"}}, .expected = {24376}},
    {.name = "open date with slashes 24376 ignored",
     .changes = {{DATELEFT, "31/12/9999"}},
     .expected = {},
     .ignored = {24376}},
    {.name = "open date with slashes and 05 24376 ignored",
     .changes = {{DATELEFT, "31/12/9999"}, {LEDEST, "05"}},
     .expected = {24378},
     .ignored = {24376}},
    {.name = "empty", .changes = {{DATELEFT, ""}}, .expected = {24376}},
    {.name = "no date 24376 ignored",
     .changes = {{DATELEFT, "abc"}},
     .expected = {24377},
     .ignored = {24376}},
    {.name = "open with 05", .changes = {{LEDEST, "05"}}, .expected = {24378}},
    {.name = "open with 22", .changes = {{LEDEST, "22"}}, .expected = {24378}},
    {.name = "open with 31", .changes = {{LEDEST, "31"}}, .expected = {24378}},
    {.name = "open with 99", .changes = {{LEDEST, "99"}}, .expected = {24378}},
    {.name = "open with unlisted 01", .changes = {{LEDEST, "01"}}, .expected = {24378, 24380}},
    {.name = "open with unlisted 21", .changes = {{LEDEST, "21"}}, .expected = {24378, 24380}},
    {.name = "open with 16", .changes = {{LEDEST, "16"}}, .expected = {}},
    {.name = "open with 23", .changes = {{LEDEST, "23"}}, .expected = {}},
    {.name = "left with 05", .changes = {{DATELEFT, "20030101"}, {LEDEST, "05"}}, .expected = {}},
    {.name = "left on first day",
     .changes = {{DATEFHEI, "20030101"}, {DATELEFT, "20030101"}},
     .expected = {}},
    {.name = "left before first day",
     .changes = {{DATEFHEI, "20030102"}, {DATELEFT, "20030101"}},
     .expected = {24379}},
    {.name = "left with open first day",
     .changes = {{DATEFHEI, "99991231"}, {DATELEFT, "20030101"}},
     .expected = {}},
    {.name = "left with all nines first day",
     .changes = {{DATEFHEI, "99999999"}, {DATELEFT, "20030101"}},
     .expected = {24363, 24379}},
};

// 77 is absent from the list and, unlike 01 and 21, does not add 24378 beside the open date. That
// keeps each failing row to a single rule, and ignoring it leaves an empty result.
const std::vector<Case> kLedestCases = {
    {.name = "16", .changes = {{LEDEST, "16"}}, .expected = {}},
    {.name = "unlisted", .changes = {{LEDEST, "77"}}, .expected = {24380}},
    {.name = "empty", .changes = {{LEDEST, ""}}, .expected = {24380}},
    {.name = "unlisted ignored", .changes = {{LEDEST, "77"}}, .expected = {}, .ignored = {24380}},
};

// With the base UOA 11A, RESACT 2 and 3 both pass, so the pair is not tested by them. The row with
// XXX checks that an empty RESACT is reported once, by 24382, and not a second time through UOA.
const std::vector<Case> kResactCases = {
    {.name = "2", .changes = {{RESACT, "2"}}, .expected = {}},
    {.name = "3", .changes = {{RESACT, "3"}}, .expected = {}},
    {.name = "unlisted", .changes = {{RESACT, "4"}}, .expected = {24382}},
    {.name = "unlisted ignored", .changes = {{RESACT, "4"}}, .expected = {}, .ignored = {24382}},
    {.name = "empty with XXX", .changes = {{RESACT, ""}, {UOA, "XXX"}}, .expected = {24382}},
};

// RESACT is 1 unless a row changes it, which is why XXX alone fails and needs RESACT 3 to pass. 01
// and 69 are tested as the ends of the range, with 00 and 70 just outside; 99 is accepted apart
// from it and 98 is not. In fixed-length form 05 is followed by a space in place of the letter,
// and it must pass there as well.
const std::vector<Case> kUoaCases = {
    {.name = "69Z", .changes = {{UOA, "69Z"}}, .expected = {}},
    {.name = "01a", .changes = {{UOA, "01a"}}, .expected = {}},
    {.name = "99B", .changes = {{UOA, "99B"}}, .expected = {}},
    {.name = "12A", .changes = {{UOA, "12A"}}, .expected = {24383}},
    {.name = "00A", .changes = {{UOA, "00A"}}, .expected = {24383}},
    {.name = "70A", .changes = {{UOA, "70A"}}, .expected = {24383}},
    {.name = "98A", .changes = {{UOA, "98A"}}, .expected = {24383}},
    {.name = "115", .changes = {{UOA, "115"}}, .expected = {24383}},
    {.name = "A1A", .changes = {{UOA, "A1A"}}, .expected = {24383}},
    {.name = "1AB in byte order", .changes = {{UOA, "1AB"}}, .expected = {}},
    {.name = "two characters 05", .changes = {{UOA, "05"}}, .expected = {}},
    {.name = "empty", .changes = {{UOA, ""}}, .expected = {24383}},
    {.name = "12A ignored", .changes = {{UOA, "12A"}}, .expected = {}, .ignored = {24383}},
    {.name = "XXX with 1", .changes = {{UOA, "XXX"}}, .expected = {24384}},
    {.name = "XXX with 2", .changes = {{UOA, "XXX"}, {RESACT, "2"}}, .expected = {24384}},
    {.name = "XXX with 3", .changes = {{UOA, "XXX"}, {RESACT, "3"}}, .expected = {}},
    {.name = "XXX ignored", .changes = {{UOA, "XXX"}}, .expected = {}, .ignored = {24384}},
};

// The row with 123456 and 24385 ignored expects 25389 in fixed-length form too, where a space
// follows the digits. 99999990 is one character longer than the base value and catches a check
// that reads only the first seven.
const std::vector<Case> kTotsalCases = {
    {.name = "0012345", .changes = {{TOTSAL, "0012345"}}, .expected = {25389}},
    {.name = "six digits", .changes = {{TOTSAL, "123456"}}, .expected = {24385}},
    {.name = "embedded space", .changes = {{TOTSAL, "12 4567"}}, .expected = {24385}},
    {.name = "letter", .changes = {{TOTSAL, "999999a"}}, .expected = {24385}},
    {.name = "eight digits", .changes = {{TOTSAL, "99999990"}}, .expected = {24385}},
    {.name = "empty", .changes = {{TOTSAL, ""}}, .expected = {24385}},
    {.name = "six digits 24385 ignored",
     .changes = {{TOTSAL, "123456"}},
     .expected = {25389},
     .ignored = {24385}},
};

// Every table, for the tests that look at all cases.
const std::vector<Case> *const kAllTables[] = {
    &kRecidCases,    &kInstidCases,  &kStaffidCases,  &kBirthdteCases, &kGenderCases,
    &kNationCases,   &kEthnicCases,  &kNatid1Cases,   &kNatid2Cases,   &kDisabledCases,
    &kDatefheiCases, &kPrevempCases, &kPrevheiCases,  &kHqheldCases,   &kAccdis1Cases,
    &kAccdis2Cases,  &kRegbodyCases, &kAblwelshCases, &kDateleftCases, &kLedestCases,
    &kResactCases,   &kUoaCases,     &kTotsalCases,
};

// ---------------------------------------------------------------- the tests

class PersonLines : public ::testing::TestWithParam<Case> {
protected:
  // Prepares the shared state before each row: the record, then plain settings, then the lists.
  // The lists are global, so filling them each time undoes what another test did to them.
  void SetUp() override {
    // First, because the other steps and the test itself assume a bound record.
    bind_person_record();
    // Clears what an earlier test in the same process may have set.
    vora_test::reset_settings();
    // Runs last here; the apply_settings call in the test body resets the settings but not these
    // lists.
    install_lists();
  }
};

// Runs one row through each form of input and expects the same rules from all of them, so a
// difference points at the reading of the line and not at a rule. The checks are EXPECT and not
// ASSERT, so one form that fails does not hide the others.
TEST_P(PersonLines, ReportsExactlyTheseRules) {
  // The reference is to the parameter that gtest holds for this test.
  const Case &c = GetParam();
  // The settings have to be in place before the first line is checked; they then stay the same for
  // every form.
  apply_settings(c);
  // Built once, so that all the forms carry exactly the same values.
  const Record r = record_of(c);
  // The second argument selects the format: 1 for commas, 2 for tabs, 3 for fixed columns. The
  // comparison covers the order of the rules as well as their numbers.
  EXPECT_EQ(rules_reported(joined(r, ','), 1), c.expected) << c.name << ", comma-separated";
  // The format is still 1; the quotes have to be recognised and removed by the reader.
  EXPECT_EQ(rules_reported(joined(r, ',', true), 1), c.expected) << c.name << ", quoted";
  // Format 2 with the same values; none of them contains a tab.
  EXPECT_EQ(rules_reported(joined(r, '\t'), 2), c.expected) << c.name << ", tab-separated";
  // Empty when a value is too wide for its column.
  const std::string line = fixed(r);
  // A row that does not fit is skipped for this form and still counts for the other three. Cutting
  // the value to fit would test a different value.
  if (!line.empty()) {
    // Here short and empty values arrive padded with spaces, so the rows also check that the
    // padding is not taken for data.
    EXPECT_EQ(rules_reported(line, 3), c.expected) << c.name << ", fixed-length";
  }
}

// gtest accepts only letters, digits and underscores in a parameter's name, so the row names are
// translated: "1 August 2004 ignored" becomes 1_August_2004_ignored. The names within one table
// must still differ after that.
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  std::string name;
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char ch : info.param.name)
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  // The name is never empty as long as the row has one, so each row can be picked by a test
  // filter.
  return name;
}

INSTANTIATE_TEST_SUITE_P(Recid, PersonLines, ::testing::ValuesIn(kRecidCases), case_name);
INSTANTIATE_TEST_SUITE_P(Instid, PersonLines, ::testing::ValuesIn(kInstidCases), case_name);
INSTANTIATE_TEST_SUITE_P(Staffid, PersonLines, ::testing::ValuesIn(kStaffidCases), case_name);
INSTANTIATE_TEST_SUITE_P(Birthdte, PersonLines, ::testing::ValuesIn(kBirthdteCases), case_name);
INSTANTIATE_TEST_SUITE_P(Gender, PersonLines, ::testing::ValuesIn(kGenderCases), case_name);
INSTANTIATE_TEST_SUITE_P(Nation, PersonLines, ::testing::ValuesIn(kNationCases), case_name);
INSTANTIATE_TEST_SUITE_P(Ethnic, PersonLines, ::testing::ValuesIn(kEthnicCases), case_name);
INSTANTIATE_TEST_SUITE_P(Natid1, PersonLines, ::testing::ValuesIn(kNatid1Cases), case_name);
INSTANTIATE_TEST_SUITE_P(Natid2, PersonLines, ::testing::ValuesIn(kNatid2Cases), case_name);
INSTANTIATE_TEST_SUITE_P(Disabled, PersonLines, ::testing::ValuesIn(kDisabledCases), case_name);
INSTANTIATE_TEST_SUITE_P(Datefhei, PersonLines, ::testing::ValuesIn(kDatefheiCases), case_name);
INSTANTIATE_TEST_SUITE_P(Prevemp, PersonLines, ::testing::ValuesIn(kPrevempCases), case_name);
INSTANTIATE_TEST_SUITE_P(Prevhei, PersonLines, ::testing::ValuesIn(kPrevheiCases), case_name);
INSTANTIATE_TEST_SUITE_P(Hqheld, PersonLines, ::testing::ValuesIn(kHqheldCases), case_name);
INSTANTIATE_TEST_SUITE_P(Accdis1, PersonLines, ::testing::ValuesIn(kAccdis1Cases), case_name);
INSTANTIATE_TEST_SUITE_P(Accdis2, PersonLines, ::testing::ValuesIn(kAccdis2Cases), case_name);
INSTANTIATE_TEST_SUITE_P(Regbody, PersonLines, ::testing::ValuesIn(kRegbodyCases), case_name);
INSTANTIATE_TEST_SUITE_P(Ablwelsh, PersonLines, ::testing::ValuesIn(kAblwelshCases), case_name);
INSTANTIATE_TEST_SUITE_P(Dateleft, PersonLines, ::testing::ValuesIn(kDateleftCases), case_name);
INSTANTIATE_TEST_SUITE_P(Ledest, PersonLines, ::testing::ValuesIn(kLedestCases), case_name);
INSTANTIATE_TEST_SUITE_P(Resact, PersonLines, ::testing::ValuesIn(kResactCases), case_name);
INSTANTIATE_TEST_SUITE_P(Uoa, PersonLines, ::testing::ValuesIn(kUoaCases), case_name);
// A table is used in two places: an instantiation like these runs its rows, and kAllTables offers
// them to the tests over all cases. A new table needs both.
INSTANTIATE_TEST_SUITE_P(Totsal, PersonLines, ::testing::ValuesIn(kTotsalCases), case_name);

// Fixture for the tests that look at the record as a whole and take no parameter. It prepares the
// same state as PersonLines, so rows give the same results in both.
class PersonRecord : public ::testing::Test {
protected:
  void SetUp() override {
    bind_person_record();
    vora_test::reset_settings();
    install_lists();
  }
};

// The cases together reach every rule of the catalogue and no other number.
TEST_F(PersonRecord, CasesReachEveryCatalogueRule) {
  // Gathered from the expected lists only. A rule that appears just in an ignore list does not
  // count as reached, because no row would show it being reported.
  std::set<int> reached;
  // The array holds pointers, so the tables are read in place and not copied.
  for (const std::vector<Case> *table : kAllTables) {
    for (const Case &c : *table)
      reached.insert(c.expected.begin(), c.expected.end());
  }
  // The catalogue is taken from the record itself, and so the comparison notices a rule added
  // there without a row here.
  const vora::RecordSet &set = person_record();
  std::set<int> catalogue;
  // The rules are a plain array whose length is given by the profile.
  for (int k = 0; k < set.profile->rule_count; ++k)
    catalogue.insert(set.rules[k].rule_no);
  // Fixes the size separately: it fails if two entries share a number, which the set would merge,
  // or if the catalogue grows or shrinks.
  EXPECT_EQ(catalogue.size(), 49u);
  // Equality works in both directions: a rule without a row fails, and so does a row that expects
  // a number outside the catalogue.
  EXPECT_EQ(reached, catalogue);
}

// Every rule that a validator returns belongs to that validator's field in
// the catalogue and comes with its level: 98 for 24380 and 24382, 99 for the
// others; a field that passes leaves the level at 0.
TEST_F(PersonRecord, ValidatorsSetTheLevelOfTheirRule) {
  // Needed for the rule entries and for the field names in the messages.
  const vora::RecordSet &set = person_record();
  for (const std::vector<Case> *table : kAllTables) {
    for (const Case &c : *table) {
      // Each row needs its own switches and ignore list, and the reset inside removes those of the
      // row before.
      apply_settings(c);
      // The comma-separated form is enough here, as PersonLines compares the forms with each
      // other.
      const std::string line = joined(record_of(c), ',');
      // Goes through the fields one by one, since the level is a single shared variable and would
      // be overwritten by the next validator.
      for (int i = 0; i < kFieldCount; ++i) {
        // 55 is none of the levels expected below. A validator that does not write the level
        // leaves 55 behind and fails the check, where a leftover 0 or 99 could pass by chance.
        vora::current_severity = 55;
        // The result is the rule that the field reports, or 0 if it reports none.
        const int rule = field_result(line, i);
        // Picks the expected level from the rule actually returned. For LEDEST 01 beside an open
        // date, DATELEFT returns 24378 and needs 99, then LEDEST returns 24380 and needs 98. A
        // field whose only rule is ignored returns 0, so its level must be 0 as well.
        const unsigned level = rule == 0 ? 0 : (rule == 24380 || rule == 24382) ? 98 : 99;
        // Read directly after the call, before anything else can change it.
        EXPECT_EQ(vora::current_severity, level)
            << c.name << ", field " << set.layout[i].name << ", rule " << rule;
        // A field without a rule has no catalogue entry to compare.
        if (rule == 0)
          continue;
        // A linear search by number; if nothing matches, it gives the position after the last
        // rule.
        const vora::RuleDef *entry =
            std::find_if(set.rules, set.rules + set.profile->rule_count,
                         [rule](const vora::RuleDef &d) { return d.rule_no == rule; });
        // Has to be an ASSERT, because the next check reads the entry and the end position must
        // not be dereferenced.
        ASSERT_NE(entry, set.rules + set.profile->rule_count) << c.name << ", rule " << rule;
        // Fields are counted from 0 in the loop and from 1 in the catalogue, so INSTID, index 1,
        // has field number 2.
        EXPECT_EQ(entry->field_no, i + 1) << c.name << ", rule " << rule;
      }
    }
  }
}

// A fixed-length line of exactly 88 characters fills all 23 columns; each
// field reads its own column and TOTSAL ends at column 88.
TEST_F(PersonRecord, FixedLineFillsEveryColumn) {
  // The layout gives both the widths for building the line and the names for the messages.
  const vora::RecordSet &set = person_record();
  std::string line;
  // Each column is filled with a letter of its own, from A for field 0 to W for field 22. A column
  // read one place off would then contain a neighbour's letter.
  for (int i = 0; i < kFieldCount; ++i)
    line += std::string(static_cast<size_t>(set.layout[i].width), static_cast<char>('A' + i));
  // An ASSERT, since the checks after it, and the cut to 87 characters, make sense only for this
  // length.
  ASSERT_EQ(line.size(), 88u);
  // The return value is the number of fields found, here all 23.
  EXPECT_EQ(load_line(line, 3), kFieldCount);
  // The line stays loaded, so the fields can be read back one after another.
  for (int i = 0; i < kFieldCount; ++i) {
    // Made again from the width and the letter, so both the length and the content of the field
    // are compared.
    const std::string want(static_cast<size_t>(set.layout[i].width), static_cast<char>('A' + i));
    EXPECT_EQ(vora::field_text(i), want) << set.layout[i].name;
  }
  // One character short: TOTSAL is no longer a full field.
  EXPECT_EQ(load_line(line.substr(0, 87), 3), kFieldCount - 1);
}

// A field whose list the valid-entries file never filled fails every value.
TEST_F(PersonRecord, EmptyListFailsEveryValue) {
  // Replaces the two codes that SetUp installed. The change is global, but the SetUp of the next
  // test fills the list again.
  vora_test::set_valid_entries("GENDER", {});
  // 1 and 2 normally pass, so their failure shows that an empty list does not mean that everything
  // is allowed. The empty text is tried as well, as it might match an empty list by accident.
  for (const char *value : {"1", "2", ""}) {
    // A fresh copy for each value, with the other fields left as they pass.
    Record r = kBase;
    r[GENDER] = value;
    // The exact comparison also shows that no other field is affected by the empty list.
    EXPECT_EQ(rules_reported(joined(r, ','), 1), std::vector<int>{24347}) << value;
  }
}

} // namespace

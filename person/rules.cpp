// rules.cpp - the field validators of the person record.
//
// Each validator is a table of rules in the order in which they are tested:
// number, level, and the condition under which the rule is reported.
// vora::check_rules returns the first rule whose condition holds and that is
// not ignored.  The conditions read the current line only through the
// engine's primitives and allocate nothing; they compare views of the
// fields, which copy nothing.  Within a condition the cheap test of one field
// comes first where that saves work; no test has a side effect, so the order
// changes no answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "person.h"
#include "validators.h"
#include "vora/dates.h"
#include "vora/fields.h"
#include "vora/rules.h"

namespace person {

namespace {

using vora::Rule;

// The open date: a date field that holds it is exempt from most date rules.
constexpr vora::DmyDate kOpenDate = "31/12/9999";

// Nationality codes that NATION never takes, although a list may hold them.
constexpr vora::ShortCodeSet kNationsRefused{{"5826", "6826", "7826", "8826"}};
// NATID2 values that contradict a NATID1 of X, R or U.
constexpr vora::ShortCodeSet kNatid2Named{{"B", "E", "I", "O", "S", "W"}};
// NATID1 values after which NATID2 must be X.
constexpr vora::ShortCodeSet kNatid1Xru{{"X", "R", "U"}};
// PREVEMP values that leave no room for a previous institution.
constexpr vora::ShortCodeSet kPrevempWithoutHei{{"02", "03", "04", "05", "06", "07", "08", "09",
                                                 "10", "11", "12", "13", "14", "15", "99", "XX"}};
// HQHELD values that carry no subject of qualification.
constexpr vora::ShortCodeSet kHqheldWithoutSubject{{"31", "32", "97", "98", "99", "XX"}};

// Whether the whole text of field i is lit.  The literals are a few
// characters long, which a loop compares sooner than a call to memcmp.
inline bool field_is(int i, std::string_view lit) {
  const std::string_view text = vora::field_view(i);
  if (text.size() != lit.size())
    return false;
  for (size_t k = 0; k < lit.size(); ++k) {
    if (text[k] != lit[k])
      return false;
  }
  return true;
}

// Whether the whole text of field i is one of the members of set.
template <size_t N> bool field_is_one_of(int i, const vora::ShortCodeSet<N> &set) {
  return set.holds(vora::field_view(i));
}

// Whether field i is in its valid-entry list.
bool listed(int i) {
  return vora::in_valid_entries(i) != 0;
}

// Whether at least one of the country switches k is on.
template <typename... K> bool any_country(K... k) {
  return ((vora::country_flag(k) != 0) || ...);
}

// Compares the date of field i with the dd/mm/yyyy literal d: negative when
// earlier, 0 on the same day, positive when later (in days, as date_diff
// counts them).  A field without a valid date is earlier than every date, the
// all-nines date later than every date.
long compare_date(int i, vora::DmyDate d) {
  const vora::FieldDate &date = vora::field_date(i);
  if (!date.valid)
    return -1;
  if (date.all_nines)
    return 1;
  return date.day_number - d.day_number;
}

// Whether the date of field i is, is before, after, on or after, or on or
// before the literal d; and whether it is the open date.
bool date_is(int i, vora::DmyDate d) {
  return compare_date(i, d) == 0;
}
bool date_before(int i, vora::DmyDate d) {
  return compare_date(i, d) < 0;
}
bool date_after(int i, vora::DmyDate d) {
  return compare_date(i, d) > 0;
}
bool date_on_or_after(int i, vora::DmyDate d) {
  return compare_date(i, d) >= 0;
}
bool date_on_or_before(int i, vora::DmyDate d) {
  return compare_date(i, d) <= 0;
}
bool is_open_date(int i) {
  return date_is(i, kOpenDate);
}

// The number of field i, compared as an unsigned value; for two eight-digit
// dates (year first) it orders the dates.
uint32_t number(int i) {
  return static_cast<uint32_t>(vora::field_long(i));
}

// The accepted form of a unit of assessment: characters 1 and 2, in byte
// order, strictly between "00" and "12" or strictly between "12" and "70", or
// "99"; then a letter or nothing in character 3.
bool uoa_form_ok() {
  const std::string_view unit = vora::field_slice_view(UOA, 0, 2);
  const bool unit_ok = (unit > "00" && unit < "12") || (unit > "12" && unit < "70") || unit == "99";
  return unit_ok && vora::chars_in_class(UOA, 2, 1, "Alpha") != 0;
}

// LEDEST values that an open DATELEFT may not have.
bool leaver_destination() {
  return vora::is_int_in_range(LEDEST, 1, 15) || vora::is_int_in_range(LEDEST, 21, 22) ||
         field_is(LEDEST, "31") || field_is(LEDEST, "99");
}

// Field 1, RECID.
constexpr Rule kRecidRules[] = {
    {24335, 99, [] { return !field_is(RECID, "81046"); }},
};

// Field 2, INSTID.
constexpr Rule kInstidRules[] = {
    {24336, 99, [] { return !listed(INSTID); }},
};

// Field 4, BIRTHDTE.
constexpr Rule kBirthdteRules[] = {
    {24342, 99, [] { return !vora::is_date8(BIRTHDTE) && !is_open_date(BIRTHDTE); }},
    {24344, 99, [] { return !is_open_date(BIRTHDTE) && date_on_or_after(BIRTHDTE, "01/08/1988"); }},
    {24345, 99,
     [] { return !is_open_date(BIRTHDTE) && date_on_or_before(BIRTHDTE, "31/07/1913"); }},
};

// Field 5, GENDER.
constexpr Rule kGenderRules[] = {
    {24347, 99, [] { return !listed(GENDER); }},
};

// Field 6, NATION.
constexpr Rule kNationRules[] = {
    {24348, 99, [] { return !listed(NATION) || field_is_one_of(NATION, kNationsRefused); }},
};

// Field 7, ETHNIC.
constexpr Rule kEthnicRules[] = {
    {24349, 99, [] { return !listed(ETHNIC); }},
    {24350, 99, [] { return any_country(1, 3, 4) && field_is(ETHNIC, "13"); }},
    {24351, 99, [] { return any_country(1, 3, 2) && field_is(ETHNIC, "14"); }},
};

// Field 8, NATID1.
constexpr Rule kNatid1Rules[] = {
    {24352, 99, [] { return !listed(NATID1); }},
    {24353, 99, [] { return any_country(3) && field_is(NATID1, "X"); }},
    {24354, 99,
     [] { return field_is_one_of(NATID2, kNatid2Named) && field_is_one_of(NATID1, kNatid1Xru); }},
    {24355, 99, [] { return any_country(1, 2, 4) && !field_is(NATID1, "X"); }},
};

// Field 9, NATID2.
constexpr Rule kNatid2Rules[] = {
    {24356, 99, [] { return !listed(NATID2); }},
    {24357, 99, [] { return !any_country(3) && !field_is(NATID2, "X"); }},
    {24358, 99, [] { return !field_is(NATID2, "X") && field_is_one_of(NATID1, kNatid1Xru); }},
};

// Field 10, DISABLED.
constexpr Rule kDisabledRules[] = {
    {24359, 99, [] { return !listed(DISABLED); }},
};

// Field 11, DATEFHEI.
constexpr Rule kDatefheiRules[] = {
    {24361, 99, [] { return !vora::is_date8(DATEFHEI) && !is_open_date(DATEFHEI); }},
    {24363, 99, [] { return !is_open_date(DATEFHEI) && date_on_or_after(DATEFHEI, "01/08/2004"); }},
    {24364, 99,
     [] {
       return !is_open_date(DATEFHEI) && !is_open_date(BIRTHDTE) &&
              !(number(BIRTHDTE) < number(DATEFHEI));
     }},
};

// Field 12, PREVEMP.
constexpr Rule kPrevempRules[] = {
    {24365, 99, [] { return !listed(PREVEMP); }},
    {25436, 99,
     [] {
       return !field_is(PREVHEI, "XXXX") && !field_is(PREVEMP, "01") && !field_is(PREVEMP, "21");
     }},
};

// Field 13, PREVHEI.
constexpr Rule kPrevheiRules[] = {
    {24366, 99,
     [] { return !listed(PREVHEI) && !field_is(PREVHEI, "XXXX") && !field_is(PREVHEI, "4001"); }},
    {25437, 99,
     [] { return !field_is(PREVHEI, "XXXX") && field_is_one_of(PREVEMP, kPrevempWithoutHei); }},
};

// Field 14, HQHELD.
constexpr Rule kHqheldRules[] = {
    {24367, 99, [] { return !listed(HQHELD); }},
};

// Field 15, ACCDIS1.
constexpr Rule kAccdis1Rules[] = {
    {24368, 99,
     [] { return !vora::field_in_subject_codes(ACCDIS1) && !field_is(ACCDIS1, "XXXX"); }},
    {24369, 99,
     [] { return !field_is(ACCDIS1, "XXXX") && field_is_one_of(HQHELD, kHqheldWithoutSubject); }},
};

// Field 16, ACCDIS2.
constexpr Rule kAccdis2Rules[] = {
    {24370, 99,
     [] { return !vora::field_in_subject_codes(ACCDIS2) && !field_is(ACCDIS2, "XXXX"); }},
    {24371, 99, [] { return field_is(ACCDIS1, "XXXX") && !field_is(ACCDIS2, "XXXX"); }},
    {24372, 99,
     [] { return !field_is(ACCDIS2, "XXXX") && field_is_one_of(HQHELD, kHqheldWithoutSubject); }},
};

// Field 17, REGBODY.
constexpr Rule kRegbodyRules[] = {
    {24373, 99, [] { return !listed(REGBODY); }},
};

// Field 18, ABLWELSH.
constexpr Rule kAblwelshRules[] = {
    {24374, 99, [] { return !listed(ABLWELSH); }},
    {24375, 99, [] { return any_country(1, 2, 4) && !field_is(ABLWELSH, "X"); }},
};

// Field 19, DATELEFT.
constexpr Rule kDateleftRules[] = {
    {24376, 99, [] { return !vora::is_date8(DATELEFT); }},
    {24377, 99,
     [] {
       return !is_open_date(DATELEFT) &&
              (date_before(DATELEFT, "31/07/2002") || date_after(DATELEFT, "31/07/2004"));
     }},
    {24378, 99, [] { return is_open_date(DATELEFT) && leaver_destination(); }},
    {24379, 99,
     [] {
       return !is_open_date(DATELEFT) && !is_open_date(DATEFHEI) &&
              number(DATELEFT) < number(DATEFHEI);
     }},
};

// Field 20, LEDEST.
constexpr Rule kLedestRules[] = {
    {24380, 98, [] { return !listed(LEDEST); }},
};

// Field 21, RESACT.
constexpr Rule kResactRules[] = {
    {24382, 98, [] { return !listed(RESACT); }},
};

// Field 22, UOA.
constexpr Rule kUoaRules[] = {
    {24383, 99, [] { return !field_is(UOA, "XXX") && !uoa_form_ok(); }},
    {24384, 99, [] { return vora::is_int_in_range(RESACT, 1, 2) && field_is(UOA, "XXX"); }},
};

// Field 23, TOTSAL.
constexpr Rule kTotsalRules[] = {
    {24385, 99, [] { return !vora::field_matches_mask(TOTSAL, "nnnnnnn"); }},
    {25389, 99, [] { return !field_is(TOTSAL, "9999999"); }},
};

} // namespace

// The validators: each applies its field's table (see validators.h).
int validate_recid() {
  return vora::check_rules(kRecidRules);
}
int validate_instid() {
  return vora::check_rules(kInstidRules);
}

// The five identifier tests that the contract record shares, with this
// record's numbers.
int validate_staffid() {
  return vora::check_staff_id(STAFFID, {24337, 24338, 24339, 24340, 24341});
}

int validate_birthdte() {
  return vora::check_rules(kBirthdteRules);
}
int validate_gender() {
  return vora::check_rules(kGenderRules);
}
int validate_nation() {
  return vora::check_rules(kNationRules);
}
int validate_ethnic() {
  return vora::check_rules(kEthnicRules);
}
int validate_natid1() {
  return vora::check_rules(kNatid1Rules);
}
int validate_natid2() {
  return vora::check_rules(kNatid2Rules);
}
int validate_disabled() {
  return vora::check_rules(kDisabledRules);
}
int validate_datefhei() {
  return vora::check_rules(kDatefheiRules);
}
int validate_prevemp() {
  return vora::check_rules(kPrevempRules);
}
int validate_prevhei() {
  return vora::check_rules(kPrevheiRules);
}
int validate_hqheld() {
  return vora::check_rules(kHqheldRules);
}
int validate_accdis1() {
  return vora::check_rules(kAccdis1Rules);
}
int validate_accdis2() {
  return vora::check_rules(kAccdis2Rules);
}
int validate_regbody() {
  return vora::check_rules(kRegbodyRules);
}
int validate_ablwelsh() {
  return vora::check_rules(kAblwelshRules);
}
int validate_dateleft() {
  return vora::check_rules(kDateleftRules);
}
int validate_ledest() {
  return vora::check_rules(kLedestRules);
}
int validate_resact() {
  return vora::check_rules(kResactRules);
}
int validate_uoa() {
  return vora::check_rules(kUoaRules);
}
int validate_totsal() {
  return vora::check_rules(kTotsalRules);
}

} // namespace person

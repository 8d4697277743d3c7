// person.h - the person record (program 81046): its four constant objects
// for the engine, and the 0-based places of its 23 fields.
#pragma once

#include "vora/dates.h"
#include "vora/layout.h"

namespace person {

// The 0-based index of each field in the layout table (field number - 1).
enum Field : int {
  RECID,
  INSTID,
  STAFFID,
  BIRTHDTE,
  GENDER,
  NATION,
  ETHNIC,
  NATID1,
  NATID2,
  DISABLED,
  DATEFHEI,
  PREVEMP,
  PREVHEI,
  HQHELD,
  ACCDIS1,
  ACCDIS2,
  REGBODY,
  ABLWELSH,
  DATELEFT,
  LEDEST,
  RESACT,
  UOA,
  TOTSAL,
  kFieldCount
};

// The days that the person rules measure dates against, beside the period
// of the return (vora::kPeriodEnd): a leaving date lies from
// kEarliestLeaving on; a birth date from kBornTooLate on, or up to
// kBornTooEarly, is out of range.
constexpr vora::RuleDay kEarliestLeaving{20020731};
constexpr vora::RuleDay kBornTooLate{19880801};
constexpr vora::RuleDay kBornTooEarly{19130731};

} // namespace person

// The layout table, rule catalogue, record profile and rules version block of
// the person record, for the engine to own for the run.
const vora::RecordSet &person_record();

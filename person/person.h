// person.h - the person record (program 81046): its four constant objects
// for the engine, and the 0-based places of its 23 fields.
#pragma once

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

} // namespace person

// The layout table, rule catalogue, record profile and rules version block of
// the person record, for the engine to own for the run.
const vora::RecordSet &person_record();

// person.h - the person record of program 81046: its rule set and the
// 0-based places of its 23 fields in the layout table.
#pragma once

#include "vora/layout.h"

namespace person {

// The 0-based index of each field of the person record, in record order.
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

// The four objects of the person record: the 23-field layout table, the
// 49-rule catalogue, the record profile and the rules version block.
const vora::RecordSet &person_record();

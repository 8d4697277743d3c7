// contract.h - the contract record (program 81047): its four constant objects
// for the engine, and the 0-based places of its 32 fields.
#pragma once

#include "vora/layout.h"

namespace contract {

// The 0-based index of each field in the layout table (field number - 1).
enum Field : int {
  RECID,
  INSTID,
  CAMPID,
  STAFFID,
  CONTID,
  TERMS,
  MOEMP,
  ACEMPFUN,
  CONFTE,
  TCHWLH,
  GRADE,
  SMPH,
  SOBS,
  PSCAG,
  SSOBS,
  SPOINT,
  SALREF,
  NHSCON,
  NHSCONGR,
  HSPEC,
  HEIJOINT,
  STARTCON,
  ENDCON,
  ACT1,
  CCENTRE1,
  CCPROP1,
  ACT2,
  CCENTRE2,
  CCPROP2,
  ACT3,
  CCENTRE3,
  CCPROP3,
  kFieldCount
};

} // namespace contract

// The layout table, rule catalogue, record profile and rules version block of
// the contract record, for the engine to own for the run.
const vora::RecordSet &contract_record();

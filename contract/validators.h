// validators.h - the 32 field validators of the contract record (rules.cpp),
// one per field in layout order.  Each returns 0 or the number of the first
// rule that its field breaks on the current line, with that rule's level in
// vora::current_severity.
#pragma once

#include "vora/layout.h"

namespace contract {

int validate_recid();
int validate_instid();
int validate_campid();
int validate_staffid();
int validate_contid();
int validate_terms();
int validate_moemp();
int validate_acempfun();
int validate_confte();
int validate_tchwlh();
int validate_grade();
int validate_smph();
int validate_sobs();
int validate_pscag();
int validate_ssobs();
int validate_spoint();
int validate_salref();
int validate_nhscon();
int validate_nhscongr();
int validate_hspec();
int validate_heijoint();
int validate_startcon();
int validate_endcon();
int validate_act1();
int validate_ccentre1();
int validate_ccprop1();
int validate_act2();
int validate_ccentre2();
int validate_ccprop2();
int validate_act3();
int validate_ccentre3();
int validate_ccprop3();

// Every field's validator in layout order, each outcome reported
// (vora::validate_fields): the record's validate_fields.
void validate_line_fields(vora::RuleDef *rules);

} // namespace contract

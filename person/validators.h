// validators.h - the 23 field validators of the person record (rules.cpp),
// one per field in layout order.  Each returns 0 or the number of the first
// rule that its field breaks on the current line, with that rule's level in
// vora::current_severity.
#pragma once

#include "vora/layout.h"

namespace person {

int validate_recid();
int validate_instid();
int validate_staffid();
int validate_birthdte();
int validate_gender();
int validate_nation();
int validate_ethnic();
int validate_natid1();
int validate_natid2();
int validate_disabled();
int validate_datefhei();
int validate_prevemp();
int validate_prevhei();
int validate_hqheld();
int validate_accdis1();
int validate_accdis2();
int validate_regbody();
int validate_ablwelsh();
int validate_dateleft();
int validate_ledest();
int validate_resact();
int validate_uoa();
int validate_totsal();

// Every field's validator in layout order, each outcome reported
// (vora::validate_fields): the record's validate_fields.
void validate_line_fields(vora::RuleDef *rules);

} // namespace person

// contract_cases.h - the case tables of the contract record's rules (the
// rows are vora_test::Case, run by the tests that both records share) and
// the edit groups from which the rows and the record's own tests build
// their lines.
#pragma once

#include <vector>

#include "contract.h"
#include "record_cases.h"

namespace contract_test {

using vora_test::Case;
using vora_test::Edit;
using vora_test::edited;
using vora_test::FieldCases;
using vora_test::Values;
using vora_test::with;

// The tables of fields 1 to 16 and of fields 17 to 32.
const std::vector<FieldCases> &cases_fields_1_16();
const std::vector<FieldCases> &cases_fields_17_32();

// Edit groups that make a line of a kind that breaks no rule:
// RECID 81147 with TERMS "3" (and MOEMP and SMPH to match);
std::vector<Edit> terms_3_line();
// RECID 81947 with CONTID, STARTCON and ENDCON as that variant needs them and
// TCHWLH "X" (with the England switch on it still breaks 25443);
std::vector<Edit> variant_81947_line();
// ACT1 "1", so that all three activities are other activities, with
// ACEMPFUN, TCHWLH and GRADE as fill values;
std::vector<Edit> other_activities_line();
// the second or third triple filled with activity 1 in cost centre 10, the
// proportion shared 50/50 with CCPROP1.
std::vector<Edit> second_triple_line();
std::vector<Edit> third_triple_line();

} // namespace contract_test

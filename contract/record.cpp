// record.cpp - the constant objects of the contract record: the
// 32-field layout table, the 84-rule catalogue, the record profile and the
// rules version block, handed to the engine by contract_record().
#include <iterator>

#include "contract.h"
#include "validators.h"

using vora::applies_always;

namespace contract {

namespace {

// The layout table in record order.  Positions are the fixed-length columns;
// the engine rewrites them for delimited lines and fills the valid-entry
// lists and skip flags at run time.
vora::FLD layout[] = {
    {1, "RECID", 1, 5, 0, 1, validate_recid, applies_always, {}, 0},
    {2, "INSTID", 1, 4, 5, 1, validate_instid, applies_always, {}, 0},
    {3, "CAMPID", 1, 1, 9, 1, validate_campid, applies_always, {}, 0},
    {4, "STAFFID", 1, 13, 10, 1, validate_staffid, applies_always, {}, 0},
    {5, "CONTID", 1, 20, 23, 1, validate_contid, applies_always, {}, 0},
    {6, "TERMS", 1, 1, 43, 1, validate_terms, applies_always, {}, 0},
    {7, "MOEMP", 1, 1, 44, 1, validate_moemp, applies_always, {}, 0},
    {8, "ACEMPFUN", 1, 1, 45, 1, validate_acempfun, applies_always, {}, 0},
    {9, "CONFTE", 0, 5, 46, 1, validate_confte, applies_always, {}, 0},
    {10, "TCHWLH", 1, 1, 51, 1, validate_tchwlh, applies_always, {}, 0},
    {11, "GRADE", 1, 2, 52, 1, validate_grade, applies_always, {}, 0},
    {12, "SMPH", 1, 1, 54, 1, validate_smph, applies_always, {}, 0},
    {13, "SOBS", 1, 2, 55, 1, validate_sobs, applies_always, {}, 0},
    {14, "PSCAG", 1, 5, 57, 1, validate_pscag, applies_always, {}, 0},
    {15, "SSOBS", 1, 2, 62, 1, validate_ssobs, applies_always, {}, 0},
    {16, "SPOINT", 1, 3, 64, 1, validate_spoint, applies_always, {}, 0},
    {17, "SALREF", 1, 7, 67, 1, validate_salref, applies_always, {}, 0},
    {18, "NHSCON", 1, 1, 74, 1, validate_nhscon, applies_always, {}, 0},
    {19, "NHSCONGR", 1, 2, 75, 1, validate_nhscongr, applies_always, {}, 0},
    {20, "HSPEC", 1, 2, 77, 1, validate_hspec, applies_always, {}, 0},
    {21, "HEIJOINT", 1, 4, 79, 1, validate_heijoint, applies_always, {}, 0},
    {22, "STARTCON", 1, 8, 83, 1, validate_startcon, applies_always, {}, 0},
    {23, "ENDCON", 1, 8, 91, 1, validate_endcon, applies_always, {}, 0},
    {24, "ACT1", 1, 2, 99, 1, validate_act1, applies_always, {}, 0},
    {25, "CCENTRE1", 0, 2, 101, 1, validate_ccentre1, applies_always, {}, 0},
    {26, "CCPROP1", 0, 5, 103, 1, validate_ccprop1, applies_always, {}, 0},
    {27, "ACT2", 1, 2, 108, 1, validate_act2, applies_always, {}, 0},
    {28, "CCENTRE2", 1, 2, 110, 1, validate_ccentre2, applies_always, {}, 0},
    {29, "CCPROP2", 1, 5, 112, 1, validate_ccprop2, applies_always, {}, 0},
    {30, "ACT3", 1, 2, 117, 1, validate_act3, applies_always, {}, 0},
    {31, "CCENTRE3", 1, 2, 119, 1, validate_ccentre3, applies_always, {}, 0},
    {32, "CCPROP3", 1, 5, 121, 1, validate_ccprop3, applies_always, {}, 0},
};
static_assert(std::size(layout) == kFieldCount, "one entry per field");

constexpr int kRuleCount = 84;

// The rule catalogue: a field's rules together, fields ascending; within a
// field the order of the run summary.  Every rule is an error (99) but the
// SALREF warning 24980 (9).
vora::RuleDef catalogue[] = {
    {1, 24938, 99, 0},  {1, 24939, 99, 0},  {1, 25443, 99, 0},  {1, 24937, 99, 0},
    {2, 24940, 99, 0},  {3, 24941, 99, 0},  {4, 24942, 99, 0},  {4, 24943, 99, 0},
    {4, 24944, 99, 0},  {4, 24946, 99, 0},  {4, 24945, 99, 0},  {5, 24947, 99, 0},
    {5, 26794, 99, 0},  {6, 24949, 99, 0},  {6, 24948, 99, 0},  {7, 24950, 99, 0},
    {7, 24951, 99, 0},  {8, 24952, 99, 0},  {8, 25438, 99, 0},  {8, 24953, 99, 0},
    {9, 24959, 99, 0},  {9, 24958, 99, 0},  {9, 24957, 99, 0},  {9, 24955, 99, 0},
    {10, 24961, 99, 0}, {10, 24962, 99, 0}, {10, 24960, 99, 0}, {10, 25439, 99, 0},
    {11, 24963, 99, 0}, {11, 25390, 99, 0}, {11, 24964, 99, 0}, {12, 25440, 99, 0},
    {12, 24965, 99, 0}, {12, 25391, 99, 0}, {13, 24966, 99, 0}, {13, 25392, 99, 0},
    {14, 24969, 99, 0}, {14, 24967, 99, 0}, {14, 25393, 99, 0}, {14, 24968, 99, 0},
    {15, 24970, 99, 0}, {15, 25394, 99, 0}, {15, 24971, 99, 0}, {16, 25441, 99, 0},
    {16, 24972, 99, 0}, {17, 25442, 99, 0}, {17, 24980, 9, 0},  {17, 24979, 99, 0},
    {17, 24976, 99, 0}, {18, 24982, 99, 0}, {18, 24981, 99, 0}, {19, 24984, 99, 0},
    {19, 24983, 99, 0}, {20, 24986, 99, 0}, {20, 24985, 99, 0}, {21, 24987, 99, 0},
    {22, 24989, 99, 0}, {22, 24991, 99, 0}, {22, 26795, 99, 0}, {23, 26796, 99, 0},
    {23, 24992, 99, 0}, {23, 24994, 99, 0}, {23, 25435, 99, 0}, {24, 24995, 99, 0},
    {25, 24997, 99, 0}, {25, 24999, 99, 0}, {26, 25000, 99, 0}, {26, 26793, 99, 0},
    {27, 25002, 99, 0}, {28, 25005, 99, 0}, {28, 25006, 99, 0}, {28, 25004, 99, 0},
    {28, 25003, 99, 0}, {29, 25008, 99, 0}, {29, 25009, 99, 0}, {29, 25007, 99, 0},
    {30, 25010, 99, 0}, {31, 25011, 99, 0}, {31, 25012, 99, 0}, {31, 25013, 99, 0},
    {31, 25014, 99, 0}, {32, 25015, 99, 0}, {32, 25016, 99, 0}, {32, 25017, 99, 0},
};
static_assert(std::size(catalogue) == kRuleCount, "84 rules");

vora::RecordProfile profile = {
    47,               // record_type_no
    "81047",          // code
    126,              // record_length
    kFieldCount,      // field_count
    kRuleCount,       // rule_count
    "81047va.csv",    // valid_entries_file
    "81047.err",      // error_file
    "81047.bin",      // catalogue_file
    ".ERRORS",        // errors_suffix
    ".RULES",         // rules_suffix
    ".WARNINGS",      // warnings_suffix
    ".SUMMARY",       // summary_suffix
    ".INF",           // inf_suffix
    "81047rl.csv",    // rule_list_file
    STAFFID,          // key_field
    {INSTID, INSTID}, // secondary_key_fields
    0,                // unused
    "../",            // reference_dir
};

constexpr vora::RulesVersion version = {1, 1, "1.7", "2004-10-04 11:39:40"};

const vora::RecordSet record_set = {layout, catalogue, &profile, &version};

} // namespace

} // namespace contract

const vora::RecordSet &contract_record() {
  return contract::record_set;
}

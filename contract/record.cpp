// record.cpp - the constant data of the contract record (program 81047): the
// layout table of 32 fields, the catalogue of 84 rules, the record profile
// and the rules version block.  The engine writes only their run-time
// members: positions, valid-entry lists, skip flags, hit counts, severities.
#include <iterator>

#include "contract.h"
#include "validators.h"

namespace contract {

namespace {

// Consulted fields of layout rows that would not fit on one line.
constexpr vora::ConsultedFields terms_and_activities = {TERMS, ACT1, ACT2, ACT3};
constexpr vora::ConsultedFields terms_activities_centres = {TERMS,    ACT1,     ACT2,    ACT3,
                                                            CCENTRE1, CCENTRE2, CCENTRE3};

// The layout table in record order.  Positions are the fixed-length columns;
// the engine rewrites them for delimited lines and fills the valid-entry
// lists and skip flags at run time.  The last member lists the other fields
// that the field's rules read.
vora::FLD layout[] = {
    {1, "RECID", 1, 5, 0, 1, validate_recid, {}, 0, {TERMS}},
    {2, "INSTID", 1, 4, 5, 1, validate_instid, {}, 0, {}},
    {3, "CAMPID", 1, 1, 9, 1, validate_campid, {}, 0, {}},
    {4, "STAFFID", 1, 13, 10, 1, validate_staffid, {}, 0, {}},
    {5, "CONTID", 1, 20, 23, 1, validate_contid, {}, 0, {RECID}},
    {6, "TERMS", 1, 1, 43, 1, validate_terms, {}, 0, {RECID}},
    {7, "MOEMP", 1, 1, 44, 1, validate_moemp, {}, 0, {TERMS}},
    {8, "ACEMPFUN", 1, 1, 45, 1, validate_acempfun, {}, 0, terms_and_activities},
    {9, "CONFTE", 0, 5, 46, 1, validate_confte, {}, 0, {TERMS, ENDCON}},
    {10, "TCHWLH", 1, 1, 51, 1, validate_tchwlh, {}, 0, terms_and_activities},
    {11, "GRADE", 1, 2, 52, 1, validate_grade, {}, 0, terms_and_activities},
    {12, "SMPH", 1, 1, 54, 1, validate_smph, {}, 0, {TERMS}},
    {13, "SOBS", 1, 2, 55, 1, validate_sobs, {}, 0, {TERMS}},
    {14, "PSCAG", 1, 5, 57, 1, validate_pscag, {}, 0, {TERMS, SOBS, SSOBS}},
    {15, "SSOBS", 1, 2, 62, 1, validate_ssobs, {}, 0, {TERMS, SOBS}},
    {16, "SPOINT", 1, 3, 64, 1, validate_spoint, {}, 0, {SALREF}},
    {17, "SALREF", 1, 7, 67, 1, validate_salref, {}, 0, {SPOINT}},
    {18, "NHSCON", 1, 1, 74, 1, validate_nhscon, {}, 0, terms_activities_centres},
    {19, "NHSCONGR", 1, 2, 75, 1, validate_nhscongr, {}, 0, {TERMS, NHSCON, HSPEC}},
    {20, "HSPEC", 1, 2, 77, 1, validate_hspec, {}, 0, {TERMS, NHSCON}},
    {21, "HEIJOINT", 1, 4, 79, 1, validate_heijoint, {}, 0, {}},
    {22, "STARTCON", 1, 8, 83, 1, validate_startcon, {}, 0, {RECID}},
    {23, "ENDCON", 1, 8, 91, 1, validate_endcon, {}, 0, {RECID, TERMS, STARTCON}},
    {24, "ACT1", 1, 2, 99, 1, validate_act1, {}, 0, {}},
    {25, "CCENTRE1", 0, 2, 101, 1, validate_ccentre1, {}, 0, {}},
    {26, "CCPROP1", 0, 5, 103, 1, validate_ccprop1, {}, 0, {CCPROP2, CCPROP3}},
    {27, "ACT2", 1, 2, 108, 1, validate_act2, {}, 0, {}},
    {28, "CCENTRE2", 1, 2, 110, 1, validate_ccentre2, {}, 0, {ACT2}},
    {29, "CCPROP2", 1, 5, 112, 1, validate_ccprop2, {}, 0, {CCENTRE2}},
    {30, "ACT3", 1, 2, 117, 1, validate_act3, {}, 0, {}},
    {31, "CCENTRE3", 1, 2, 119, 1, validate_ccentre3, {}, 0, {ACT3}},
    {32, "CCPROP3", 1, 5, 121, 1, validate_ccprop3, {}, 0, {CCENTRE3}},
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
    .record_type_no = 47,
    .code = "81047",
    .record_length = 126,
    .field_count = kFieldCount,
    .rule_count = kRuleCount,
    .valid_entries_file = "81047va.csv",
    .error_file = "81047.err",
    .catalogue_file = "81047.bin",
    .errors_suffix = ".ERRORS",
    .warnings_suffix = ".WARNINGS",
    .summary_suffix = ".SUMMARY",
    .inf_suffix = ".INF",
    .rule_list_file = "81047rl.csv",
    .key_field = STAFFID,
    .secondary_key_fields = {INSTID, INSTID},
    .reference_dir = "../",
};

constexpr vora::RulesVersion version = {1, 1, "1.7", "2004-10-04 11:39:40"};

const vora::RecordSet record_set = {layout, catalogue, &profile, &version, validate_line_fields};

} // namespace

} // namespace contract

const vora::RecordSet &contract_record() {
  return contract::record_set;
}

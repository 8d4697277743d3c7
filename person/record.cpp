// record.cpp - the constant data of the person record (program 81046): the
// layout table of 23 fields, the catalogue of 49 rules, the record profile
// and the rules version block.  The engine writes only their run-time
// members: positions, valid-entry lists, skip flags, hit counts, severities.
#include <iterator>

#include "person.h"
#include "validators.h"

namespace person {

namespace {

// The layout table in record order.  Positions are the fixed-length columns;
// the engine rewrites them for delimited lines and fills the valid-entry
// lists and skip flags at run time.  The last member lists the other fields
// that the field's rules read.
vora::FLD layout[] = {
    {1, "RECID", 1, 5, 0, 1, validate_recid, {}, 0, {}},
    {2, "INSTID", 1, 4, 5, 1, validate_instid, {}, 0, {}},
    {3, "STAFFID", 1, 13, 9, 1, validate_staffid, {}, 0, {}},
    {4, "BIRTHDTE", 1, 8, 22, 1, validate_birthdte, {}, 0, {}},
    {5, "GENDER", 1, 1, 30, 1, validate_gender, {}, 0, {}},
    {6, "NATION", 1, 4, 31, 1, validate_nation, {}, 0, {}},
    {7, "ETHNIC", 0, 2, 35, 1, validate_ethnic, {}, 0, {}},
    {8, "NATID1", 1, 1, 37, 1, validate_natid1, {}, 0, {NATID2}},
    {9, "NATID2", 1, 1, 38, 1, validate_natid2, {}, 0, {NATID1}},
    {10, "DISABLED", 1, 1, 39, 1, validate_disabled, {}, 0, {}},
    {11, "DATEFHEI", 1, 8, 40, 1, validate_datefhei, {}, 0, {BIRTHDTE}},
    {12, "PREVEMP", 1, 2, 48, 1, validate_prevemp, {}, 0, {PREVHEI}},
    {13, "PREVHEI", 1, 4, 50, 1, validate_prevhei, {}, 0, {PREVEMP}},
    {14, "HQHELD", 1, 2, 54, 1, validate_hqheld, {}, 0, {}},
    {15, "ACCDIS1", 1, 4, 56, 1, validate_accdis1, {}, 0, {HQHELD}},
    {16, "ACCDIS2", 1, 4, 60, 1, validate_accdis2, {}, 0, {HQHELD, ACCDIS1}},
    {17, "REGBODY", 1, 2, 64, 1, validate_regbody, {}, 0, {}},
    {18, "ABLWELSH", 1, 1, 66, 1, validate_ablwelsh, {}, 0, {}},
    {19, "DATELEFT", 1, 8, 67, 1, validate_dateleft, {}, 0, {LEDEST, DATEFHEI}},
    {20, "LEDEST", 1, 2, 75, 1, validate_ledest, {}, 0, {}},
    {21, "RESACT", 1, 1, 77, 1, validate_resact, {}, 0, {}},
    {22, "UOA", 1, 3, 78, 1, validate_uoa, {}, 0, {RESACT}},
    {23, "TOTSAL", 1, 7, 81, 1, validate_totsal, {}, 0, {}},
};
static_assert(std::size(layout) == kFieldCount, "one entry per field");

constexpr int kRuleCount = 49;

// The rule catalogue: a field's rules together, fields ascending; within a
// field the order of the run summary.  Every rule is an error (99) but the
// LEDEST and RESACT list rules 24380 and 24382 (98).
vora::RuleDef catalogue[] = {
    {1, 24335, 99, 0},  {2, 24336, 99, 0},  {3, 24337, 99, 0},  {3, 24338, 99, 0},
    {3, 24339, 99, 0},  {3, 24340, 99, 0},  {3, 24341, 99, 0},  {4, 24342, 99, 0},
    {4, 24344, 99, 0},  {4, 24345, 99, 0},  {5, 24347, 99, 0},  {6, 24348, 99, 0},
    {7, 24351, 99, 0},  {7, 24349, 99, 0},  {7, 24350, 99, 0},  {8, 24352, 99, 0},
    {8, 24353, 99, 0},  {8, 24354, 99, 0},  {8, 24355, 99, 0},  {9, 24356, 99, 0},
    {9, 24357, 99, 0},  {9, 24358, 99, 0},  {10, 24359, 99, 0}, {11, 24364, 99, 0},
    {11, 24363, 99, 0}, {11, 24361, 99, 0}, {12, 24365, 99, 0}, {12, 25436, 99, 0},
    {13, 25437, 99, 0}, {13, 24366, 99, 0}, {14, 24367, 99, 0}, {15, 24368, 99, 0},
    {15, 24369, 99, 0}, {16, 24370, 99, 0}, {16, 24371, 99, 0}, {16, 24372, 99, 0},
    {17, 24373, 99, 0}, {18, 24374, 99, 0}, {18, 24375, 99, 0}, {19, 24377, 99, 0},
    {19, 24378, 99, 0}, {19, 24379, 99, 0}, {19, 24376, 99, 0}, {20, 24380, 98, 0},
    {21, 24382, 98, 0}, {22, 24383, 99, 0}, {22, 24384, 99, 0}, {23, 24385, 99, 0},
    {23, 25389, 99, 0},
};
static_assert(std::size(catalogue) == kRuleCount, "49 rules");

vora::RecordProfile profile = {
    .record_type_no = 46,
    .code = "81046",
    .record_length = 88,
    .field_count = kFieldCount,
    .rule_count = kRuleCount,
    .valid_entries_file = "81046va.csv",
    .error_file = "81046.err",
    .catalogue_file = "81046.bin",
    .errors_suffix = ".ERRORS",
    .warnings_suffix = ".WARNINGS",
    .summary_suffix = ".SUMMARY",
    .inf_suffix = ".INF",
    .rule_list_file = "81046rl.csv",
    .key_field = STAFFID,
    .secondary_key_fields = {INSTID, INSTID},
    .reference_dir = "../",
};

constexpr vora::RulesVersion version = {1, 1, "1.5", "2004-09-21 16:26:06"};

const vora::RecordSet record_set = {layout, catalogue, &profile, &version, validate_line_fields};

} // namespace

} // namespace person

const vora::RecordSet &person_record() {
  return person::record_set;
}

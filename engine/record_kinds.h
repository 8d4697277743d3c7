// record_kinds.h - what the engine does for record types that neither
// program of the kit has.
//
// The engine serves a family of record types, and three of its behaviours
// belong to types other than the contract record (81047) and the person
// record (81046), which take none of these paths.  They are the engine's
// own behaviour all the same, kept here in one place:
//
//  - A record-type code whose fourth and fifth characters are "11" or "12"
//    shows two secondary key columns in every report line: the raw text of
//    the fields that the profile's secondary_key_fields name.  Every other
//    record shows four blanks in each.
//  - Record types 11 and 12 name those columns in the report heading,
//    "Ownstu" and "OwnPsd" (by the record-type number, not the code).
//  - A record-type code that holds "021" passes the field-count tests of a
//    line with one field fewer than its layout.
#pragma once

#include <cstring>

#include "vora/layout.h"

namespace vora {

// Whether the report lines of the record carry its secondary key columns.
inline bool shows_secondary_keys(const RecordProfile &p) {
  return p.code[3] == '1' && (p.code[4] == '1' || p.code[4] == '2');
}

// Whether the report heading names the secondary key columns.
inline bool heading_names_secondary_keys(const RecordProfile &p) {
  return p.record_type_no == 11 || p.record_type_no == 12;
}

// The fields that a line of the record may lack before its field count is
// a data structure error.
inline int missing_fields_allowed(const RecordProfile &p) {
  return std::strstr(p.code, "021") != nullptr ? 1 : 0;
}

} // namespace vora

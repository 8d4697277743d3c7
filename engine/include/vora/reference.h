// reference.h - the string pool and the reference lists.
#pragma once

#include <string_view>

#include "vora/layout.h"

namespace vora {

// The subject codes (veldcode.csv) and postcodes (postcode.csv); only their
// valid_entries members are used.
extern FLD subject_codes;
extern FLD postcode_list;

// Loads the catalogue (with -x), the postcodes, the subject codes and the
// valid entries, in that order; failures end the run.
void load_reference_data();
// Appends a pooled copy of text to list; always returns 1.
int add_valid_entry(ValidEntryList &list, const char *text);
// A copy of text in the string pool.
const char *stralloc(const char *text);

// Cuts a list's item array to exactly count pointers and builds its lookup
// index; false when the array cannot be cut.  Adding to a list afterwards
// drops the index until the list is finished again.
bool finish_list(ValidEntryList &list);

// Whether text equals one code of list (whole-string comparison).
bool list_contains(const ValidEntryList &list, std::string_view text);
// Whether c occurs somewhere in at least one code of list.
bool list_has_char(const ValidEntryList &list, unsigned char c);

} // namespace vora

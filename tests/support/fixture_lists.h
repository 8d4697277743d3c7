// fixture_lists.h - the valid-entry lists (and, for the person record, the
// subject codes) that the record tests and the whole-line fuzz targets check
// their lines against.  Each replaces the lists of the bound record, which
// must be the record named.
#pragma once

namespace vora_test {

// The contract record's lists.
void install_contract_lists();
// The person record's lists and the subject codes.
void install_person_lists();

} // namespace vora_test

// no_harm.h - the property every repair of `vora fix` keeps: the repaired
// copy's values are the input's with exactly the changes of the log
// applied, no record line is dropped, and no value that is not empty
// disappears unlogged.
#pragma once

#include <string>

namespace vora_test {

// Checks out (the repaired copy) against in and the change log; "" when
// the property holds, else the first place where it does not.  record is
// "contract" or "person"; format "csv", "tab" or "fixed" (the copy's).
std::string no_harm_fault(const std::string &in, const std::string &out, const std::string &log,
                          const std::string &record, const std::string &format);

} // namespace vora_test

// records.h - the two record types of the kit as the subcommands of `vora`
// name them: by program code (81047, 81046) or by kind (contract, person),
// with the rule set that the program itself validates with.
#pragma once

#include <string_view>

#include "vora/layout.h"

namespace vora_cli {

struct KitRecord {
  std::string_view code; // "81047"
  std::string_view kind; // "contract", also the name of its working directory
  const vora::RecordSet &(*rule_set)();
};

// The contract record first, then the person record.
extern const KitRecord kKitRecords[2];

// The record named by its code or its kind, or nullptr.
const KitRecord *find_kit_record(std::string_view name);
// The record whose program code is code (not its kind), or nullptr.
const KitRecord *find_kit_code(std::string_view code);

} // namespace vora_cli

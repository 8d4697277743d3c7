// records.cpp - the kit's two record types and their rule sets.
#include "records.h"

#include "contract.h"
#include "person.h"

namespace vora_cli {

const KitRecord kKitRecords[2] = {{"81047", "contract", contract_record},
                                  {"81046", "person", person_record}};

const KitRecord *find_kit_record(std::string_view name) {
  for (const KitRecord &r : kKitRecords) {
    if (name == r.code || name == r.kind)
      return &r;
  }
  return nullptr;
}

const KitRecord *find_kit_code(std::string_view code) {
  for (const KitRecord &r : kKitRecords) {
    if (code == r.code)
      return &r;
  }
  return nullptr;
}

} // namespace vora_cli

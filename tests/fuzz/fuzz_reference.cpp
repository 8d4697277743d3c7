// fuzz_reference.cpp - fuzz target: the reference loader on arbitrary
// valid-entries, postcode and subject-code files.
//
// Each input gives the allocation unit (-a, any value, 0 and below
// included), the diagnostic level, the dump mode, which code lists the record
// asks for, and the contents of the three files.  After the load every list
// must be consistent: its codes are found by list_contains, a code that is
// not in it is not, and every character of its codes is seen by
// list_has_char.
//
// The engine never frees what it loads (the string pool and the lists live
// until the process ends).  So that memory stays flat over millions of
// inputs, the target records every allocation made during one load through
// the sanitizer's allocation hooks and frees what is left of them afterwards.
// Before each load it makes the pool start a fresh block by storing a text
// that fills a new block to its last usable byte, so that no later code
// lands in a block of an earlier input.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vora/engine.h"
#include "vora/layout.h"
#include "vora/reference.h"
#include "vora/settings.h"

namespace {

// The allocations of one load: every pointer in the order it was handed
// out, and an open-addressing set of those still live.
constexpr size_t kSlots = size_t{1} << 17;
constexpr size_t kMaxAllocations = kSlots / 2;
const void *slots[kSlots];
const void *handed_out[kMaxAllocations];
size_t handed_out_count = 0;
bool tracking = false;

// The home slot of p in the set.
size_t slot_of(const volatile void *p) {
  return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> (64 - 17);
}

// The slot of p, or the empty slot where it would go.
size_t find_slot(const volatile void *p) {
  size_t k = slot_of(p);
  while (slots[k] != nullptr && slots[k] != p)
    k = (k + 1) & (kSlots - 1);
  return k;
}

// Allocation hook: records an allocation made during a load.
void on_malloc(const volatile void *p, size_t) {
  if (!tracking || p == nullptr)
    return;
  if (handed_out_count == kMaxAllocations)
    vora_fuzz::fail("more than %zu allocations in one load", kMaxAllocations);
  handed_out[handed_out_count++] = const_cast<const void *>(p);
  slots[find_slot(p)] = const_cast<const void *>(p);
}

// Free hook: takes a recorded allocation out of the set.
void on_free(const volatile void *p) {
  if (handed_out_count == 0 || p == nullptr)
    return;
  size_t k = find_slot(p);
  if (slots[k] == nullptr)
    return;
  // Removal from a linear-probing table: move later members of the cluster
  // back into the hole where they belong.
  slots[k] = nullptr;
  for (size_t j = (k + 1) & (kSlots - 1); slots[j] != nullptr; j = (j + 1) & (kSlots - 1)) {
    const size_t home = slot_of(slots[j]);
    const bool stays = k <= j ? (home > k && home <= j) : (home > k || home <= j);
    if (stays)
      continue;
    slots[k] = slots[j];
    slots[j] = nullptr;
    k = j;
  }
}

// Frees every allocation of the load that is still live.
void free_tracked() {
  tracking = false;
  for (size_t n = 0; n < handed_out_count; ++n) {
    const void *p = handed_out[n];
    if (slots[find_slot(p)] == p)
      std::free(const_cast<void *>(p)); // on_free takes it out of the set
  }
  handed_out_count = 0;
}

constexpr int kFields = 4;
constexpr int kPrimeUnit = 8192;
char prime_text[kPrimeUnit - 1];

void check_list(const vora::ValidEntryList &list, const char *name) {
  FUZZ_CHECK(list.count == 0 || list.items != nullptr, "%s: %u codes and no items", name,
             list.count);
  for (uint32_t k = 0; k < list.count; ++k) {
    const char *code = list.items[k];
    FUZZ_CHECK(vora::list_contains(list, code), "%s: code %u is not found", name, k);
    for (const char *p = code; *p != '\0'; ++p)
      FUZZ_CHECK(vora::list_has_char(list, static_cast<unsigned char>(*p)),
                 "%s: a character of code %u is not seen", name, k);
    // A text that is no code of the list is not found (tried for a few codes:
    // the model's search is linear).
    if (k >= 8 && k + 1 != list.count)
      continue;
    const std::string longer = std::string(code) + "\x7f";
    bool listed = false;
    for (uint32_t j = 0; j < list.count && !listed; ++j)
      listed = longer == list.items[j];
    FUZZ_CHECK(vora::list_contains(list, longer) == listed, "%s: a lookup finds a stranger", name);
  }
}

vora::RulesVersion version = {0, 0, "0.1", "2004-01-01 00:00:00"};

} // namespace

// Works in a scratch directory, with the allocation hooks installed.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vora_fuzz::enter_scratch_dir();
  // Load messages and diagnostics go to standard output, which gets a buffer
  // of its own so that no allocation of it falls into a load.
  static char out_buffer[1 << 16];
  if (std::freopen("/dev/null", "w", stdout) == nullptr)
    return 1;
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  std::memset(prime_text, 'p', sizeof prime_text - 1);
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  return 0;
}

// Loads the three files of one input, checks the lists and frees them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int widths[kFields] = {5, 4, 6, 2};
  vora_fuzz::bind_small_record(kFields, widths);
  vora::RecordSet set = vora::record();
  version.load_postcodes = in.ConsumeBool();
  version.load_subject_codes = in.ConsumeBool();
  set.version = &version;
  vora::bind_record(set);
  vora::RunSettings &s = vora::run_settings();
  const int unit = in.ConsumeIntegralInRange<int>(-4, 300);
  const unsigned level = in.ConsumeBool() ? 9 : 0;
  s.field_dump = in.ConsumeBool() ? 1 : 0;

  const std::string postcodes = in.ConsumeRandomLengthString(1024);
  const std::string subjects = in.ConsumeRandomLengthString(1024);
  const std::string entries = in.ConsumeRemainingBytesAsString();
  vora_fuzz::write_file("postcode.csv", postcodes.data(), postcodes.size());
  vora_fuzz::write_file("veldcode.csv", subjects.data(), subjects.size());
  vora_fuzz::write_file("81099va.csv", entries.data(), entries.size());

  tracking = true;
  s.alloc_unit = kPrimeUnit;
  s.diagnostic_level = 0;
  vora::stralloc(prime_text);
  s.alloc_unit = unit;
  s.diagnostic_level = level;
  vora::load_reference_data();

  vora::FLD *layout = vora::record().layout;
  for (int i = 0; i < kFields; ++i)
    check_list(layout[i].valid_entries, layout[i].name);
  check_list(vora::subject_codes.valid_entries, "subject codes");
  check_list(vora::postcode_list.valid_entries, "postcodes");

  free_tracked();
  for (int i = 0; i < kFields; ++i)
    layout[i].valid_entries = vora::ValidEntryList{};
  vora::subject_codes.valid_entries = vora::ValidEntryList{};
  vora::postcode_list.valid_entries = vora::ValidEntryList{};
  return 0;
}

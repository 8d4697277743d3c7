// catalogue.cpp - the binary message catalogue and the rule list.
//
// The catalogue `<code>.bin` holds a short message of up to 32 bytes per rule:
// a big-endian count n, n big-endian rule numbers, then n messages of 32 bytes
// each.  With -x the index (rule number and file offset of each message) is
// read at start and the file stays open; a message is read from the file the
// first time it is asked for and kept from then on.
//
// The rule list `<code>rl.csv` holds one line per rule whose fifth column is
// the rule's long message in double quotes; it is scanned from its start for
// every long message.
#include "catalogue.h"
#include "catalogue_file.h"
#include "vora/line_scanner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "input_file.h"
#include "report.h"
#include "vora/layout.h"
#include "vora/rule_list.h"
#include "vora/settings.h"

namespace vora {

namespace {

constexpr size_t kMessageSize = 32;
constexpr uint32_t kDataTooLong = 65535;

// One entry of the catalogue index.
struct CatalogueEntry {
  uint32_t rule;   // rule number
  uint32_t offset; // file offset of the rule's message
};

struct Catalogue {
  FILE *file = nullptr;                     // the open catalogue, for the whole run
  CatalogueEntry *index = nullptr;          // sorted by rule, then by file order
  uint32_t count = 0;                       // entries of the index
  char (*messages)[kMessageSize] = nullptr; // message of entry k, once read
  unsigned char *cached = nullptr;          // 1 when messages[k] holds entry k's message
};

Catalogue catalogue;
constinit thread_local char short_text[kMessageSize + 1]; // rule_message's result
char long_text[kRuleListLine];
char rule_line[kRuleListLine];

// The first index entry with this rule number, or null.  The index is sorted
// by rule number and, within one number, in file order, so the first
// occurrence in the file wins.
const CatalogueEntry *find_entry(uint32_t rule) {
  CatalogueEntry *end = catalogue.index + catalogue.count;
  CatalogueEntry *e =
      std::lower_bound(catalogue.index, end, rule,
                       [](const CatalogueEntry &entry, uint32_t r) { return entry.rule < r; });
  if (e == end || e->rule != rule)
    return nullptr;
  return e;
}

// Number of the index entries announced by a header of n whose rule number
// and whole message lie inside a file of size bytes (and whose offsets fit
// the index's 32-bit offsets).
uint32_t entries_inside(uint64_t n, uint64_t size) {
  const uint64_t limit = std::min<uint64_t>(size, UINT32_MAX);
  const uint64_t messages_start = 4 + 4 * n;
  if (messages_start > limit)
    return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(n, (limit - messages_start) / kMessageSize));
}

// Size in bytes of the open catalogue file, or 0 when it cannot be told; the
// read position is left just after the header.
uint64_t catalogue_size() {
  FILE *f = catalogue.file;
  if (std::fseek(f, 0, SEEK_END) != 0)
    return 0;
  long size = std::ftell(f);
  std::fseek(f, 4, SEEK_SET);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

[[noreturn]] void cannot_read_catalogue() {
  std::fprintf(stderr, "Can't open: %s\n", record().profile->catalogue_file);
  internal_error(IERR_FINPUT);
}

} // namespace

void open_catalogue() {
  catalogue.file = open_input_file(record().profile->catalogue_file, "rb");
  if (catalogue.file == nullptr)
    cannot_read_catalogue();
  load_catalogue();
}

uint32_t read_be32() {
  unsigned char b[4] = {0, 0, 0, 0};
  if (catalogue.file != nullptr && std::fread(b, 1, 4, catalogue.file) != 4)
    std::memset(b, 0, sizeof b); // a number cut short by the end of the file reads as 0
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

void load_catalogue() {
  if (catalogue.file == nullptr)
    return;
  const uint32_t n = read_be32();
  if (n == 0)
    return;
  // A count whose rule numbers the file cannot even hold is no catalogue
  // (random bytes, another kind of file): it is refused as unreadable.
  const uint64_t size = catalogue_size();
  if (4 + 4 * uint64_t{n} > size)
    cannot_read_catalogue();
  const bool quiet = run_settings().field_dump != 0;
  if (!quiet)
    std::printf("Loading %u Error Strings...", n);
  // A catalogue whose messages are cut short: only the entries whose number
  // and message lie wholly inside the file are used, and no more room is
  // taken than the file can fill.
  const uint32_t m = entries_inside(n, size);
  if (m > 0) {
    catalogue.index = static_cast<CatalogueEntry *>(std::calloc(m, sizeof(CatalogueEntry)));
    if (catalogue.index == nullptr)
      internal_error(IERR_MEMORY);
    for (uint32_t k = 0; k < m; ++k) {
      catalogue.index[k].rule = read_be32();
      catalogue.index[k].offset = static_cast<uint32_t>(4 + 4 * uint64_t{n} + kMessageSize * k);
    }
    std::stable_sort(
        catalogue.index, catalogue.index + m,
        [](const CatalogueEntry &a, const CatalogueEntry &b) { return a.rule < b.rule; });
    catalogue.count = m;
    // The message cache is a convenience: without it every lookup reads the file.
    catalogue.messages = static_cast<char(*)[kMessageSize]>(std::malloc(m * kMessageSize));
    catalogue.cached = static_cast<unsigned char *>(std::calloc(m, 1));
    if (catalogue.messages == nullptr || catalogue.cached == nullptr) {
      std::free(catalogue.messages);
      std::free(catalogue.cached);
      catalogue.messages = nullptr;
      catalogue.cached = nullptr;
    }
  }
  if (!quiet)
    std::printf("Done reading %lu strings.\n\n", static_cast<unsigned long>(n));
}

void release_catalogue() {
  std::free(catalogue.index);
  std::free(catalogue.messages);
  std::free(catalogue.cached);
  if (catalogue.file != nullptr)
    std::fclose(catalogue.file);
  catalogue = Catalogue{};
}

bool preload_catalogue() {
  for (uint32_t k = 0; k < catalogue.count; ++k) {
    if (catalogue.cached == nullptr)
      return false;
    if (catalogue.cached[k])
      continue;
    if (std::fseek(catalogue.file, static_cast<long>(catalogue.index[k].offset), SEEK_SET) != 0 ||
        std::fread(catalogue.messages[k], 1, kMessageSize, catalogue.file) != kMessageSize)
      return false;
    catalogue.cached[k] = 1;
  }
  return true;
}

bool catalogue_loaded() {
  return catalogue.file != nullptr;
}

std::string_view rule_message(uint32_t rule) {
  std::memset(short_text, 0, sizeof short_text);
  if (!run_settings().explain)
    return short_text;
  if (rule == kDataTooLong) {
    std::snprintf(short_text, sizeof short_text, "%s", "Data too long for field.");
    return short_text;
  }
  if (const CatalogueEntry *e = find_entry(rule)) {
    const size_t k = static_cast<size_t>(e - catalogue.index);
    if (catalogue.cached != nullptr && catalogue.cached[k]) {
      std::memcpy(short_text, catalogue.messages[k], kMessageSize);
      return short_text;
    }
    // The entry lies inside the file, so a short read means the file changed
    // under the run; whatever was read is the message.
    bool whole = std::fseek(catalogue.file, static_cast<long>(e->offset), SEEK_SET) == 0 &&
                 std::fread(short_text, 1, kMessageSize, catalogue.file) == kMessageSize;
    short_text[kMessageSize] = '\0';
    if (whole && catalogue.cached != nullptr) {
      std::memcpy(catalogue.messages[k], short_text, kMessageSize);
      catalogue.cached[k] = 1;
    }
    return short_text;
  }
  if (run_settings().field_dump)
    return short_text;
  std::snprintf(short_text, sizeof short_text, "No error for %08lx           ",
                static_cast<unsigned long>(rule));
  return short_text;
}

std::string_view long_rule_message(uint32_t rule) {
  FILE *f = output_files().rule_list;
  if (f != nullptr) {
    std::rewind(f);
    bool cut = false;
    bool more = read_rule_list_line(f, rule_line, cut); // the header, never matched
    while (more && read_rule_list_line(f, rule_line, cut)) {
      const RuleListLine line = split_rule_list_line(rule_line, cut);
      if (!line.numbered || line.rule != rule)
        continue;
      // A line with fewer than four commas has no long message there: the
      // not-found text is given, as for a rule that is missing.
      if (line.columns < 5)
        break;
      const std::string_view message = line.long_message;
      message.copy(long_text, message.size());
      long_text[message.size()] = '\0';
      return long_text;
    }
  }
  std::snprintf(long_text, sizeof long_text, "Long Error Message not found for Rule %s%lu",
                rule < 999 ? "0" : "", static_cast<unsigned long>(rule));
  return long_text;
}

} // namespace vora

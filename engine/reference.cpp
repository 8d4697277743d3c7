// reference.cpp - the string pool and the reference lists.
//
// Before the first data line the engine loads the lists of valid codes: the
// postcodes (postcode.csv) and subject codes (veldcode.csv) when the rule set
// asks for them, and each field's list from the valid-entries file.  Every
// code is copied into a pool of large blocks (stralloc); every list is an
// array of pointers into the pool that grows by alloc_unit entries and is cut
// to its exact size, and given a lookup index, once its file has been read.
// Nothing loaded here is ever freed.
#include "vora/reference.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "catalogue.h"
#include "errors.h"
#include "input_file.h"
#include "vora/code_key.h"
#include "vora/engine.h"
#include "vora/reader.h"
#include "vora/settings.h"
#include "vora/split.h"

namespace vora {

FLD subject_codes{};
FLD postcode_list{};

namespace {

constexpr int kDefaultAllocUnit = 128;
constexpr int kPieceSize = kMaxPiece + 1;       // one read and the NUL
constexpr size_t kDiagnosticSize = 512;         // the stralloc diagnostic line
constexpr size_t kPathSize = kSettingText + 16; // reference directory + file name
constexpr unsigned kPointerBytes = 4;           // what the load messages count per pointer

// Where the three columns of the reference file's current line start:
// Abbrev, Code and Desc.
int piece_starts[3] = {};

// The string pool's current block; the blocks before it are reachable only
// through the strings they hold.
char *pool_block = nullptr;
size_t pool_size = 0; // bytes of the current block (alloc_unit when it was made)
size_t pool_used = 0;

// The load counters of the file being read.
struct LoadCounters {
  uint32_t entries = 0; // codes stored
  uint32_t bytes = 0;   // length + 4 of each stored code
  uint32_t reallocations = 0;
};
LoadCounters counters;

char piece[kPieceSize + 1];

// The lookup index of a finished list: direct tables of its codes of up to
// five characters, a hash table of all its codes for the texts that those
// cannot place, and which characters occur in any of them.  One allocation
// holds the header, the slots and the direct tables' words and weights.  A
// slot holds a code's length and its first eight characters packed
// into a number; a longer code is compared in full on a match.
struct CodeSlot {
  uint64_t key;    // the first eight characters, packed
  uint32_t length; // the code's length; kEmptySlot marks a free slot
  uint32_t item;   // the code's place in the list's item array
};
constexpr uint32_t kEmptySlot = UINT32_MAX;

// The index begins with the direct tables, which the inline lookup of a
// field's list reads (vora/code_key.h).  After the slots come, for each
// length that the table of the codes of three to five characters holds, its
// words and then its weights.
struct ListIndex {
  DirectCodeTables direct;
  bool has_char[256];
  uint32_t mask;   // slots - 1; the number of slots is a power of two
  unsigned shift;  // 64 - log2(slots)
  CodeSlot *slots; // right after the header
};

static_assert(std::is_standard_layout_v<ListIndex> && offsetof(ListIndex, direct) == 0,
              "a list's index is read as its direct tables");

// The bits that the tables of one list's codes of three to five characters
// may take together (16 KB); the lengths with the smallest tables go first.
constexpr uint32_t kMaxMidBits = uint32_t{1} << 17;

// How the table of a list's codes of one length from three to five is laid
// out: which characters occur at each place, and the bits that takes.
struct MidLengthPlan {
  uint32_t codes = 0;                              // the list's codes of this length
  uint64_t seen[MidCodeTable::kMaxLength][4] = {}; // the characters at each place, a bit each
  uint64_t bits = 0;                               // the product of their counts
  bool held = false;                               // whether the table takes this length

  bool has(size_t place, unsigned char c) const { return seen[place][c / 64] >> (c % 64) & 1; }
  uint32_t count(size_t place) const {
    uint32_t n = 0;
    for (uint64_t word : seen[place])
      n += static_cast<uint32_t>(std::popcount(word));
    return n;
  }
};

// Plans the tables of a list's codes of three to five characters; returns
// the bytes that their words and weights take after the slots.
size_t plan_mid_codes(const ValidEntryList &list, MidLengthPlan (&plans)[MidCodeTable::kLengths]) {
  for (uint32_t k = 0; k < list.count; ++k) {
    const char *code = list.items[k];
    const size_t length = std::strlen(code);
    if (length - MidCodeTable::kMinLength >= MidCodeTable::kLengths)
      continue;
    MidLengthPlan &plan = plans[length - MidCodeTable::kMinLength];
    ++plan.codes;
    for (size_t place = 0; place < length; ++place) {
      const auto c = static_cast<unsigned char>(code[place]);
      plan.seen[place][c / 64] |= uint64_t{1} << (c % 64);
    }
  }
  for (size_t n = 0; n < MidCodeTable::kLengths; ++n) {
    MidLengthPlan &plan = plans[n];
    if (plan.codes == 0)
      continue;
    plan.bits = 1;
    for (size_t place = 0; place < n + MidCodeTable::kMinLength; ++place)
      plan.bits *= plan.count(place);
  }
  size_t bytes = 0;
  uint64_t total = 0;
  for (;;) {
    MidLengthPlan *smallest = nullptr;
    for (MidLengthPlan &plan : plans) {
      if (!plan.held && plan.bits <= MidCodeTable::kMaxBits &&
          (smallest == nullptr || plan.bits < smallest->bits))
        smallest = &plan;
    }
    if (smallest == nullptr || total + smallest->bits > kMaxMidBits)
      break;
    smallest->held = true;
    total += smallest->bits;
    if (smallest->codes > 0) {
      const size_t n = static_cast<size_t>(smallest - plans) + MidCodeTable::kMinLength;
      bytes += (smallest->bits + 63) / 64 * sizeof(uint64_t) + n * 256 * sizeof(uint16_t);
    }
  }
  return bytes;
}

// The number of text in a table of its length: the sum of the weights of its
// characters at their places (vora/code_key.h).
constexpr uint32_t mid_weight_sum(const uint16_t *weights, const char *text, size_t length) {
  uint32_t at = 0;
  for (size_t place = 0; place < length; ++place)
    at += weights[256 * place + static_cast<unsigned char>(text[place])];
  return at;
}

// Builds the planned tables in memory, which has the room that
// plan_mid_codes counted and is aligned for words.
void build_mid_codes(MidCodeTable &table, const MidLengthPlan (&plans)[MidCodeTable::kLengths],
                     const ValidEntryList &list, std::byte *memory) {
  for (size_t n = 0; n < MidCodeTable::kLengths; ++n) {
    const MidLengthPlan &plan = plans[n];
    MidCodeTable::Length &length = table.lengths[n];
    length.held = plan.held;
    if (!plan.held || plan.codes == 0)
      continue;
    const size_t places = n + MidCodeTable::kMinLength;
    const size_t words = (plan.bits + 63) / 64;
    auto *bits = reinterpret_cast<uint64_t *>(memory);
    std::memset(bits, 0, words * sizeof(uint64_t));
    memory += words * sizeof(uint64_t);
    auto *weights = reinterpret_cast<uint16_t *>(memory);
    memory += places * 256 * sizeof(uint16_t);
    // The last place counts 1 at a time, each place before it by the product
    // of the counts of the places after it.
    uint32_t stride = 1;
    for (size_t place = places; place-- > 0;) {
      uint32_t number = 0;
      for (unsigned c = 0; c < 256; ++c) {
        weights[256 * place + c] = plan.has(place, static_cast<unsigned char>(c))
                                       ? static_cast<uint16_t>(number++ * stride)
                                       : MidCodeTable::kAbsent;
      }
      stride *= number;
    }
    length.weights = weights;
    length.words = bits;
    length.bits = static_cast<uint32_t>(plan.bits);
    for (uint32_t k = 0; k < list.count; ++k) {
      const char *code = list.items[k];
      if (std::strlen(code) != places)
        continue;
      const uint32_t at = mid_weight_sum(weights, code, places);
      bits[at / 64] |= uint64_t{1} << (at % 64);
    }
  }
}

// The first slot to look at for a key: the top bits of a multiplicative hash.
inline uint32_t slot_of(uint64_t key, size_t length, unsigned shift) {
  const uint64_t h = (key ^ (static_cast<uint64_t>(length) << 59)) * 0x9e3779b97f4a7c15ull;
  return static_cast<uint32_t>(h >> shift);
}

// Whether the index holds text: the whole-string comparison of a scan.  A
// slot whose length and first eight characters agree holds text when text
// has at most eight characters, and otherwise when the rest agrees too.
inline bool index_holds(const ListIndex &index, const ValidEntryList &list, const char *text,
                        size_t length) {
  const uint64_t key = pack_code({text, length});
  for (uint32_t k = slot_of(key, length, index.shift);; k = (k + 1) & index.mask) {
    const CodeSlot &slot = index.slots[k];
    if (slot.length == kEmptySlot)
      return false;
    if (slot.length == length && slot.key == key &&
        (length <= 8 || std::memcmp(list.items[slot.item] + 8, text + 8, length - 8) == 0))
      return true;
  }
}

// index_holds for a text of more than eight characters, kept out of the
// lookup of the short codes.
[[gnu::noinline]] bool index_holds_long(const ListIndex &index, const ValidEntryList &list,
                                        std::string_view text) {
  return index_holds(index, list, text.data(), text.size());
}

// Whether one code of a list without an index equals text.
[[gnu::noinline]] bool scan_contains(const ValidEntryList &list, std::string_view text) {
  for (uint32_t k = 0; k < list.count; ++k) {
    if (text == list.items[k])
      return true;
  }
  return false;
}

// Marks a finished list for which no index could be built; lookups then scan.
const ListIndex no_index{};

// The pool block size and the list growth step: switch -a, where a value of 0
// or below, which can serve as neither, stands for the default.
int alloc_unit() {
  const int unit = run_settings().alloc_unit;
  return unit > 0 ? unit : kDefaultAllocUnit;
}

bool dump_mode() {
  return run_settings().field_dump != 0;
}

// Reads one piece of a reference file into piece: up to and including the
// next line feed, at most kMaxPiece characters, a carriage return and line feed
// pair reading as one line feed.  False when nothing is left.
bool read_piece(FILE *f) {
  int n = 0;
  while (n < kPieceSize - 1) {
    int c = std::getc(f);
    if (c == EOF)
      break;
    if (c == '\r') {
      int next = std::getc(f);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        std::ungetc(next, f);
    }
    piece[n++] = static_cast<char>(c);
    if (c == '\n')
      break;
  }
  piece[n] = '\0';
  return n > 0;
}

// Splits the piece over the reference layout.  Returns its Code column, or
// null when the line has none: a line without a comma outside quotes (the
// split never reached a second column) stores nothing and is passed over.
// A quote error after the Code column began leaves the columns as far as
// the split had cut them.
const char *split_piece() {
  piece_starts[1] = -1;
  split_csv(piece_starts, 3, piece);
  if (piece_starts[1] < 0)
    return nullptr;
  return piece + piece_starts[1];
}

// Frees the index of a list, unless it is the no-index marker.
void drop_index(ValidEntryList &list) {
  const auto *index = static_cast<const ListIndex *>(list.index);
  if (index != nullptr && index != &no_index)
    std::free(const_cast<ListIndex *>(index));
  list.index = nullptr;
}

// Builds the lookup index of a list whose item array holds exactly count
// codes; a list that cannot have one gets the no-index marker.
void build_index(ValidEntryList &list) {
  // At most a quarter of the slots in use keeps the probes short.
  uint32_t slots = 4;
  unsigned shift = 62;
  while (slots < 4 * static_cast<uint64_t>(list.count) && slots < (1u << 30)) {
    slots *= 2;
    --shift;
  }
  MidLengthPlan plans[MidCodeTable::kLengths];
  const size_t mid_bytes = plan_mid_codes(list, plans);
  static_assert(sizeof(ListIndex) % alignof(uint64_t) == 0 &&
                sizeof(CodeSlot) % alignof(uint64_t) == 0);
  void *memory = std::malloc(sizeof(ListIndex) + slots * sizeof(CodeSlot) + mid_bytes);
  if (memory == nullptr || slots < 4 * static_cast<uint64_t>(list.count)) {
    std::free(memory);
    list.index = &no_index;
    return;
  }
  auto *index = new (memory) ListIndex{};
  index->direct.short_codes.built = true;
  index->mask = slots - 1;
  index->shift = shift;
  index->slots = reinterpret_cast<CodeSlot *>(index + 1);
  for (uint32_t k = 0; k < slots; ++k)
    new (&index->slots[k]) CodeSlot{0, kEmptySlot, 0};
  for (uint32_t k = 0; k < list.count; ++k) {
    const char *code = list.items[k];
    const size_t length = std::strlen(code);
    for (const char *p = code; *p != '\0'; ++p)
      index->has_char[static_cast<unsigned char>(*p)] = true;
    if (length <= 2)
      index->direct.short_codes.add({code, length});
    if (index_holds(*index, list, code, length))
      continue; // the same code twice
    const uint64_t key = pack_code({code, length});
    uint32_t slot = slot_of(key, length, index->shift);
    while (index->slots[slot].length != kEmptySlot)
      slot = (slot + 1) & index->mask;
    index->slots[slot] = {key, static_cast<uint32_t>(length), k};
  }
  build_mid_codes(index->direct.mid_codes, plans, list,
                  reinterpret_cast<std::byte *>(index->slots + slots));
  list.index = index;
}

// Cuts a list after its file and stops the run when that fails; the message
// is the same for every list.
void finish_or_stop(ValidEntryList &list) {
  if (finish_list(list))
    return;
  if (!dump_mode())
    std::fprintf(stderr, "Failed reallocating %u bytes on Cleanup.\n",
                 static_cast<unsigned>(list.count * kPointerBytes));
  internal_error(IERR_MEMORY);
}

// Opens a subject-code or postcode file: by its bare name, else with the
// reference directory put in front of it as it stands (no separator added).
FILE *open_reference_file(const char *name) {
  if (FILE *f = open_input_file(name, "r"))
    return f;
  const char *dir = record().profile->reference_dir;
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%.*s%s", static_cast<int>(strnlen(dir, kSettingText)), dir,
                name);
  return open_input_file(path, "r");
}

// One of the two code lists that the rule set may ask for.
struct CodeListFile {
  const char *file_name;
  FLD *list;
  const char *start_message;
  const char *end_format; // with entries, bytes and reallocations
};

constexpr CodeListFile postcode_file = {
    "postcode.csv", &postcode_list, "Loading POSTCODEs\n",
    "Finished Reading %lu POSTCODEs.\nPOSTCODEs need %lu bytes of memory. %lu Reallocations "
    "were made\n\n"};
constexpr CodeListFile subject_code_file = {
    "veldcode.csv", &subject_codes, "Loading VELDCODEs\n",
    "Finished Reading %lu VELDCODEs.\nVELDCODEs need %lu bytes of memory. %lu Reallocations "
    "were made\n\n"};

// Loads a subject-code or postcode file into its list.
void load_code_list(const CodeListFile &source) {
  FILE *f = open_reference_file(source.file_name);
  if (f == nullptr) {
    if (!dump_mode())
      std::fprintf(stderr, "Can't open: %s\n", source.file_name);
    internal_error(IERR_FINPUT);
  }
  if (!dump_mode())
    std::fputs(source.start_message, stdout);
  counters = LoadCounters{};
  ValidEntryList &list = source.list->valid_entries;
  while (read_piece(f)) {
    if (const char *code = split_piece())
      add_valid_entry(list, code);
  }
  std::fclose(f);
  finish_or_stop(list);
  if (!dump_mode())
    std::printf(source.end_format, static_cast<unsigned long>(counters.entries),
                static_cast<unsigned long>(counters.bytes),
                static_cast<unsigned long>(counters.reallocations));
}

// Loads each field's list of valid codes from the valid-entries file, which
// is looked for in the current directory only.
void load_valid_entries() {
  const char *name = record().profile->valid_entries_file;
  FILE *f = open_input_file(name, "r");
  if (f == nullptr) {
    if (!dump_mode())
      std::fprintf(stderr, "Can't open: %s\n", name);
    internal_error(IERR_FINPUT);
  }
  if (!dump_mode())
    std::printf("Loading Valid Entries\n");
  counters = LoadCounters{};
  FLD *layout = record().layout;
  while (read_piece(f)) {
    const char *code = split_piece();
    if (code == nullptr)
      continue;
    const int field = field_index(piece + piece_starts[0]);
    add_valid_entry(layout[field].valid_entries, code);
  }
  std::fclose(f);
  for (int i = 0; i < record().profile->field_count; ++i) {
    if (layout[i].valid_entries.items != nullptr)
      finish_or_stop(layout[i].valid_entries);
  }
  if (!dump_mode())
    std::printf("Finished Reading %lu Valid Entries.\nValid Entries need %lu bytes of memory. "
                "%lu Reallocations were made\n\n",
                static_cast<unsigned long>(counters.entries),
                static_cast<unsigned long>(counters.bytes),
                static_cast<unsigned long>(counters.reallocations));
}

} // namespace

void load_reference_data() {
  if (run_settings().explain)
    open_catalogue();
  if (record().version->load_postcodes)
    load_code_list(postcode_file);
  if (record().version->load_subject_codes)
    load_code_list(subject_code_file);
  load_valid_entries();
}

const char *stralloc(const char *text) {
  const int unit = alloc_unit();
  const size_t n = std::strlen(text) + 1;
  char *copy = nullptr;
  if (n >= static_cast<size_t>(unit)) {
    // A code that cannot fit a block (a block never fills to its last byte)
    // gets a block of its own, sized to fit; the current block stays current.
    copy = static_cast<char *>(std::malloc(n));
    if (copy == nullptr) {
      if (!dump_mode())
        std::fprintf(stderr, "stralloc Failed allocating %u bytes.\n", static_cast<unsigned>(n));
      internal_error(IERR_MEMORY);
    }
  } else {
    if (pool_block == nullptr || pool_used + n >= pool_size) {
      pool_block = static_cast<char *>(std::malloc(static_cast<size_t>(unit)));
      if (pool_block == nullptr) {
        if (!dump_mode())
          std::fprintf(stderr, "stralloc Failed allocating %u bytes.\n",
                       static_cast<unsigned>(unit));
        internal_error(IERR_MEMORY);
      }
      pool_size = static_cast<size_t>(unit);
      pool_used = 0;
    }
    copy = pool_block + pool_used;
    pool_used += n;
  }
  std::memcpy(copy, text, n);
  if (run_settings().diagnostic_level >= 9) {
    char line[kDiagnosticSize];
    std::snprintf(line, sizeof line, "stralloc: %s", copy);
    verbose_print(line, 9);
  }
  return copy;
}

namespace {

// The number of pointers that a list's item array holds while the list has
// the given capacity.  The capacity grows by alloc_unit entries, and so does
// the reallocation count that the load messages show; the array itself only
// grows when the capacity passes a power of two, so that the codes of a long
// list are not copied again at every step (which is quadratic in the list's
// length where realloc copies).
uint64_t array_room(uint32_t capacity) {
  return std::bit_ceil(uint64_t{capacity});
}

} // namespace

int add_valid_entry(ValidEntryList &list, const char *text) {
  const uint32_t unit = static_cast<uint32_t>(alloc_unit());
  if (list.index != nullptr) {
    // A finished list: its array was cut to count; give it back its room.
    drop_index(list);
    if (list.count > 0 && list.capacity > list.count) {
      void *grown = std::realloc(list.items, array_room(list.capacity) * sizeof(const char *));
      if (grown == nullptr) {
        if (!dump_mode())
          std::fprintf(stderr, "Failed reallocating %u bytes.\n", list.capacity * kPointerBytes);
        internal_error(IERR_MEMORY);
      }
      list.items = static_cast<const char **>(grown);
    }
  }
  if (list.count == 0) {
    std::free(list.items);
    list.capacity = unit;
    list.items = static_cast<const char **>(std::calloc(array_room(unit), sizeof(const char *)));
    if (list.items == nullptr) {
      if (!dump_mode())
        std::fprintf(stderr, "Failed allocating %u bytes.\n", list.capacity * kPointerBytes);
      internal_error(IERR_MEMORY);
    }
  } else if (list.count >= list.capacity) {
    const uint64_t wanted = uint64_t{list.capacity} + unit;
    const uint64_t room = array_room(list.capacity);
    list.capacity = wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted);
    const uint64_t new_room = array_room(list.capacity);
    void *grown = list.items;
    if (list.count >= list.capacity)
      grown = nullptr;
    else if (new_room > room)
      grown = std::realloc(list.items, new_room * sizeof(const char *));
    if (grown == nullptr) {
      if (!dump_mode())
        std::fprintf(stderr, "Failed reallocating %u bytes.\n", list.capacity * kPointerBytes);
      internal_error(IERR_MEMORY);
    }
    list.items = static_cast<const char **>(grown);
    ++counters.reallocations;
  }
  counters.bytes += static_cast<uint32_t>(std::strlen(text)) + kPointerBytes;
  ++counters.entries;
  list.items[list.count++] = stralloc(text);
  return 1;
}

bool finish_list(ValidEntryList &list) {
  drop_index(list);
  if (list.count == 0) {
    std::free(list.items); // an empty list keeps no array
    list.items = nullptr;
  } else {
    void *cut = std::realloc(list.items, list.count * sizeof(const char *));
    if (cut == nullptr)
      return false;
    list.items = static_cast<const char **>(cut);
  }
  build_index(list);
  return true;
}

bool list_contains(const ValidEntryList &list, std::string_view text) {
  const auto *index = static_cast<const ListIndex *>(list.index);
  if (index == nullptr)
    return scan_contains(list, text);
  // The no-index marker's direct tables cannot tell.
  if (const int held = index->direct.lookup(text); held >= 0)
    return held != 0;
  if (index == &no_index)
    return scan_contains(list, text);
  if (text.size() > 8)
    return index_holds_long(*index, list, text);
  return index_holds(*index, list, text.data(), text.size());
}

bool list_has_char(const ValidEntryList &list, unsigned char c) {
  if (c == '\0')
    return false; // the terminator is no character of a code
  const auto *index = static_cast<const ListIndex *>(list.index);
  if (index != nullptr && index != &no_index)
    return index->has_char[c];
  for (uint32_t k = 0; k < list.count; ++k) {
    if (std::strchr(list.items[k], c) != nullptr)
      return true;
  }
  return false;
}

} // namespace vora

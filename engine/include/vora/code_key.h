// code_key.h - a short code packed into one number, so that codes compare as
// numbers: the code lists' index, the institution table's index and the
// rule sets' code sets all key their codes this way.  Also the direct tables
// with which a code list's index answers for its codes of up to five
// characters.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace vora {

// The first (up to) eight characters of text as one number, character k in
// bits 8k to 8k + 7; the other bits are 0.  Two texts of the same length up
// to eight characters are equal exactly when their numbers are.
constexpr uint64_t pack_code(std::string_view text) {
  const size_t n = text.size() < 8 ? text.size() : 8;
  const auto at = [text](size_t k) {
    return static_cast<uint64_t>(static_cast<unsigned char>(text[k])) << (8 * k);
  };
  if (!std::is_constant_evaluated()) {
    if (n == 0)
      return 0;
    // The first, middle and last characters cover texts of one to three.
    if (n < 4)
      return at(0) | at(n / 2) | at(n - 1);
    if constexpr (std::endian::native == std::endian::little) {
      // Two overlapping loads of four characters give the same number.
      uint32_t low;
      uint32_t high;
      std::memcpy(&low, text.data(), sizeof low);
      std::memcpy(&high, text.data() + n - 4, sizeof high);
      return low | static_cast<uint64_t>(high) << (8 * (n - 4));
    }
  }
  uint64_t key = 0;
  for (size_t k = 0; k < n; ++k)
    key |= at(k);
  return key;
}

static_assert(pack_code("") == 0 && pack_code("A") == 0x41);
static_assert(pack_code("12345678") == 0x3837363534333231ull);
static_assert(pack_code("123456789") == pack_code("12345678"), "eight characters at most");

// The codes of one or two characters between space and DEL of a code list,
// a bit each, so that the lookup of the short codes that most fields hold is
// one bit test: a text of two such characters a, b has bit (a - 32) * 96 +
// (b - 32), one of them bit kOneCharBits + (a - 32), the empty text
// kEmptyBit.  Texts of other characters or lengths are not its business.
struct ShortCodeTable {
  static constexpr uint32_t kRange = 96; // characters 32 to 127
  static constexpr uint32_t kOneCharBits = kRange * kRange;
  static constexpr uint32_t kEmptyBit = kOneCharBits + kRange;
  static constexpr uint32_t kWords = kEmptyBit / 64 + 1;
  static constexpr uint32_t kNone = kWords * 64; // no bit of the table

  uint64_t words[kWords] = {};
  bool built = false; // whether the table holds its list's short codes

  // The bit of text, or kNone when text is not the table's business.
  static constexpr uint32_t bit_of(std::string_view text) {
    if (text.size() > 2)
      return kNone;
    if (text.empty())
      return kEmptyBit;
    const uint32_t a = static_cast<unsigned char>(text[0]) - 32u;
    if (a >= kRange)
      return kNone;
    if (text.size() == 1)
      return kOneCharBits + a;
    const uint32_t b = static_cast<unsigned char>(text[1]) - 32u;
    return b < kRange ? a * kRange + b : kNone;
  }
  // Notes a code of the list; one that is not the table's business is left
  // to the other lookups.
  constexpr void add(std::string_view code) {
    const uint32_t bit = bit_of(code);
    if (bit != kNone)
      words[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  // 1 if text is one of the list's codes, 0 if not, -1 when the table cannot
  // tell.
  constexpr int lookup(std::string_view text) const {
    const uint32_t bit = bit_of(text);
    if (bit == kNone || !built)
      return -1;
    return static_cast<int>(words[bit / 64] >> (bit % 64) & 1);
  }
};

// The weights of a length that a table of the codes of three to five
// characters does not hold, or of which its list has no code: every text of
// the length sums past the table's bits.
inline constexpr auto kNoMidWeights = [] {
  std::array<uint16_t, 5 * 256> weights{};
  weights.fill(0xFFFF);
  return weights;
}();

// The codes of three to five characters of a code list, so that the lookup
// of a text of such a length is a few loads and one bit test.  The codes of
// one length n form a table of bits indexed by a mixed-radix number: the
// characters that occur at place k in the list's codes of length n are
// numbered 0, 1, ... in byte order, and a text's number is the sum over its
// places of the weight of its character there (its number times the product
// of the counts of the places after k).  A character that no code of length
// n has at place k weighs kAbsent, which puts the sum past the table, so a
// text that differs from every code in some place is answered at once.  Two
// texts of the same length have the same number exactly when they are equal,
// so a bit is set exactly for the codes.  A length whose table would take
// more than kMaxBits bits, or more than the list's index allows for all its
// lengths, is not held: the table cannot tell, and the other lookups answer.
struct MidCodeTable {
  static constexpr size_t kMinLength = 3;
  static constexpr size_t kMaxLength = 5;
  static constexpr size_t kLengths = kMaxLength - kMinLength + 1;
  static constexpr uint16_t kAbsent = 0xFFFF;
  // The bits of one length at most: the number of a text each of whose
  // characters occurs at its place in some code stays below the table's
  // bits, that of any other text reaches kAbsent.
  static constexpr uint32_t kMaxBits = kAbsent;

  static_assert(kNoMidWeights.size() == kMaxLength * 256 && kNoMidWeights[0] == kAbsent);

  struct Length {
    const uint16_t *weights = kNoMidWeights.data(); // n rows of 256, place k's at 256 * k
    const uint64_t *words = nullptr;                // the bits, (bits + 63) / 64 words
    uint32_t bits = 0;                              // 0: no code of this length, or not held
    bool held = false;                              // whether the table holds this length's codes
  };
  Length lengths[kLengths];

  // 1 if text is one of the list's codes, 0 if not, -1 when the table cannot
  // tell.
  int lookup(std::string_view text) const {
    const size_t n = text.size();
    if (n - kMinLength >= kLengths)
      return -1;
    const Length &table = lengths[n - kMinLength];
    const uint16_t *w = table.weights;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    uint32_t at = uint32_t{w[p[0]]} + w[256 + p[1]] + w[512 + p[2]];
    if (n > 3)
      at += w[768 + p[3]];
    if (n > 4)
      at += w[1024 + p[4]];
    if (at < table.bits)
      return static_cast<int>(table.words[at / 64] >> (at % 64) & 1);
    return table.held ? 0 : -1;
  }
};

// The direct tables that a code list's index begins with: a text of up to
// five characters is looked up in one of them and, unless the table cannot
// tell, nowhere else.  The short codes' table comes first, so that the
// inline lookup of a field's list can read the index as that table.
struct DirectCodeTables {
  ShortCodeTable short_codes;
  MidCodeTable mid_codes;

  // 1 if text is one of the list's codes, 0 if not, -1 when neither table
  // can tell.
  int lookup(std::string_view text) const {
    if (const int held = mid_codes.lookup(text); held >= 0)
      return held;
    return short_codes.lookup(text);
  }
};

static_assert(std::is_standard_layout_v<DirectCodeTables> &&
                  offsetof(DirectCodeTables, short_codes) == 0,
              "the direct tables are read as the table of the short codes");

} // namespace vora

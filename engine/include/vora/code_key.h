// code_key.h - a short code packed into one number, so that codes compare as
// numbers: the code lists' index, the institution table's index and the
// rule sets' code sets all key their codes this way.
#pragma once

#include <bit>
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

} // namespace vora

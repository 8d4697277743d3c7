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

} // namespace vora

// word_scan.h - tests of eight characters at a time, for the line scan and
// the splitters: a word holds eight characters of the line, and a test marks
// each character that it finds by the high bit of its byte.  Private to the
// engine.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vora {

constexpr uint64_t kWordOnes = 0x0101010101010101ull;  // 1 in every byte
constexpr uint64_t kWordLows = 0x7f7f7f7f7f7f7f7full;  // the low seven bits of every byte
constexpr uint64_t kWordHighs = 0x8080808080808080ull; // the high bit of every byte

// The bytes of a word that equal c, marked exactly.
inline uint64_t bytes_equal(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kWordOnes * c);
  return ~(((x & kWordLows) + kWordLows) | x | kWordLows);
}

// The bytes of a word that equal c, marked more cheaply: the lowest mark is
// exact, a mark above a match may be false, which costs a caller that takes
// the lowest mark only a look at an ordinary character.
inline uint64_t bytes_maybe_equal(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kWordOnes * c);
  return (x - kWordOnes) & ~x & kWordHighs;
}

// The bytes of a word below 32 or above 127, marked exactly.
inline uint64_t bytes_illegal(uint64_t word) {
  return (~((word & kWordLows) + kWordOnes * 0x60) | word) & kWordHighs;
}

// Group tests: the characters at text that equal c among the kGroupChars
// from text, one mark of kMarkBits bits each, the first character's lowest.
// SSE2 takes sixteen characters at once, a word eight.  kGroupsInOrder tells
// whether the marks stand in the characters' order (not so for words on a
// big-endian machine).
#if defined(__SSE2__)
constexpr int kGroupChars = 16;
constexpr int kMarkBits = 1;
constexpr bool kGroupsInOrder = true;

inline uint64_t group_equal(const char *text, char c) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c))));
}
#else
constexpr int kGroupChars = 8;
constexpr int kMarkBits = 8;
constexpr bool kGroupsInOrder = std::endian::native == std::endian::little;

inline uint64_t group_equal(const char *text, char c) {
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return bytes_equal(word, static_cast<unsigned char>(c));
}
#endif

} // namespace vora

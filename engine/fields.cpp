// fields.cpp - field access and check primitives for the validators.
//
// A field's token lies in the line buffer where the split found it.  In
// fixed-length input it is at its column and at most width characters (trim_fixed has cut its
// trailing blanks, and the next field may follow without a NUL); in delimited
// input it runs to the NUL that the splitter left where its separator stood.
//
// A text result is a view whose data is NUL-terminated at size(): it points
// into the line buffer when the wanted text ends at a NUL there, and otherwise
// into the primitive's own result buffer, so that field_raw, field_text and
// field_slice results may be held together.  Nothing here allocates.
//
// The splitters record each field's text and its lengths in line_tokens, so
// a field is found and measured once per line.
#include "vora/fields.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "line_tokens.h"
#include "vora/code_key.h"
#include "vora/decimal.h"
#include "vora/engine.h"
#include "vora/reference.h"
#include "vora/rules.h"
#include "vora/settings.h"

namespace vora {

#ifdef VORA_TRACE_FIELD_READS
uint64_t traced_field_reads = 0;
#endif

const RunSettings *const CurrentLine::settings_ = &run_settings();

namespace {

// The result buffers, one set per validating thread.
constinit thread_local char raw_buffer[kLineBufferSize + 1];
constinit thread_local char text_buffer[kLineBufferSize + 1];
constinit thread_local char slice_buffer[kLineBufferSize + 1];
constinit thread_local char number_buffer[kLineBufferSize + 1]; // field_real's copy of a cut text

// Whether a NUL follows t, a part of the current line, in its buffer.
bool nul_follows(std::string_view t) {
  return t.data() + t.size() < line_tokens().line + kLineBufferSize && t.data()[t.size()] == '\0';
}

// t, a part of the current line, as a NUL-terminated view: in place when a
// NUL follows it there, else copied into buffer (of room bytes).
std::string_view terminated(std::string_view t, char *buffer, size_t room) {
  if (t.empty())
    return {"", 0};
  if (nul_follows(t))
    return t;
  const size_t n = t.size() < room ? t.size() : room - 1;
  if (n <= 16) {
    for (size_t k = 0; k < n; ++k) // the usual slice, shorter than a call to memcpy
      buffer[k] = t[k];
  } else {
    std::memcpy(buffer, t.data(), n);
  }
  buffer[n] = '\0';
  return {buffer, n};
}

// Value of a text of digits, saturated so that it cannot wrap.
uint64_t digits_value(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) {
    if (v < UINT64_MAX / 10 - 10)
      v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

bool is_digit(char c) {
  return is_digit_char(static_cast<unsigned char>(c));
}

bool all_digits(std::string_view t) {
  return std::ranges::all_of(t, is_digit);
}

// Whether the eight characters at p are each of code 32 to 127: a
// character below 128 is 32 or more when adding 96 to it sets its top bit.
bool eight_printable(const char *p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  constexpr uint64_t tops = 0x8080808080808080ull;
  const uint64_t raised = (x & ~tops) + 0x6060606060606060ull;
  return (~x & raised & tops) == tops;
}

// Whether every character of t, of at least eight, is of code 32 to 127,
// tested eight at a time; the last eight may overlap the ones before.
bool all_printable(std::string_view t) {
  size_t k = 0;
  for (; k + 8 <= t.size(); k += 8) {
    if (!eight_printable(t.data() + k))
      return false;
  }
  return k == t.size() || eight_printable(t.data() + t.size() - 8);
}

// Whether c is of the class that the mask character m stands for: "n" a
// digit, "A" a letter or a digit, "C" a letter, "w" white space.
bool in_mask_class(unsigned char c, char m) {
  switch (m) {
  case 'n':
    return is_digit_char(c);
  case 'A':
    return is_letter_char(c) || is_digit_char(c);
  case 'C':
    return is_letter_char(c);
  case 'w':
    return is_space_char(c);
  default:
    return false;
  }
}

// The character classes that chars_in_class knows by name.
enum class CharKind { Alpha, Alpha9, AlphaNum, AlphaNumSp, List, List9 };

CharKind char_kind(std::string_view kind) {
  if (kind == "Alpha")
    return CharKind::Alpha;
  if (kind == "Alpha9")
    return CharKind::Alpha9;
  if (kind == "AlphaNum")
    return CharKind::AlphaNum;
  if (kind == "AlphaNumSp")
    return CharKind::AlphaNumSp;
  if (kind == "List")
    return CharKind::List;
  return CharKind::List9;
}

bool in_kind(unsigned char c, CharKind kind, const ValidEntryList &list) {
  if (is_letter_char(c))
    return true;
  switch (kind) {
  case CharKind::Alpha:
    return false;
  case CharKind::Alpha9:
    return c == '9';
  case CharKind::AlphaNum:
    return is_digit_char(c);
  case CharKind::AlphaNumSp:
    return is_digit_char(c) || c == ' ';
  case CharKind::List:
    return list_has_char(list, c);
  case CharKind::List9:
    return list_has_char(list, c) || (c == '9' && list.count > 0);
  }
  return false;
}

// A hash set of the texts of a built-in code table, up to its first empty
// entry.  A table too large for it leaves it incomplete.
class CodeIndex {
public:
  explicit CodeIndex(const CodeEntry *table) {
    for (const CodeEntry *e = table; e->text[0] != '\0'; ++e) {
      const std::string_view text(e->text, strnlen(e->text, sizeof e->text));
      if (holds(text))
        continue;
      if (++count_ > kSlots / 2)
        return;
      size_t k = slot_of(key_of(text));
      while (keys_[k] != 0)
        k = (k + 1) % kSlots;
      keys_[k] = key_of(text);
    }
    complete_ = true;
  }
  bool complete() const { return complete_; }
  // Whether code (1 to 6 characters) is one of the texts.
  bool holds(std::string_view code) const {
    const uint64_t key = key_of(code);
    for (size_t k = slot_of(key); keys_[k] != 0; k = (k + 1) % kSlots) {
      if (keys_[k] == key)
        return true;
    }
    return false;
  }

private:
  static constexpr size_t kSlots = 1024;
  // The characters and the length in one number; never 0 for a text of at
  // least one character.
  static uint64_t key_of(std::string_view text) {
    return pack_code(text.substr(0, 6)) << 8 | text.size();
  }
  static size_t slot_of(uint64_t key) { return (key * 0x9e3779b97f4a7c15ull) >> 54; }

  uint64_t keys_[kSlots] = {};
  size_t count_ = 0;
  bool complete_ = false;
};

// Weights of the identifier check digit by position; they repeat every four
// places, which is how a text longer than thirteen characters is weighed.
constexpr int kCheckWeights[4] = {1, 3, 7, 9};

} // namespace

void fill_line_tokens(LineScanner &s, const char *line, uint64_t known, InputFormat format) {
  LineTokens &t = LineTokenAccess::tokens(s);
  t.line = line;
  const int n = LineTokenAccess::record(s).profile->field_count;
  const bool fixed = format == InputFormat::fixed;
  const uintptr_t buffer = reinterpret_cast<uintptr_t>(line);
  ++t.generation;
  for (uint64_t rest = first_fields(n) & ~known; rest != 0; rest &= rest - 1) {
    // A token whose end the splitter did not see runs to the next NUL in
    // the line buffer, or, in fixed-length input, to its width.
    const int i = std::countr_zero(rest);
    const uintptr_t at = reinterpret_cast<uintptr_t>(t.text[i]) - buffer;
    if (at >= static_cast<uintptr_t>(kLineBufferSize)) {
      t.text[i] = "";
      t.set_length(i, 0);
      continue;
    }
    size_t room = kLineBufferSize - at;
    if (fixed && t.width[i] < room)
      room = t.width[i];
    t.set_length(i, static_cast<uint16_t>(strnlen(t.text[i], room)));
  }
  // A fixed-length field's text is its whole token.
  if (fixed) {
    for (int i = 0; i < n; ++i)
      t.text_length[i] = t.length[i];
  }
  t.count = n;
}

void refit_line_tokens(LineScanner &s) {
  LineTokens &t = LineTokenAccess::tokens(s);
  const RecordSet &r = LineTokenAccess::record(s);
  if (r.profile == nullptr || r.layout == nullptr) {
    clear_line_tokens(s);
    return;
  }
  const int n = r.profile->field_count;
  for (int i = 0; i < n; ++i)
    t.width[i] = static_cast<uint16_t>(std::clamp(r.layout[i].width, 0, kLineBufferSize));
  int end = 0;
  bool in_order = true;
  for (int i = 0; i < n && in_order; ++i) {
    const FLD &f = r.layout[i];
    in_order = f.column >= end && f.width >= 1 && f.column + f.width < kLineBufferSize;
    end = f.column + f.width;
  }
  t.columns_end = in_order ? end : 0;
  if (t.count > n)
    t.count = n;
  for (int i = 0; i < t.count; ++i)
    t.raw_length[i] = t.length[i] < t.width[i] ? t.length[i] : t.width[i];
  ++t.generation;
}

void clear_line_tokens(LineScanner &s) {
  LineTokens &t = LineTokenAccess::tokens(s);
  ++t.generation;
  t.count = 0;
}

void clear_line_tokens() {
  clear_line_tokens(thread_scanner());
}

int CurrentLine::rule_listed(int rule) {
  const RunSettings &s = *settings_;
  const int n = s.ignored_rule_count < kMaxIgnoredRules ? s.ignored_rule_count : kMaxIgnoredRules;
  const int *const end = s.ignored_rules + n;
  return std::ranges::find(s.ignored_rules, end, rule) != end ? 1 : 0;
}

// The first width characters of field i's token, or the whole token.
std::string_view field_raw(int i) {
  return terminated(field_raw_view(i), raw_buffer, sizeof raw_buffer);
}

// Fixed-length input: field_raw(i); delimited input: the whole token, at most
// 1024 characters.
std::string_view field_text(int i) {
  return terminated(field_view(i), text_buffer, sizeof text_buffer);
}

// len characters from off characters after the field's first one, ending
// early at the end of the token; a start at or past the end gives the empty
// text.  A negative off or len counts as 0.
std::string_view field_slice(int i, int off, int len) {
  return terminated(field_slice_view(i, off, len), slice_buffer, sizeof slice_buffer);
}

// field_raw(i) read as a decimal integer prefix, as strtol reads it: leading
// white space, an optional sign, digits.  The value is taken in 64 bits
// (saturating like strtol) and its low 32 bits are the result.
int32_t field_long(int i) {
  const std::string_view t = field_raw_view(i);
  // The usual numbers, eight digits (a date) or a few, have no white space,
  // no sign and cannot saturate.
  if (t.size() == 8 && are_eight_digits(t.data()))
    return static_cast<int32_t>(eight_digits_value(t.data()));
  if (t.size() <= 4 && !t.empty() && is_digit(t[0])) {
    uint32_t v = 0;
    for (char c : t) {
      if (!is_digit(c))
        break;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return static_cast<int32_t>(v);
  }
  const int64_t v = read_decimal_prefix(t).value;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// field_raw(i) read as a decimal number prefix (strtod; the programs keep
// the "C" locale); no number gives 0.0.
double field_real(int i) {
  // Only the decimal form is a number here: white space, a sign, digits with
  // at most one point, an exponent.  strtod alone would also read
  // hexadecimal numbers, "INF" and "NAN".
  const std::string_view t = field_raw_view(i);
  // The usual proportion "ddd.d" is exactly its tenths; a text that starts
  // with a letter, as a fill value does, holds no number.
  if (t.size() == 5 && t[3] == '.' && is_digit(t[0]) && is_digit(t[1]) && is_digit(t[2]) &&
      is_digit(t[4])) {
    const unsigned tenths =
        ((static_cast<unsigned>(t[0] - '0') * 10 + static_cast<unsigned>(t[1] - '0')) * 10 +
         static_cast<unsigned>(t[2] - '0')) *
            10 +
        static_cast<unsigned>(t[4] - '0');
    return static_cast<double>(tenths) / 10.0;
  }
  if (!t.empty() && is_letter_char(static_cast<unsigned char>(t[0])))
    return 0.0;
  size_t k = 0;
  while (k < t.size() && is_space_char(static_cast<unsigned char>(t[k])))
    ++k;
  const size_t start = k;
  if (k < t.size() && (t[k] == '+' || t[k] == '-'))
    ++k;
  size_t digits = 0;
  uint64_t value = 0; // the digits as one number, while there are at most 15
  size_t decimals = 0;
  while (k < t.size() && is_digit_char(static_cast<unsigned char>(t[k]))) {
    value = value * 10 + static_cast<unsigned>(t[k] - '0');
    ++k, ++digits;
  }
  if (k < t.size() && t[k] == '.') {
    ++k;
    while (k < t.size() && is_digit_char(static_cast<unsigned char>(t[k]))) {
      value = value * 10 + static_cast<unsigned>(t[k] - '0');
      ++k, ++digits, ++decimals;
    }
  }
  if (digits == 0)
    return 0.0;
  size_t end = k;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    size_t e = k + 1;
    if (e < t.size() && (t[e] == '+' || t[e] == '-'))
      ++e;
    if (e < t.size() && is_digit_char(static_cast<unsigned char>(t[e]))) {
      while (e < t.size() && is_digit_char(static_cast<unsigned char>(t[e])))
        ++e;
      end = e;
    }
  }
  // Without a sign or an exponent, a number of at most 15 digits is exactly
  // its digits divided by a power of ten, a division that IEEE arithmetic
  // rounds just as strtod rounds the decimal text.
  if (end == k && t[start] != '+' && t[start] != '-' && digits <= 15) {
    constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    return static_cast<double>(value) / kPowers[decimals];
  }
  return std::strtod(terminated(t.substr(0, end), number_buffer, sizeof number_buffer).data(),
                     nullptr);
}

// 1 if code equals in full the text of an entry of table before its first
// empty entry.  The institution table, which is constant, is looked up in an
// index made at its first use; other tables are scanned.
int in_code_table(std::string_view code, const CodeEntry *table) {
  if (code.empty() || code.size() > sizeof table->text)
    return 0;
  if (table == institution_codes) {
    static const CodeIndex institutions(institution_codes);
    if (institutions.complete())
      return institutions.holds(code) ? 1 : 0;
  }
  for (const CodeEntry *e = table; e->text[0] != '\0'; ++e) {
    if (e->text[0] != code[0])
      continue;
    const size_t n = strnlen(e->text, sizeof e->text);
    if (n == code.size() && std::memcmp(e->text, code.data(), n) == 0)
      return 1;
  }
  return 0;
}

// 1 if text is one of the subject codes.
int in_subject_codes(std::string_view text) {
  return list_contains(subject_codes.valid_entries, text) ? 1 : 0;
}

// 1 if field_text(i) is one of the subject codes.
int field_in_subject_codes(int i) {
  return in_subject_codes(field_view(i));
}

// 1 if field_text(i) is exactly width digits whose value lies in lo..hi.
int is_int_in_range(int i, uint32_t lo, uint32_t hi) {
  const std::string_view t = field_view(i);
  const int width = primitive_record()->layout[i].width;
  if (t.empty() || width < 0 || t.size() != static_cast<size_t>(width))
    return 0;
  if (t.size() <= 9) {
    // Nine digits at most cannot saturate: test and add them in one pass.
    uint32_t v = 0;
    for (char c : t) {
      const unsigned d = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
      if (d > 9)
        return 0;
      v = v * 10 + d;
    }
    return v >= lo && v <= hi ? 1 : 0;
  }
  if (!all_digits(t))
    return 0;
  const uint64_t v = digits_value(t);
  return v >= lo && v <= hi ? 1 : 0;
}

// 1 if field_text(i) has min..max characters, each of code 32 to 127.
int is_text_len(int i, uint32_t min, uint32_t max) {
  const std::string_view t = field_view(i);
  if (t.size() < min || t.size() > max)
    return 0;
  if (t.size() >= 8)
    return all_printable(t) ? 1 : 0;
  const auto printable = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 32 && u <= 127;
  };
  return std::ranges::all_of(t, printable) ? 1 : 0;
}

// 1 if field_text(i) is "ddd.d" and its value in tenths lies in lo..hi.
int is_decimal_in_range(int i, uint32_t lo, uint32_t hi) {
  const std::string_view t = field_view(i);
  if (t.size() != 5)
    return 0;
  // The first four characters at once: the exclusive-or with "000." leaves
  // each digit as its value and the point as 0; any other character leaves
  // a high half, or a low half above 9, in its place.
  uint32_t x;
  std::memcpy(&x, t.data(), sizeof x);
  x ^= 0x2E303030u;
  const unsigned last = static_cast<unsigned char>(t[4]) - static_cast<unsigned>('0');
  if ((x & 0xFFF0F0F0u) != 0 || (((x & 0x000F0F0Fu) + 0x00060606u) & 0x00F0F0F0u) != 0 || last > 9)
    return 0;
  const uint32_t v = ((x & 0xFF) * 100 + (x >> 8 & 0xFF) * 10 + (x >> 16 & 0xFF)) * 10 + last;
  return v >= lo && v <= hi ? 1 : 0;
}

// 1 if text matches the picture mask: "n" digit, "A" letter or digit, "C"
// letter, "w" white space, "?c" exactly c.  The mask is as long as the text
// plus its number of "?" characters.
int matches_mask(std::string_view text, std::string_view mask) {
  if (mask.size() == text.size()) {
    // The usual mask, of classes only: one class per character.  A mask of
    // the text's length that holds a '?' is one character too long for it.
    for (size_t k = 0; k < text.size(); ++k) {
      if (mask[k] == '?' || !in_mask_class(static_cast<unsigned char>(text[k]), mask[k]))
        return 0;
    }
    return 1;
  }
  if (mask.find('?') == std::string_view::npos)
    return 0;
  const size_t q = static_cast<size_t>(std::ranges::count(mask, '?'));
  if (mask.size() != text.size() + q)
    return 0;
  size_t mi = 0;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (mi >= mask.size())
      return 0;
    bool ok = false;
    switch (mask[mi]) {
    case '?':
      ok = mi + 1 < mask.size() && mask[mi + 1] == ch;
      ++mi;
      break;
    case 'n':
      ok = is_digit_char(c);
      break;
    case 'A':
      ok = is_letter_char(c) || is_digit_char(c);
      break;
    case 'C':
      ok = is_letter_char(c);
      break;
    case 'w':
      ok = is_space_char(c);
      break;
    default:
      break;
    }
    if (!ok)
      return 0;
    ++mi;
  }
  return 1;
}

// 1 if field_text(i) matches the picture mask.
int field_matches_mask(int i, std::string_view mask) {
  return matches_mask(field_view(i), mask);
}

// 1 if the up to len characters of field_raw(i) from pos are all of the named
// class; a raw text above 40 characters gives 0.  A negative pos counts as 0.
int chars_in_class(int i, int pos, int len, std::string_view kind) {
  const std::string_view t = field_raw_view(i);
  if (t.size() > 40)
    return 0;
  const size_t from = pos > 0 ? static_cast<size_t>(pos) : 0;
  if (from >= t.size() || len <= 0)
    return 1;
  const size_t to = t.size() - from < static_cast<size_t>(len) ? t.size() : from + len;
  const CharKind k = char_kind(kind);
  const ValidEntryList &list = primitive_record()->layout[i].valid_entries;
  for (size_t p = from; p < to; ++p) {
    if (!in_kind(static_cast<unsigned char>(t[p]), k, list))
      return 0;
  }
  return 1;
}

// 1 if field_raw(i) is a full-width identifier of digits (an upper-case X
// allowed in the first two places) whose last digit is the check digit of
// the weighted sum of the others.
int check_digit_ok(int i) {
  const std::string_view t = field_raw_view(i);
  const int width = primitive_record()->layout[i].width;
  if (t.empty() || width < 0 || t.size() != static_cast<size_t>(width))
    return 0;
  unsigned sum = 0;
  if (t.size() >= 8 && are_eight_digits(t.data()) && are_eight_digits(t.data() + t.size() - 8) &&
      (t.size() <= 16 || all_digits(t.substr(8, t.size() - 16)))) {
    // All digits, the usual identifier: no test per character, and the
    // weights taken four places at a time.
    const auto d = [&t](size_t k) { return static_cast<unsigned>(t[k] - '0'); };
    const size_t weighed = t.size() - 1;
    size_t k = 0;
    for (; k + 4 <= weighed; k += 4)
      sum += d(k) * kCheckWeights[0] + d(k + 1) * kCheckWeights[1] + d(k + 2) * kCheckWeights[2] +
             d(k + 3) * kCheckWeights[3];
    for (; k < weighed; ++k)
      sum += kCheckWeights[k & 3] * d(k);
    const unsigned r = sum % 10;
    return t.back() == static_cast<char>('0' + (r == 0 ? 0 : 10 - r)) ? 1 : 0;
  }
  for (size_t k = 0; k < t.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(t[k]);
    if (is_digit_char(c)) {
      if (k + 1 < t.size())
        sum += kCheckWeights[k & 3] * static_cast<unsigned>(c - '0');
    } else if (!(k < 2 && c == 'X')) {
      return 0;
    }
  }
  const unsigned r = sum % 10;
  const char expected = static_cast<char>('0' + (r == 0 ? 0 : 10 - r));
  return t.back() == expected ? 1 : 0;
}

} // namespace vora

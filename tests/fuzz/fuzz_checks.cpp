// fuzz_checks.cpp - fuzz target: matches_mask, chars_in_class and the other
// check primitives on arbitrary field texts.
//
// Every primitive is compared with a plain model written from its contract:
// matches_mask on arbitrary and on generated text/mask pairs (a mask built
// to match its text must match it, and a mask changed in one place to a
// class that the character is not in must not); chars_in_class with every
// kind name and arbitrary positions over a field with a valid-entry list and
// one without; check_digit_ok, is_int_in_range, is_text_len,
// is_decimal_in_range, in_valid_entries, in_code_table and rule_ignored.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "line_harness.h"
#include "vora/fields.h"
#include "vora/layout.h"
#include "vora/settings.h"

namespace {

using vora::is_digit_char;
using vora::is_letter_char;
using vora::is_space_char;

// The valid entries of field 1 (field 2 and 3 have none).
const std::vector<std::string> kList = {"A-1", "x y", "'", "/9", "AB"};

constexpr vora::CodeEntry kTable[] = {{"A"}, {"AB"}, {"ABCDE"}, {"12345"}, {""}, {"ZZ"}, {""}};

// c as the byte it is.
unsigned char u(char c) {
  return static_cast<unsigned char>(c);
}

// matches_mask as its contract reads.
bool model_mask(std::string_view text, std::string_view mask) {
  size_t q = 0;
  for (char m : mask)
    q += m == '?';
  if (mask.size() != text.size() + q)
    return false;
  size_t mi = 0;
  for (char c : text) {
    if (mi >= mask.size())
      return false;
    const char m = mask[mi];
    bool ok = false;
    if (m == '?') {
      ok = mi + 1 < mask.size() && mask[mi + 1] == c;
      ++mi;
    } else if (m == 'n') {
      ok = is_digit_char(u(c));
    } else if (m == 'A') {
      ok = is_digit_char(u(c)) || is_letter_char(u(c));
    } else if (m == 'C') {
      ok = is_letter_char(u(c));
    } else if (m == 'w') {
      ok = is_space_char(u(c));
    }
    if (!ok)
      return false;
    ++mi;
  }
  return true;
}

// A mask that matches text, one mask element per character, chosen by pick.
std::string matching_mask(std::string_view text, FuzzedDataProvider &in) {
  std::string mask;
  for (char c : text) {
    std::vector<std::string> choices = {std::string("?") + c};
    if (is_digit_char(u(c)))
      choices.insert(choices.end(), {"n", "A"});
    if (is_letter_char(u(c)))
      choices.insert(choices.end(), {"C", "A"});
    if (is_space_char(u(c)))
      choices.push_back("w");
    mask += choices[in.ConsumeIntegralInRange<size_t>(0, choices.size() - 1)];
  }
  return mask;
}

// matches_mask on an arbitrary pair, on a built match and on a built
// mismatch.
void check_masks(FuzzedDataProvider &in) {
  const std::string text = in.ConsumeRandomLengthString(24);
  std::string mask;
  static constexpr char kMaskChars[] = "nACw?/-N ";
  for (char c : in.ConsumeRandomLengthString(30))
    mask += in.ConsumeBool() ? kMaskChars[u(c) % (sizeof kMaskChars - 1)] : c;
  FUZZ_CHECK(vora::matches_mask(text, mask) == model_mask(text, mask),
             "matches_mask differs from the model");

  // No mask matches a text with a question mark: a literal "??" counts twice
  // in the mask's length.
  if (text.find('?') != std::string::npos)
    return;
  const std::string good = matching_mask(text, in);
  FUZZ_CHECK(vora::matches_mask(text, good) == 1, "a mask built to match does not: \"%s\"",
             good.c_str());
  if (text.empty())
    return;
  // Put a class that the character is not in at one place of the mask.
  const size_t at = in.ConsumeIntegralInRange<size_t>(0, text.size() - 1);
  const char c = text[at];
  const char *other = is_digit_char(u(c))    ? "Cw"
                      : is_letter_char(u(c)) ? "nw"
                      : is_space_char(u(c))  ? "nAC"
                                             : "nACw";
  std::string bad = matching_mask(text.substr(0, at), in);
  bad += other[in.ConsumeIntegralInRange<size_t>(0, std::strlen(other) - 1)];
  bad += matching_mask(text.substr(at + 1), in);
  FUZZ_CHECK(vora::matches_mask(text, bad) == 0, "a mask with a wrong class matches: \"%s\"",
             bad.c_str());
}

// Whether c occurs in one of the codes.
bool in_model_list(const std::vector<std::string> &list, unsigned char c) {
  for (const std::string &code : list)
    if (std::memchr(code.data(), c, code.size()) != nullptr)
      return true;
  return false;
}

bool model_class(std::string_view raw, int pos, int len, std::string_view kind,
                 const std::vector<std::string> &list) {
  if (raw.size() > 40)
    return false;
  const size_t from = pos > 0 ? static_cast<size_t>(pos) : 0;
  if (from >= raw.size() || len <= 0)
    return true;
  for (size_t p = from; p < raw.size() && p < from + static_cast<size_t>(len); ++p) {
    const unsigned char c = u(raw[p]);
    bool ok = is_letter_char(c);
    if (kind == "Alpha9")
      ok = ok || c == '9';
    else if (kind == "AlphaNum")
      ok = ok || is_digit_char(c);
    else if (kind == "AlphaNumSp")
      ok = ok || is_digit_char(c) || c == ' ';
    else if (kind == "List")
      ok = ok || in_model_list(list, c);
    else if (kind != "Alpha")
      ok = ok || in_model_list(list, c) || (c == '9' && !list.empty());
    if (!ok)
      return false;
  }
  return true;
}

// chars_in_class of field 1 (with a list) or 2 (without one).
void check_classes(FuzzedDataProvider &in) {
  static const char *const kKinds[] = {"Alpha", "Alpha9", "AlphaNum", "AlphaNumSp",
                                       "List",  "List9",  "alpha",    ""};
  const int field = in.ConsumeIntegralInRange<int>(0, 1);
  const int pos = in.ConsumeIntegralInRange<int>(-3, 60);
  const int len = in.ConsumeIntegralInRange<int>(-3, 60);
  const std::string kind = in.ConsumeBool() ? kKinds[in.ConsumeIntegralInRange<size_t>(0, 7)]
                                            : in.ConsumeRandomLengthString(12);
  const std::string raw(vora::field_raw(field));
  const std::vector<std::string> none;
  FUZZ_CHECK(vora::chars_in_class(field, pos, len, kind) ==
                 model_class(raw, pos, len, kind, field == 0 ? kList : none),
             "chars_in_class(%d, %d, %d, \"%s\") differs from the model", field, pos, len,
             kind.c_str());
}

// check_digit_ok of a raw text t in a field of the given width.
bool model_check_digit(std::string_view t, int width) {
  for (size_t k = 0; k < t.size(); ++k)
    if (!is_digit_char(u(t[k])) && !(k < 2 && t[k] == 'X'))
      return false;
  if (t.empty() || t.size() != static_cast<size_t>(width))
    return false;
  static constexpr unsigned kWeights[4] = {1, 3, 7, 9};
  unsigned sum = 0;
  for (size_t k = 0; k + 1 < t.size(); ++k)
    if (t[k] != 'X')
      sum += kWeights[k % 4] * static_cast<unsigned>(t[k] - '0');
  const unsigned r = sum % 10;
  return t.back() == static_cast<char>('0' + (r == 0 ? 0 : 10 - r));
}

// Whether t holds digits only (the empty text does).
bool all_digits(std::string_view t) {
  for (char c : t)
    if (!is_digit_char(u(c)))
      return false;
  return true;
}

// The value of a text of digits when it is at most 4294967295, else -1.
long long small_value(std::string_view t) {
  while (t.size() > 1 && t[0] == '0')
    t.remove_prefix(1);
  if (t.size() > 10)
    return -1;
  long long v = 0;
  for (char c : t)
    v = v * 10 + (c - '0');
  return v > 4294967295LL ? -1 : v;
}

// The format and membership tests of one field against their models.
void check_formats(FuzzedDataProvider &in, int field) {
  const std::string text(vora::field_text(field));
  const std::string raw(vora::field_raw(field));
  const int width = vora::record().layout[field].width;
  FUZZ_CHECK(vora::check_digit_ok(field) == model_check_digit(raw, width),
             "check_digit_ok(\"%s\") differs from the model", raw.c_str());

  const uint32_t lo = in.ConsumeIntegral<uint32_t>();
  const uint32_t hi = in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>() : 4294967295u;
  const long long v = all_digits(text) ? small_value(text) : -1;
  const bool in_range = !text.empty() && text.size() == static_cast<size_t>(width) &&
                        all_digits(text) && v >= 0 && v >= lo && v <= hi;
  FUZZ_CHECK(vora::is_int_in_range(field, lo, hi) == in_range,
             "is_int_in_range(\"%s\", %u, %u) differs from the model", text.c_str(), lo, hi);

  const uint32_t min = in.ConsumeIntegralInRange<uint32_t>(0, 50);
  const uint32_t max = in.ConsumeIntegralInRange<uint32_t>(0, 50);
  bool printable = true;
  for (char c : text)
    printable = printable && u(c) >= 32 && u(c) <= 127;
  FUZZ_CHECK(vora::is_text_len(field, min, max) ==
                 (text.size() >= min && text.size() <= max && printable),
             "is_text_len(\"%s\", %u, %u) differs from the model", text.c_str(), min, max);

  const bool decimal_form = text.size() == 5 && text[3] == '.' && all_digits(text.substr(0, 3)) &&
                            all_digits(text.substr(4));
  const long tenths = decimal_form ? std::stol(text.substr(0, 3)) * 10 + (text[4] - '0') : -1;
  FUZZ_CHECK(vora::is_decimal_in_range(field, lo % 10000, hi % 10000) ==
                 (decimal_form && tenths >= lo % 10000 && tenths <= hi % 10000),
             "is_decimal_in_range(\"%s\") differs from the model", text.c_str());

  bool listed = false;
  if (field == 0)
    for (const std::string &code : kList)
      listed = listed || code == text;
  FUZZ_CHECK(vora::in_valid_entries(field) == listed, "in_valid_entries(\"%s\")", text.c_str());

  FUZZ_CHECK(vora::field_matches_mask(field, "nn?/nn?/nnnn") == model_mask(text, "nn?/nn?/nnnn"),
             "field_matches_mask differs from matches_mask");
}

// in_code_table, which stops at the first empty entry.
void check_code_table(FuzzedDataProvider &in) {
  const std::string code = in.ConsumeRandomLengthString(8);
  bool found = false;
  for (const vora::CodeEntry &e : kTable) {
    if (e.text[0] == '\0')
      break;
    found = found || std::string_view(e.text, strnlen(e.text, sizeof e.text)) == code;
  }
  FUZZ_CHECK(vora::in_code_table(code, kTable) == found, "in_code_table(\"%s\")", code.c_str());
}

// rule_ignored over an ignore list of up to 64 rules.
void check_ignored(FuzzedDataProvider &in) {
  vora::RunSettings &s = vora::run_settings();
  const int count = in.ConsumeIntegralInRange<int>(0, vora::kMaxIgnoredRules);
  s.ignored_rule_count = count;
  for (int k = 0; k < count; ++k)
    s.ignored_rules[k] = in.ConsumeIntegralInRange<int>(0, 40);
  const int rule = in.ConsumeIntegralInRange<int>(-1, 41);
  bool listed = false;
  for (int k = 0; k < count; ++k)
    listed = listed || s.ignored_rules[k] == rule;
  FUZZ_CHECK(vora::rule_ignored(rule) == listed, "rule_ignored(%d)", rule);
  s.ignored_rule_count = 0;
}

} // namespace

// Binds three fields (widths 48, 13, 5); the first has kList as its list.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const int widths[3] = {48, 13, 5};
  vora_fuzz::bind_small_record(3, widths);
  vora_test::set_valid_entries("F01", {"A-1", "x y", "'", "/9", "AB"});
  return 0;
}

// Checks the primitives on the texts of one input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  check_masks(in);
  const std::string a = in.ConsumeRandomLengthString(60);
  const std::string b = in.ConsumeRandomLengthString(20);
  const std::string c = in.ConsumeRandomLengthString(20);
  vora_fuzz::put_tokens({a, b, c});
  check_classes(in);
  for (int field = 0; field < 3; ++field)
    check_formats(in, field);
  check_code_table(in);
  check_ignored(in);
  return 0;
}

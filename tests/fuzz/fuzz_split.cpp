// fuzz_split.cpp - fuzz target: the three line splitters and the field
// access primitives on arbitrary lines.
//
// Each input chooses a layout of 1 to 40 fields and one of four modes:
//   0  an arbitrary comma-separated line;
//   1  a comma-separated line built from generated values, some of them in
//      double quotes, which must split back into exactly those values;
//   2  an arbitrary tab-separated line;
//   3  an arbitrary fixed-length line over generated column widths.
// The splitter first works on an exact-size heap copy of the line, so that
// the address sanitizer sees any access past its terminator, and the result
// is compared with a plain model of the format.  Then the line goes through
// the line buffer and split_line as the driver hands it over, and every field
// is read through field_raw, field_text, field_slice and field_long.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "line_harness.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/settings.h"
#include "vora/split.h"

namespace {

using vora_fuzz::kMaxFields;

// The line as a heap block of exactly its length and a terminator.
struct HeapLine {
  explicit HeapLine(const std::string &text) : size(text.size()) {
    bytes = static_cast<char *>(std::malloc(size + 1));
    std::memcpy(bytes, text.data(), size);
    bytes[size] = '\0';
  }
  ~HeapLine() { std::free(bytes); }
  HeapLine(const HeapLine &) = delete;
  HeapLine &operator=(const HeapLine &) = delete;
  char *bytes;
  size_t size;
};

// The text up to the first NUL: what a splitter sees of a line.
std::string c_text(const std::string &line) {
  return line.substr(0, std::min(line.size(), line.find('\0')));
}

// A splitter may only put NUL bytes into the line.
void check_only_nuls_written(const std::string &before, const HeapLine &after, const char *who) {
  for (size_t k = 0; k < before.size(); ++k)
    FUZZ_CHECK(after.bytes[k] == before[k] || after.bytes[k] == '\0',
               "%s changed byte %zu to a byte other than NUL", who, k);
  FUZZ_CHECK(after.bytes[before.size()] == '\0', "%s overwrote the terminator", who);
}

// The pieces of text between separators, at most n of them, the last one
// keeping any further separators when keep_rest is set.
std::vector<std::string> pieces(const std::string &text, char sep, int n, bool keep_rest) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    if (static_cast<int>(out.size()) == n - 1 && keep_rest) {
      out.push_back(text.substr(from));
      return out;
    }
    const size_t at = text.find(sep, from);
    if (at == std::string::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

int csv_starts[kMaxFields];

// Mode 0: an arbitrary comma-separated line.
void arbitrary_csv(const std::string &line, int n) {
  HeapLine copy(line);
  for (int &start : csv_starts)
    start = -7;
  const int r = vora::split_csv(csv_starts, n, copy.bytes);
  FUZZ_CHECK(r == -1 || (r >= 1 && r <= n), "split_csv returned %d for %d fields", r, n);
  check_only_nuls_written(line, copy, "split_csv");
  const std::string text = c_text(line);
  if (r > 0) {
    for (int i = text.empty() ? 1 : 0; i < r; ++i)
      FUZZ_CHECK(csv_starts[i] >= 0 && static_cast<size_t>(csv_starts[i]) <= text.size(),
                 "split_csv put field %d at %d in a text of %zu", i, csv_starts[i], text.size());
  }
  if (text.find('"') != std::string::npos)
    return;
  // Without double quotes the line splits at its first n-1 commas.
  const std::vector<std::string> want = pieces(text, ',', n, true);
  FUZZ_CHECK(r == static_cast<int>(want.size()), "split_csv found %d fields, the model %zu", r,
             want.size());
  if (text.empty())
    return;
  for (int i = 0; i < r; ++i)
    FUZZ_CHECK(copy.bytes + csv_starts[i] == want[i], "field %d differs from the model", i);
}

// Mode 1: generated values, each either plain or in double quotes, joined by
// commas.  A value is quoted only where the format removes the quotes: before
// a separator, or as the last field of the layout.
void generated_csv(FuzzedDataProvider &in, int n, std::string &line) {
  const int k = in.ConsumeIntegralInRange<int>(1, n);
  std::vector<std::string> values;
  for (int j = 0; j < k; ++j) {
    const bool may_quote = n >= 2 && (j < k - 1 || k == n);
    const bool quoted = may_quote && in.ConsumeBool();
    std::string v;
    for (char c : in.ConsumeRandomLengthString(24)) {
      if (c == '\0' || c == '"' || (c == ',' && !quoted))
        continue;
      v += c;
    }
    if (j > 0)
      line += ',';
    line += quoted ? "\"" + v + "\"" : v;
    values.push_back(v);
  }
  HeapLine copy(line);
  const int r = vora::split_csv(csv_starts, n, copy.bytes);
  check_only_nuls_written(line, copy, "split_csv");
  FUZZ_CHECK(r == k, "split_csv found %d fields in a line of %d values", r, k);
  if (line.empty())
    return;
  for (int j = 0; j < k; ++j)
    FUZZ_CHECK(copy.bytes + csv_starts[j] == values[j], "value %d of %d reads \"%s\", not \"%s\"",
               j, k, copy.bytes + csv_starts[j], values[j].c_str());
}

// Mode 2: an arbitrary tab-separated line.
void arbitrary_tabs(const std::string &line, int n) {
  HeapLine copy(line);
  int starts[kMaxFields] = {};
  const int r = vora::split_tabs(starts, n, copy.bytes);
  check_only_nuls_written(line, copy, "split_tabs");
  const std::vector<std::string> want = pieces(c_text(line), '\t', 0, false);
  FUZZ_CHECK(r == static_cast<int>(want.size()), "split_tabs returned %d, the model %zu", r,
             want.size());
  for (int i = 0; i < r && i < n; ++i)
    FUZZ_CHECK(copy.bytes + starts[i] == want[i], "tab field %d differs from the model", i);
}

// Mode 3: an arbitrary fixed-length line.
void arbitrary_fixed(const std::string &line, int n) {
  HeapLine copy(line);
  const vora::FLD *layout = vora::record().layout;
  const int length = static_cast<int>(line.size());
  const int r = vora::trim_fixed(copy.bytes, length);
  int full = 0;
  while (full < n && layout[full].column + layout[full].width <= length)
    ++full;
  FUZZ_CHECK(r == full, "trim_fixed returned %d, the model %d", r, full);
  std::string want = line;
  for (int i = 0; i < full; ++i) {
    for (int p = layout[i].column + layout[i].width - 1; p >= layout[i].column; --p) {
      if (!vora::is_space_char(static_cast<unsigned char>(want[p])))
        break;
      want[p] = '\0';
    }
  }
  FUZZ_CHECK(std::memcmp(copy.bytes, want.data(), want.size()) == 0,
             "trim_fixed left other bytes than the model");
  check_only_nuls_written(line, copy, "trim_fixed");
}

// A text result of the primitives ends with a NUL at its size.
void check_terminated(std::string_view t, const char *who, int i) {
  FUZZ_CHECK(t.data() != nullptr && t.data()[t.size()] == '\0', "%s(%d) is not terminated", who, i);
}

// Reads every field of the line in the line buffer.
void read_fields(FuzzedDataProvider &in, int format, int fields_found) {
  const int n = vora::record().profile->field_count;
  const char *buffer = vora::line_buffer();
  for (int i = 0; i < n; ++i) {
    const vora::FLD &f = vora::record().layout[i];
    const std::string_view raw = vora::field_raw(i);
    const std::string_view text = vora::field_text(i);
    check_terminated(raw, "field_raw", i);
    check_terminated(text, "field_text", i);
    FUZZ_CHECK(raw.size() <= static_cast<size_t>(f.width), "field_raw(%d) is wider than its field",
               i);
    FUZZ_CHECK(text.substr(0, raw.size()) == raw, "field_raw(%d) is no prefix of field_text", i);
    if (format == 3)
      FUZZ_CHECK(raw == text, "fixed-length field_text(%d) differs from field_raw", i);
    else
      FUZZ_CHECK(text.size() <= 1024, "field_text(%d) is longer than 1024", i);
    // A field that the delimited line does not reach reads as the empty text.
    if (format != 3 && fields_found > 0 && i >= fields_found)
      FUZZ_CHECK(text.empty(), "field %d beyond the %d found is not empty", i, fields_found);

    // Where the field's text starts: its column, or where the split put it.
    const char *start = format == 3 ? buffer + f.column : vora::field_view(i).data();
    FUZZ_CHECK(start >= buffer && start < buffer + vora::kLineBufferSize,
               "field %d does not start in the line buffer", i);
    const size_t room = static_cast<size_t>(buffer + vora::kLineBufferSize - start);
    const std::string token(
        start, strnlen(start, format == 3 ? std::min(room, static_cast<size_t>(f.width)) : room));
    const int off = in.ConsumeIntegralInRange<int>(-2, 50);
    const int len = in.ConsumeIntegralInRange<int>(-2, 50);
    const std::string_view slice = vora::field_slice(i, off, len);
    check_terminated(slice, "field_slice", i);
    const size_t from = off > 0 ? static_cast<size_t>(off) : 0;
    const std::string want =
        from < token.size() && len > 0 ? token.substr(from, static_cast<size_t>(len)) : "";
    FUZZ_CHECK(slice == want, "field_slice(%d, %d, %d) differs from the model", i, off, len);

    // field_long reads the raw text as strtoll does and keeps its low 32 bits.
    const std::string raw_copy(raw);
    const long long ll = std::strtoll(raw_copy.c_str(), nullptr, 10);
    const int32_t want_long = static_cast<int32_t>(static_cast<uint32_t>(ll));
    FUZZ_CHECK(vora::field_long(i) == want_long, "field_long(%d) differs from strtoll", i);
    (void)vora::field_real(i);
  }
}

} // namespace

// Splits one line in one mode, then reads it from the line buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = in.ConsumeIntegralInRange<int>(1, kMaxFields);
  const int mode = in.ConsumeIntegralInRange<int>(0, 3);
  int widths[kMaxFields];
  for (int &w : widths)
    w = mode == 3 ? in.ConsumeIntegralInRange<int>(1, 12) : 16;
  vora_fuzz::bind_small_record(n, widths);

  std::string line;
  switch (mode) {
  case 0:
    line = in.ConsumeRandomLengthString(vora::kLineBufferSize);
    arbitrary_csv(line, n);
    break;
  case 1:
    generated_csv(in, n, line);
    break;
  case 2:
    line = in.ConsumeRandomLengthString(vora::kLineBufferSize);
    arbitrary_tabs(line, n);
    break;
  default:
    line = in.ConsumeRandomLengthString(vora::kLineBufferSize);
    arbitrary_fixed(line, n);
    break;
  }

  const int format = mode == 3 ? 3 : mode == 2 ? 2 : 1;
  // An earlier line that begins with a double quote moves the first field's
  // start; nothing of it may show through in the line under test.
  if (format == 1)
    vora_test::load_line("\"p\",q,r", 1);
  const int found = vora_test::load_line(line, format);
  // A line of length 0 is never split by the driver; its fields are not read.
  if (vora::run_counters().line_length == 0)
    return 0;
  if (format == 1 && c_text(line).empty())
    FUZZ_CHECK(vora::field_text(0).empty(), "a line whose text is empty shows \"%s\" in field 1",
               vora::field_text(0).data());
  read_fields(in, format, format == 3 ? 0 : found);
  return 0;
}

// split.cpp - the three line splitters and field_index.
//
// Splitting works in place: a field's text ends with a NUL where its
// separator stood, and its FLD position says where the text starts.
#include "vora/split.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "line_tokens.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/settings.h"
#include "word_scan.h"

namespace vora {

namespace {

// The tokens that a split of the bound record's line records in the token
// table (line_tokens) as it finds where each one ends; fill_line_tokens
// measures the others.  A split of another line or layout records nothing.
class TokenEnds {
public:
  // Whether a split of line over layout is the record's; empties the token
  // table whenever the record's positions are about to change.
  void begin(const FLD *layout, const char *line) {
    wanted_ = false;
    layout_ = layout;
    table_ = scratch_;
    known_ = 0;
    if (layout != record().layout)
      return;
    clear_line_tokens();
    if (line != line_buffer() || record().profile->field_count > kMaxLineTokens)
      return;
    wanted_ = true;
    table_ = line_tokens().token;
  }
  // Records that field's token ends at the NUL at index at.
  void set(int field, int at) {
    if (field >= kMaxLineTokens)
      return;
    const int position = layout_[field].position;
    if (position < 0 || at < position || at >= kLineBufferSize)
      return;
    table_[field] = {position, static_cast<uint32_t>(at - position)};
    known_ |= uint64_t{1} << field;
  }
  // Drops what was recorded.
  void forget() { known_ = 0; }
  // For a splitter that fills the table itself: whether it is wanted, the
  // table, and the fields it has recorded.
  bool wanted() const { return wanted_; }
  LineToken *table() { return table_; }
  void set_known(uint64_t known) { known_ = known; }
  void finish() {
    if (wanted_)
      fill_line_tokens(known_);
  }

private:
  bool wanted_ = false;
  const FLD *layout_ = nullptr;
  LineToken *table_ = scratch_;
  uint64_t known_ = 0;                // the fields recorded, one bit each
  LineToken scratch_[kMaxLineTokens]; // where a split of another line records
};

// Finds the characters of a line that the comma splitter acts on: commas,
// double quotes and the NUL that ends the line.  In the line buffer it looks
// at eight characters at a time and keeps the marks of the last eight it
// loaded; elsewhere it steps one character at a time.  It may also stop at an
// ordinary character (see bytes_maybe_equal).
class SpecialScanner {
public:
  explicit SpecialScanner(const char *line)
      : line_(line), wide_(std::endian::native == std::endian::little && line == line_buffer()) {}

  // The first index from p that may hold a comma, a double quote or a NUL.
  int next(int p) {
    if (wide_) {
      if (p >= base_ && p - base_ < 8) {
        const uint64_t h = marks_ & (~uint64_t{0} << (8 * (p - base_)));
        if (h != 0)
          return base_ + std::countr_zero(h) / 8;
        p = base_ + 8;
      }
      for (; p + 8 <= kLineBufferSize; p += 8) {
        uint64_t word;
        std::memcpy(&word, line_ + p, sizeof word);
        const uint64_t h = bytes_maybe_equal(word, ',') | bytes_maybe_equal(word, '"') |
                           bytes_maybe_equal(word, 0);
        if (h != 0) {
          base_ = p;
          marks_ = h;
          return p + std::countr_zero(h) / 8;
        }
      }
    }
    while (line_[p] != ',' && line_[p] != '"' && line_[p] != '\0')
      ++p;
    return p;
  }

private:
  const char *line_;
  bool wide_;
  int base_ = -8;      // where the eight characters of marks_ start
  uint64_t marks_ = 0; // their marks
};

// Writes to out the indexes of the first separators c (at most max) in the
// characters of line from from up to length, in order, and returns how many
// it found.  In the line buffer it looks at a group of characters at a time.
int find_separators(const char *line, int from, int length, char c, int *out, int max) {
  int found = 0;
  int base = from;
  if (kGroupsInOrder && line == line_buffer()) {
    for (; base < length && base + kGroupChars <= kLineBufferSize; base += kGroupChars) {
      for (uint64_t marks = group_equal(line + base, c); marks != 0; marks &= marks - 1) {
        const int p = base + std::countr_zero(marks) / kMarkBits;
        if (p >= length)
          return found;
        out[found++] = p;
        if (found == max)
          return found;
      }
    }
  }
  for (; base < length; ++base) {
    if (line[base] == c) {
      out[found++] = base;
      if (found == max)
        return found;
    }
  }
  return found;
}

#if defined(__SSE2__)
// Cuts a line of length characters without a double quote at its commas,
// sixteen characters at a time, until field n - 1 has begun: each comma
// becomes a NUL, the field after it gets its position in the layout and the
// token table, the field before it its length.  Returns the fields found.
// The line lies in a buffer that holds 16 characters more than length.
int cut_at_commas(char *__restrict line, int length, FLD *__restrict layout,
                  LineToken *__restrict token, int n) {
  const __m128i comma = _mm_set1_epi8(',');
  int i = 1;     // the field that the next comma starts
  int start = 0; // where field i - 1 starts
  for (int base = 0; base < length; base += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + base));
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, comma)));
    if (length - base < 16)
      marks &= (1u << (length - base)) - 1;
    for (; marks != 0; marks &= marks - 1) {
      const int p = base + std::countr_zero(marks);
      line[p] = '\0';
      token[i - 1].length = static_cast<uint32_t>(p - start);
      start = p + 1;
      token[i].position = start;
      layout[i].position = start;
      if (++i == n) {
        token[i - 1].length = static_cast<uint32_t>(length - start);
        return i;
      }
    }
  }
  token[i - 1].length = static_cast<uint32_t>(length - start);
  return i;
}

// Cuts a line of length characters at every tab, sixteen characters at a
// time: each tab becomes a NUL; up to field n - 1, the field after it gets
// its position in the layout and the token table, the field before it its
// length.  Returns 1 plus the number of tabs.  The line lies in a buffer
// that holds 16 characters more than length.
int cut_at_tabs(char *__restrict line, int length, FLD *__restrict layout,
                LineToken *__restrict token, int n) {
  const __m128i tab = _mm_set1_epi8('\t');
  int fields = 1; // 1 + the tabs seen
  int start = 0;  // where field fields - 1 starts
  for (int base = 0; base < length; base += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + base));
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab)));
    if (length - base < 16)
      marks &= (1u << (length - base)) - 1;
    for (; marks != 0; marks &= marks - 1, ++fields) {
      const int p = base + std::countr_zero(marks);
      line[p] = '\0';
      if (fields > n)
        continue;
      token[fields - 1].length = static_cast<uint32_t>(p - start);
      start = p + 1;
      if (fields < n) {
        token[fields].position = start;
        layout[fields].position = start;
      }
    }
  }
  if (fields <= n)
    token[fields - 1].length = static_cast<uint32_t>(length - start);
  return fields;
}
#endif

// split_csv of a line of length characters without a double quote: every
// comma separates, until the last field has begun.  The commas are found
// first, a batch at a time, and then the line is cut at them; the tokens go
// straight into the token table.
int split_plain_csv(FLD *layout, int n, char *line, int length, TokenEnds &token_ends) {
  layout[0].position = 0;
  if (n <= 1) {
    token_ends.finish();
    return 1;
  }
  const bool record_tokens = token_ends.wanted() && n <= kMaxLineTokens;
  LineToken *token = token_ends.table();
  token[0].position = 0;
#if defined(__SSE2__)
  if (record_tokens && line == line_buffer() && length <= kLineBufferSize - 16) {
    const int i = cut_at_commas(line, length, layout, token, n);
    token_ends.set_known(i == 64 ? ~uint64_t{0} : (uint64_t{1} << i) - 1);
    token_ends.finish();
    return i;
  }
#endif
  constexpr int kBatch = 64;
  int commas[kBatch];
  int i = 1; // the field that the next comma starts
  for (int from = 0; i < n;) {
    const int wanted = n - i < kBatch ? n - i : kBatch;
    const int found = find_separators(line, from, length, ',', commas, wanted);
    for (int k = 0; k < found; ++k, ++i) {
      const int p = commas[k];
      line[p] = '\0';
      layout[i].position = p + 1;
      if (record_tokens) {
        token[i - 1].length = static_cast<uint32_t>(p - token[i - 1].position);
        token[i].position = p + 1;
      }
    }
    if (found < wanted)
      break;
    from = commas[found - 1] + 1;
  }
  if (record_tokens) {
    token[i - 1].length = static_cast<uint32_t>(length - token[i - 1].position);
    token_ends.set_known(i == 64 ? ~uint64_t{0} : (uint64_t{1} << i) - 1);
  }
  token_ends.finish();
  return i;
}

} // namespace

// One pass from left to right with the position p, the inside-quotes flag q
// and the field count i.  Characters other than commas and double quotes
// change nothing, so the pass steps from one of those to the next.
int split_csv(FLD *layout, int n, char *line) {
  TokenEnds token_ends;
  token_ends.begin(layout, line);
  if (line[0] == '\0') {
    token_ends.finish();
    return 1;
  }
  const int length = static_cast<int>(std::strlen(line));
  if (std::memchr(line, '"', static_cast<size_t>(length)) == nullptr)
    return split_plain_csv(layout, n, line, length, token_ends);
  int p = 0;
  bool q = false;
  int i = 1;
  layout[0].position = 0;
  SpecialScanner scanner(line);
  for (;;) {
    if (i >= n)
      break;
    if (p == 0 && line[0] == '"') {
      line[0] = '\0';
      layout[0].position = 1;
      q = true;
    } else if (line[p] == '"') {
      if (!q) {
        q = true;
      } else {
        q = false;
        char next = line[p + 1];
        if (next != '\0' && next != ',' && next != '\n' && next != '\r') {
          token_ends.finish();
          return -1;
        }
      }
    }
    if (line[p] == ',' && !q) {
      int end = p; // where field i - 1 ends
      if (p > 0 && line[p - 1] == '"') {
        line[p - 1] = '\0';
        end = p - 1;
      }
      token_ends.set(i - 1, end);
      if (line[p + 1] == '"') {
        line[p] = '\0';
        ++p;
        line[p] = '\0';
        q = true;
      }
      line[p] = '\0';
      layout[i].position = p + 1;
      if (i == n - 1) {
        size_t rest = std::strlen(line + p + 1);
        token_ends.set(i, p + 1 + static_cast<int>(rest));
        if (rest > 0 && line[p + rest] == '"') {
          line[p + rest] = '\0';
          token_ends.set(i, p + static_cast<int>(rest));
        }
      }
      ++i;
    }
    p = scanner.next(p + 1);
    if (line[p] == '\0') {
      if (i < n)
        token_ends.set(i - 1, p);
      break;
    }
  }
  token_ends.finish();
  return i;
}

// Every tab of the line becomes a NUL; the first field_count fields start at
// 0 and after the first field_count - 1 tabs.  The tabs are found a batch at
// a time, and the tokens go straight into the token table.
int split_tabs(char *line) {
  FLD *layout = record().layout;
  const int n = record().profile->field_count;
  TokenEnds token_ends;
  token_ends.begin(layout, line);
  const bool record_tokens = token_ends.wanted();
  LineToken *token = token_ends.table();
  layout[0].position = 0;
  token[0].position = 0;
  const int length = static_cast<int>(std::strlen(line));
#if defined(__SSE2__)
  if (record_tokens && line == line_buffer() && length <= kLineBufferSize - 16) {
    const int fields = cut_at_tabs(line, length, layout, token, n);
    const int known = fields < n ? fields : n;
    token_ends.set_known(known == 64 ? ~uint64_t{0} : (uint64_t{1} << known) - 1);
    token_ends.finish();
    return fields;
  }
#endif
  constexpr int kBatch = 64;
  int tabs[kBatch];
  int fields = 1; // 1 + the tabs seen
  for (int from = 0;;) {
    const int found = find_separators(line, from, length, '\t', tabs, kBatch);
    for (int k = 0; k < found; ++k, ++fields) {
      const int p = tabs[k];
      line[p] = '\0';
      if (fields < n) {
        layout[fields].position = p + 1;
        if (record_tokens)
          token[fields].position = p + 1;
      }
      if (record_tokens && fields <= n)
        token[fields - 1].length = static_cast<uint32_t>(p - token[fields - 1].position);
    }
    if (found < kBatch)
      break;
    from = tabs[found - 1] + 1;
  }
  if (record_tokens) {
    if (fields <= n)
      token[fields - 1].length = static_cast<uint32_t>(length - token[fields - 1].position);
    const int known = fields < n ? fields : n;
    token_ends.set_known(known == 64 ? ~uint64_t{0} : (uint64_t{1} << known) - 1);
  }
  token_ends.finish();
  return fields;
}

int trim_fixed(char *line, int line_length) {
  FLD *layout = record().layout;
  const int n = record().profile->field_count;
  TokenEnds token_ends;
  token_ends.begin(layout, line);
  // The first NUL of the line: a token that starts before it ends at its
  // trimmed end or there, whichever comes first.
  const int text_end = static_cast<int>(strnlen(line, static_cast<size_t>(line_length)));
  int covered = 0;      // where the columns so far end
  bool overlap = false; // a column starts inside an earlier one
  int full = 0;
  for (; full < n; ++full) {
    const FLD &f = layout[full];
    if (f.position + f.width > line_length)
      break;
    int p = f.position + f.width - 1;
    for (; p >= f.position; --p) {
      if (!is_space_char(static_cast<unsigned char>(line[p])))
        break;
      line[p] = '\0';
    }
    overlap = overlap || f.position < covered;
    if (f.position + f.width > covered)
      covered = f.position + f.width;
    if (f.position >= 0 && f.position < text_end)
      token_ends.set(full, p + 1 < text_end ? p + 1 : text_end);
  }
  // Columns that overlap may cut into each other's text: measure them all.
  if (overlap)
    token_ends.forget();
  token_ends.finish();
  return full;
}

int field_index(const char *name) {
  const FLD *layout = record().layout;
  const int n = record().profile->field_count;
  for (int i = 0; i < n; ++i) {
    if (std::strcmp(layout[i].name, name) == 0)
      return i;
  }
  return 0;
}

int split_line() {
  char *line = line_buffer();
  FLD *layout = record().layout;
  const int n = record().profile->field_count;
  const int length = run_counters().line_length;
  if (run_settings().input_format == InputFormat::fixed)
    return trim_fixed(line, length);
  // A field that this line does not reach reads as the empty text (the NUL
  // that ends the line), never as a position left over from an earlier line.
  // The first field starts at 0 unless a leading quote moves it: a line that
  // begins with a NUL (let through by -y) leaves it there, and it reads as
  // the empty text, not as what follows the NUL from an earlier line's start.
  layout[0].position = 0;
  for (int i = 1; i < n; ++i)
    layout[i].position = length;
  if (run_settings().input_format == InputFormat::tab)
    return split_tabs(line);
  return split_csv(layout, n, line);
}

} // namespace vora

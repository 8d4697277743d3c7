// split.cpp - the three line splitters and field_index.
//
// Splitting works in place: a field's text ends with a NUL where its
// separator stood.  A split of the record's line leaves where each field's
// text starts, and its lengths, in the thread's token table; the record's
// layout is only read.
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

// Where a split of a line other than the record's keeps where each field
// starts: in the caller's array.  It knows no token's end.
class FieldStarts {
public:
  static constexpr bool kTable = false;
  FieldStarts(int *starts, const char *) : starts_(starts) {}
  // Whether line may be read a group of characters at a time.
  static bool wide(const char *line) { return is_current_line(line); }
  void start(int field, int at) { starts_[field] = at; }
  int start_of(int field) const { return starts_[field]; }
  void end(int, int) {}

private:
  int *starts_;
};

// Where a split of a scanner's line keeps its fields: in the scanner's token
// table, each field's text and, as the split finds where it ends, its length
// (fill_line_tokens measures the others).
class TableStarts {
public:
  static constexpr bool kTable = true;
  TableStarts(LineTokens &table, const char *line, bool wide)
      : table_(table), text_(table.text), line_(line), wide_(wide) {}
  // Whether line, the split's, may be read a group of characters at a time.
  bool wide(const char *) const { return wide_; }
  void start(int field, int at) {
    text_[field] = line_ + at;
    started_ |= uint64_t{1} << field;
  }
  int start_of(int field) const { return static_cast<int>(text_[field] - line_); }
  // Records that field's token ends at the NUL at index at.
  void end(int field, int at) {
    const int position = start_of(field);
    if (at < position)
      return;
    table_.set_length(field, static_cast<uint16_t>(at - position));
    known_ |= uint64_t{1} << field;
  }
  LineTokens &table() { return table_; }
  // The fields 0 to n - 1 have their texts and lengths.
  void set_known_below(int n) { known_ = started_ = first_fields(n); }
  uint64_t known() const { return known_; }
  uint64_t started() const { return started_; }

private:
  LineTokens &table_;
  const char **text_;
  const char *line_;
  bool wide_;            // the line lies in the scanner's buffer or where it splits lines in place
  uint64_t known_ = 0;   // the fields whose lengths are recorded, one bit each
  uint64_t started_ = 0; // the fields whose texts are set
};

// Finds the characters of a line that the comma splitter acts on: commas,
// double quotes and the NUL that ends the line.  In a scanner's line (wide)
// it looks at eight characters at a time and keeps the marks of the last eight it
// loaded; elsewhere it steps one character at a time.  It may also stop at an
// ordinary character (see bytes_maybe_equal).
class SpecialScanner {
public:
  SpecialScanner(const char *line, bool wide)
      : line_(line), wide_(std::endian::native == std::endian::little && wide) {}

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
// it found.  In a scanner's line (wide) it looks at a group of characters at
// a time.
int find_separators(const char *line, bool wide, int from, int length, char c, int *out, int max) {
  int found = 0;
  int base = from;
  if (kGroupsInOrder && wide) {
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
// Where the fields of a line end, for fill_fields: field k at ends()[k],
// after the sentinel 0xFFFF at ends()[-1], so that ends()[k - 1] + 1 is
// where field k starts.  A splitter may note up to 64 ends past the last
// field that it keeps, and the fill reads up to eight ends past the last
// field.
struct FieldEnds {
  static_assert(kMaxLineTokens % 8 == 0 && kMaxLineTokens < 0x10000);
  alignas(16) uint16_t room[1 + kMaxLineTokens + 64 + 8];
  FieldEnds() { room[0] = 0xFFFF; }
  uint16_t *ends() { return room + 1; }
};

// Fills the token table's first fields of the line, whose field k ends
// at ends[k], eight fields at a time: their lengths, readings and texts.
void fill_fields(const char *line, int length, uint16_t *ends, int fields, LineTokens &table) {
  // The ends after the last field, which the fill reads, make empty fields
  // that the split's caller sets again.
  _mm_storeu_si128(reinterpret_cast<__m128i *>(ends + fields),
                   _mm_set1_epi16(static_cast<short>(length)));
  const __m128i one = _mm_set1_epi16(1);
  const __m128i longest = _mm_set1_epi16(static_cast<short>(kMaxFieldText));
  const __m128i zero = _mm_setzero_si128();
  const __m128i base = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(line)));
  // Lengths and widths are at most kLineBufferSize: signed minimums serve.
  for (int k = 0; k < fields; k += 8) {
    const __m128i end = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ends + k));
    const __m128i start =
        _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(ends + k - 1)), one);
    const __m128i size = _mm_sub_epi16(end, start);
    const __m128i width = _mm_load_si128(reinterpret_cast<const __m128i *>(table.width + k));
    _mm_store_si128(reinterpret_cast<__m128i *>(table.length + k), size);
    _mm_store_si128(reinterpret_cast<__m128i *>(table.text_length + k),
                    _mm_min_epi16(size, longest));
    _mm_store_si128(reinterpret_cast<__m128i *>(table.raw_length + k), _mm_min_epi16(size, width));
    const __m128i low = _mm_unpacklo_epi16(start, zero);
    const __m128i high = _mm_unpackhi_epi16(start, zero);
    auto *text = reinterpret_cast<__m128i *>(table.text + k);
    _mm_store_si128(text, _mm_add_epi64(base, _mm_unpacklo_epi32(low, zero)));
    _mm_store_si128(text + 1, _mm_add_epi64(base, _mm_unpackhi_epi32(low, zero)));
    _mm_store_si128(text + 2, _mm_add_epi64(base, _mm_unpacklo_epi32(high, zero)));
    _mm_store_si128(text + 3, _mm_add_epi64(base, _mm_unpackhi_epi32(high, zero)));
  }
}

// Cuts a line of length characters without a double quote at its commas
// until field n - 1 has begun, and fills the token table's first fields:
// each of those commas becomes a NUL, and the fields before and after it
// get their lengths and texts.  Returns the fields found.  The commas are
// found sixty-four characters at a time while the line holds that many
// more, then sixteen at a time, and the fields are filled from where their
// commas lie.  The line lies in a buffer that holds 16 characters more than
// length.
int cut_at_commas(char *__restrict line, int length, LineTokens &table, int n) {
  FieldEnds field_ends;
  uint16_t *const ends = field_ends.ends();
  const int wanted = n - 1; // the commas that separate
  int found = 0;
  const __m128i comma = _mm_set1_epi8(',');
  int base = 0;
  for (; base + 64 <= length && found < wanted; base += 64) {
    __m128i chunk[4];
    __m128i commas[4];
    uint64_t marks = 0;
    for (int k = 0; k < 4; ++k) {
      chunk[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + base + 16 * k));
      commas[k] = _mm_cmpeq_epi8(chunk[k], comma);
      marks |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(commas[k])))
               << (16 * k);
    }
    if (marks == 0)
      continue;
    const int before = found;
    for (; marks != 0; marks &= marks - 1)
      ends[found++] = static_cast<uint16_t>(base + std::countr_zero(marks));
    if (found <= wanted) {
      // Every comma of the block separates: all become NULs at once.
      for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(line + base + 16 * k),
                         _mm_andnot_si128(commas[k], chunk[k]));
    } else {
      for (int k = before; k < wanted; ++k)
        line[ends[k]] = '\0';
    }
  }
  for (; base < length && found < wanted; base += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + base));
    const __m128i commas = _mm_cmpeq_epi8(chunk, comma);
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(commas));
    const bool whole = length - base >= 16;
    if (!whole)
      marks &= (1u << (length - base)) - 1;
    if (marks == 0)
      continue;
    const int before = found;
    for (; marks != 0; marks &= marks - 1)
      ends[found++] = static_cast<uint16_t>(base + std::countr_zero(marks));
    if (whole && found <= wanted) {
      // Every comma of the group separates: all become NULs at once.
      _mm_storeu_si128(reinterpret_cast<__m128i *>(line + base), _mm_andnot_si128(commas, chunk));
    } else {
      for (int k = before; k < found && k < wanted; ++k)
        line[ends[k]] = '\0';
    }
  }
  if (found > wanted)
    found = wanted;
  ends[found] = static_cast<uint16_t>(length); // the last field ends with the line
  fill_fields(line, length, ends, found + 1, table);
  return found + 1;
}

// Cuts a line of length characters at every tab, sixteen characters at a
// time: each tab becomes a NUL; the first n fields get their lengths and
// texts in the token table.  Returns 1 plus the number of tabs.  The line
// lies in a buffer that holds 16 characters more than length.
int cut_at_tabs(char *__restrict line, int length, LineTokens &table, int n) {
  FieldEnds field_ends;
  uint16_t *const ends = field_ends.ends();
  int tabs = 0; // tabs seen
  int kept = 0; // the ends noted: the first n tabs
  const __m128i tab = _mm_set1_epi8('\t');
  for (int base = 0; base < length; base += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + base));
    const __m128i found = _mm_cmpeq_epi8(chunk, tab);
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(found));
    const bool whole = length - base >= 16;
    if (!whole)
      marks &= (1u << (length - base)) - 1;
    if (marks == 0)
      continue;
    if (whole)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(line + base), _mm_andnot_si128(found, chunk));
    for (; marks != 0; marks &= marks - 1, ++tabs) {
      const int p = base + std::countr_zero(marks);
      if (!whole)
        line[p] = '\0';
      ends[kept] = static_cast<uint16_t>(p);
      kept += kept < n ? 1 : 0;
    }
  }
  // With fewer than n tabs the last field ends with the line; with more,
  // field n - 1 ends at tab n.
  if (tabs < n)
    ends[tabs] = static_cast<uint16_t>(length);
  fill_fields(line, length, ends, tabs < n ? tabs + 1 : n, table);
  return tabs + 1;
}
#endif

// The split of a comma-separated line of length characters without a double
// quote: every comma separates, until the last field has begun.  The commas
// are found first, a batch at a time, and then the line is cut at them.
template <typename Starts> int split_plain_csv(Starts &starts, int n, char *line, int length) {
  starts.start(0, 0);
  if (n <= 1)
    return 1;
#if defined(__SSE2__)
  if constexpr (Starts::kTable) {
    if (length <= kLineBufferSize - 16) {
      const int i = cut_at_commas(line, length, starts.table(), n);
      starts.set_known_below(i);
      return i;
    }
  }
#endif
  constexpr int kBatch = 64;
  int commas[kBatch];
  int i = 1; // the field that the next comma starts
  for (int from = 0; i < n;) {
    const int wanted = n - i < kBatch ? n - i : kBatch;
    const int found = find_separators(line, starts.wide(line), from, length, ',', commas, wanted);
    for (int k = 0; k < found; ++k, ++i) {
      const int p = commas[k];
      line[p] = '\0';
      starts.end(i - 1, p);
      starts.start(i, p + 1);
    }
    if (found < wanted)
      break;
    from = commas[found - 1] + 1;
  }
  starts.end(i - 1, length);
  return i;
}

// One pass from left to right with the position p, the inside-quotes flag q
// and the field count i.  Characters other than commas and double quotes
// change nothing, so the pass steps from one of those to the next.
template <typename Starts> int split_csv_into(Starts &starts, int n, char *line) {
  if (line[0] == '\0')
    return 1;
  const int length = static_cast<int>(std::strlen(line));
  if (std::memchr(line, '"', static_cast<size_t>(length)) == nullptr)
    return split_plain_csv(starts, n, line, length);
  int p = 0;
  bool q = false;
  int i = 1;
  starts.start(0, 0);
  SpecialScanner scanner(line, starts.wide(line));
  for (;;) {
    if (i >= n)
      break;
    if (p == 0 && line[0] == '"') {
      line[0] = '\0';
      starts.start(0, 1);
      q = true;
    } else if (line[p] == '"') {
      if (!q) {
        q = true;
      } else {
        q = false;
        char next = line[p + 1];
        if (next != '\0' && next != ',' && next != '\n' && next != '\r')
          return -1;
      }
    }
    if (line[p] == ',' && !q) {
      int end = p; // where field i - 1 ends
      if (p > 0 && line[p - 1] == '"') {
        line[p - 1] = '\0';
        end = p - 1;
      }
      starts.end(i - 1, end);
      if (line[p + 1] == '"') {
        line[p] = '\0';
        ++p;
        line[p] = '\0';
        q = true;
      }
      line[p] = '\0';
      starts.start(i, p + 1);
      if (i == n - 1) {
        size_t rest = std::strlen(line + p + 1);
        starts.end(i, p + 1 + static_cast<int>(rest));
        if (rest > 0 && line[p + rest] == '"') {
          line[p + rest] = '\0';
          starts.end(i, p + static_cast<int>(rest));
        }
      }
      ++i;
    }
    p = scanner.next(p + 1);
    if (line[p] == '\0') {
      if (i < n)
        starts.end(i - 1, p);
      break;
    }
  }
  return i;
}

// Every tab of the line becomes a NUL; the first n fields start at 0 and
// after the first n - 1 tabs.  The tabs are found a batch at a time.
template <typename Starts> int split_tabs_into(Starts &starts, int n, char *line) {
  starts.start(0, 0);
  const int length = static_cast<int>(std::strlen(line));
#if defined(__SSE2__)
  if constexpr (Starts::kTable) {
    if (length <= kLineBufferSize - 16) {
      const int fields = cut_at_tabs(line, length, starts.table(), n);
      starts.set_known_below(fields < n ? fields : n);
      return fields;
    }
  }
#endif
  constexpr int kBatch = 64;
  int tabs[kBatch];
  int fields = 1; // 1 + the tabs seen
  for (int from = 0;;) {
    const int found = find_separators(line, starts.wide(line), from, length, '\t', tabs, kBatch);
    for (int k = 0; k < found; ++k, ++fields) {
      const int p = tabs[k];
      line[p] = '\0';
      if (fields <= n)
        starts.end(fields - 1, p);
      if (fields < n)
        starts.start(fields, p + 1);
    }
    if (found < kBatch)
      break;
    from = tabs[found - 1] + 1;
  }
  if (fields <= n)
    starts.end(fields - 1, length);
  return fields;
}

// Writes NUL over the white space that ends the column of width characters
// at column; returns the index of its last other character (column - 1
// when there is none).
int cut_column_end(char *line, int column, int width) {
  int p = column + width - 1;
  for (; p >= column && is_space_char(static_cast<unsigned char>(line[p])); --p)
    line[p] = '\0';
  return p;
}

// Cuts the trailing white space off each full field of a fixed-length line
// over the columns of the record r.  A table, when given, gets every field's
// text at its column and the lengths of the tokens whose ends the cut shows.
int trim_columns(const RecordSet &r, char *line, int line_length, TableStarts *table) {
  const FLD *layout = r.layout;
  const int n = r.profile->field_count;
  // The first NUL of the line: a token that starts before it ends at its
  // trimmed end or there, whichever comes first.
  const int text_end = static_cast<int>(strnlen(line, static_cast<size_t>(line_length)));
  int covered = 0;      // where the columns so far end
  bool overlap = false; // a column starts inside an earlier one
  int full = 0;
  for (; full < n; ++full) {
    const FLD &f = layout[full];
    if (f.column + f.width > line_length)
      break;
    const int p = cut_column_end(line, f.column, f.width);
    overlap = overlap || f.column < covered;
    if (f.column + f.width > covered)
      covered = f.column + f.width;
    if (table != nullptr && f.column >= 0 && f.column < text_end) {
      table->start(full, f.column);
      table->end(full, p + 1 < text_end ? p + 1 : text_end);
    }
  }
  return overlap ? -full - 1 : full;
}

} // namespace

int split_csv(int *starts, int n, char *line) {
  FieldStarts into(starts, line);
  return split_csv_into(into, n, line);
}

int split_tabs(int *starts, int n, char *line) {
  FieldStarts into(starts, line);
  return split_tabs_into(into, n, line);
}

int trim_fixed(char *line, int line_length) {
  const int full = trim_columns(record(), line, line_length, nullptr);
  return full < 0 ? -full - 1 : full;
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

int split_scanner_line(LineScanner &s, char *line, InputFormat format, int length,
                       int text_length) {
  const RecordSet &r = LineTokenAccess::record(s);
  const FLD *layout = r.layout;
  const int n = r.profile->field_count;
  LineTokens &tokens = LineTokenAccess::tokens(s);
  const char **text = tokens.text;
  TableStarts table(tokens, line, is_scanner_line(s, line));
  int result;
  if (format == InputFormat::fixed) {
    if (tokens.columns_end > 0 && text_length == length && length >= tokens.columns_end) {
      // Every column lies whole on a line without a NUL, in order and apart:
      // each field's text is its column less the trailing white space, as
      // trim_columns cuts it, without its checks of each column.
      for (int i = 0; i < n; ++i) {
        const int column = layout[i].column;
        const auto size =
            static_cast<uint16_t>(cut_column_end(line, column, layout[i].width) + 1 - column);
        text[i] = line + column;
        tokens.length[i] = size;
        tokens.text_length[i] = size;
        tokens.raw_length[i] = size;
      }
      fill_line_tokens(s, line, first_fields(n), format);
      return n;
    }
    for (int i = 0; i < n; ++i) {
      const int at = layout[i].column;
      text[i] = at >= 0 && at < kLineBufferSize ? line + at : "";
    }
    result = trim_columns(r, line, length, &table);
    // Columns that overlap may cut into each other's text: measure them all.
    if (result < 0) {
      result = -result - 1;
      fill_line_tokens(s, line, 0, format);
      return result;
    }
  } else {
    if (format == InputFormat::tab)
      result = split_tabs_into(table, n, line);
    else if (text_length > 0)
      result = split_plain_csv(table, n, line, text_length);
    else
      result = split_csv_into(table, n, line);
    // A field that this line does not reach reads as the empty text (the
    // NUL that ends the line).  The first field starts at 0 unless a leading
    // quote moves it: a line that begins with a NUL (let through by -y)
    // leaves it there, and it reads as the empty text.
    for (uint64_t rest = first_fields(n) & ~table.started(); rest != 0; rest &= rest - 1) {
      const int i = std::countr_zero(rest);
      text[i] = i == 0 ? line : line + length;
    }
  }
  fill_line_tokens(s, line, table.known(), format);
  return result;
}

int split_line(InputFormat format, int length) {
  return split_scanner_line(thread_scanner(), line_buffer(), format, length, -1);
}

int split_line_at(char *line, InputFormat format, int length) {
  return split_scanner_line(thread_scanner(), line, format, length, -1);
}

int split_plain_line(char *line, InputFormat format, int length, int text_length) {
  return split_scanner_line(thread_scanner(), line, format, length, text_length);
}

void take_field_starts(const int *starts, int n) {
  char *line = line_buffer();
  const char **text = line_tokens().text;
  const int fields = record().profile->field_count;
  for (int i = 0; i < fields; ++i) {
    const int at = i < n ? starts[i] : -1;
    text[i] = at >= 0 && at < kLineBufferSize ? line + at : "";
  }
  fill_line_tokens(thread_scanner(), line, 0, InputFormat::comma);
}

int split_line() {
  return split_line(run_settings().input_format, run_counters().line_length);
}

} // namespace vora

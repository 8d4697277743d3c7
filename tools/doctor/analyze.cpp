// analyze.cpp - the pass over every line of a file, and the findings it
// gives: bounded counts and the first places of each kind of fault.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

#include "cli.h"
#include "reading.h"
#include "vora/reader.h"

namespace vora_doctor {

namespace fs = std::filesystem;

namespace {

// Characters of a line that the programs read at once.
constexpr size_t kLongestRead = vora::kLongestWholeLine;
// Once this many distinct values are kept, a new one is no longer stored, while the kept ones go
// on counting. add applies the same bound to the distinct field counts of a known record.
constexpr size_t kKeptValues = 50; // distinct RECIDs or institutions counted

// Lines with a thing, the first few of them.
struct Places {
  // count goes on past kListed while lines stops growing, so the two differ in a file with many
  // faults; messages take the number from count and the places from lines.
  unsigned long count = 0;
  std::vector<unsigned long> lines;
  void add(unsigned long line) {
    // The test sees count before this call raises it, so exactly the first kListed calls store a
    // line. A caller that adds once a byte, as for NUL, can store the same line more than once.
    if (count++ < kListed)
      lines.push_back(line);
  }
};

// A byte outside printable ASCII and where it stands.
struct BytePlace {
  unsigned long line;
  // Counted from 1, in bytes of the line as it stands in the file, including a byte-order mark
  // that the analysis skips.
  size_t column;
  // A zero-based index into the record's fields.
  int field; // -1 when no field is known
  std::string shown;
};

// A value shown as an example of its kind, with what its column had shown
// when it was read (its repair may depend on it).
struct Sample {
  std::string value;
  ColumnEvidence evidence;
};

// What a proportion column's earlier values may have said of the scale
// (a fraction seen, a number above 1), as an index of 0 to 3.
inline int scale_index(const ColumnEvidence &e) {
  return (e.fraction_seen ? 1 : 0) | (e.over_one ? 2 : 0);
}
constexpr int kScales = 4;

// What one field's values showed for one kind.
struct KindCount {
  Places places;
  // The values that cannot be repaired without a guess, by what the lines
  // before these may have shown of the column's scale (scale_index); the
  // lines of a whole file have index 0.
  unsigned long unrepairable[kScales] = {};
  std::vector<Sample> samples; // shown as "1 -> 01"
};

// The column's evidence after a's lines and then b's.
ColumnEvidence combined(const ColumnEvidence &a, const ColumnEvidence &b) {
  ColumnEvidence e;
  e.dmy_first_max = std::max(a.dmy_first_max, b.dmy_first_max);
  e.dmy_second_max = std::max(a.dmy_second_max, b.dmy_second_max);
  e.over_one = a.over_one || b.over_one;
  e.fraction_seen = a.fraction_seen || b.fraction_seen;
  e.date_forms = a.date_forms | b.date_forms;
  return e;
}

// Distinct values of a block's lines, found by hashing: a block keeps all
// of them, as which count depends on the lines before it.
struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};
using TallyIndex = std::unordered_map<std::string, size_t, ViewHash, std::equal_to<>>;

// finish reports the kinds in this order, and the options of the combined command are added in it
// too.
constexpr ValueKind kValueKinds[] = {ValueKind::whitespace, ValueKind::leading_zeros,
                                     ValueKind::number_format, ValueKind::date_format,
                                     ValueKind::scientific};

// last is the place in t of the value counted last: most lines of a
// return repeat their neighbour's RECID and INSTID, which are then counted
// without a search.
void tally(std::vector<Tally> &t, std::string_view value, unsigned long line, unsigned long &other,
           size_t &last, TallyIndex *index = nullptr) {
  if (last < t.size() && t[last].value == value) {
    ++t[last].lines;
    return;
  }
  if (index != nullptr) {
    const auto at = index->find(value);
    if (at != index->end()) {
      last = at->second;
      ++t[at->second].lines;
      return;
    }
    last = t.size();
    index->emplace(std::string(value), t.size());
    t.push_back({std::string(value), 1, line});
    return;
  }
  for (size_t k = 0; k < t.size(); ++k) {
    if (t[k].value == value) {
      last = k;
      ++t[k].lines;
      return;
    }
  }
  if (t.size() >= kKeptValues) {
    ++other;
    return;
  }
  last = t.size();
  t.push_back({std::string(value), 1, line});
}

// Whether the 16 bytes at p hold one below 32 or above 126.
inline bool block_outside(const char *p) {
  using Block = signed char __attribute__((vector_size(16)));
  Block w;
  // Copied rather than read through a cast pointer, as p may stand at any alignment. The caller
  // must make sure that 16 bytes are there.
  std::memcpy(&w, p, sizeof w);
  // Bytes above 127 are below 0 as signed characters.
  const Block outside = (w < 32) | (w == 127);
  // A lane that matched has all its bits set and the others are zero, so joining the two 64-bit
  // halves tells in one test whether any byte matched. A tab is below 32 and matches too; the byte
  // loop in add decides whether it is allowed.
  uint64_t halves[2];
  std::memcpy(halves, &outside, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether the 64 bytes at p hold one below 32 or above 126.
inline bool wide_block_outside(const char *p) {
  using Block = signed char __attribute__((vector_size(16)));
  Block w[4];
  std::memcpy(&w, p, sizeof w);
  const Block outside = (w[0] < 32) | (w[0] == 127) | (w[1] < 32) | (w[1] == 127) | (w[2] < 32) |
                        (w[2] == 127) | (w[3] < 32) | (w[3] == 127);
  uint64_t halves[2];
  std::memcpy(halves, &outside, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether the first field of text is a RECID (the quick test that most
// lines pass).
bool first_field_is_recid(std::string_view text, const Dialect &dialect) {
  if (dialect.delimiter == '\0')
    return vora_cli::record_of_recid(text.substr(0, 5)) != nullptr;
  return vora_cli::record_of_recid(cut_field(text.substr(0, 16), dialect.delimiter, 0)) != nullptr;
}

// The date forms of bits: "dd/mm/yyyy, yyyy-mm-dd or as serial numbers".
std::string date_forms_text(unsigned bits) {
  if ((bits & ~unsigned{kSlashDate | kIsoDate | kSerialDate}) == 0)
    return "dd/mm/yyyy, yyyy-mm-dd or as serial numbers";
  static constexpr std::pair<unsigned, const char *> kNames[] = {
      {kSlashDate, "dd/mm/yyyy"},     {kDottedDate, "dd.mm.yyyy"},
      {kIsoDate, "yyyy-mm-dd"},       {kYearFirst, "yyyy/mm/dd"},
      {kMonthName, "d-Mon-yyyy"},     {kShortYear, "dd/mm/yy or d-Mon-yy"},
      {kSerialDate, "serial numbers"}};
  std::vector<const char *> seen;
  for (const auto &[bit, name] : kNames) {
    if ((bits & bit) != 0)
      seen.push_back(name);
  }
  std::string text;
  for (size_t k = 0; k < seen.size(); ++k)
    text += std::string(k == 0 ? "" : k + 1 == seen.size() ? " or " : ", ") + seen[k];
  return text;
}

// "lines 3, 9 and 12" or "line 4": at most five, then how many more.
std::string list_lines(const Places &p) {
  constexpr size_t kInSentence = 5;
  const size_t shown = std::min(p.lines.size(), kInSentence);
  std::string text = p.count == 1 ? "line " : "lines ";
  for (size_t k = 0; k < shown; ++k) {
    // The last number is joined with "and" only when nothing follows it; otherwise the "and"
    // belongs to the count of the rest.
    if (k > 0)
      text += k + 1 == shown && p.count == shown ? " and " : ", ";
    text += std::to_string(p.lines[k]);
  }
  if (p.count > shown)
    text += " and " + with_commas(p.count - shown) + " more";
  return text;
}

} // namespace

struct Analyzer::State {
  const Dialect &dialect;
  std::string path;
  std::string dir;
  const RecordDomains *domains = nullptr;
  std::unique_ptr<FieldSplitter> splitter;
  unsigned long lines = 0;
  unsigned long lf = 0, crlf = 0, cr = 0;
  bool last_unended = false;
  Places empty;
  unsigned long trailing_empty = 0; // empty lines at the end so far
  Places long_lines;
  std::vector<BytePlace> bytes;
  unsigned long byte_count = 0, bytes_unmapped = 0;
  std::vector<int> byte_fields; // fields with such bytes
  Places nul;
  std::vector<BytePlace> nul_places;
  std::map<int, Tally> counts; // fields (characters, fixed) a line
  Places wrong_count, surplus_only, quotes, unconvertible;
  Places non_record, broken;      // lines that hold no record, or may be broken ones
  Places shifted;                 // lines one column off, as the head showed
  unsigned long extra_others = 0; // of them, lines with another value in the extra column
  std::vector<Tally> recids, institutions;
  unsigned long other_recids = 0, other_institutions = 0;
  KindCount kinds[5][kMaxFields];
  // By field: the values in the record's form that the spreadsheet forms
  // stand for.  A column that a spreadsheet rewrote has few of them; a
  // value or two of another form among many in the record's own is a
  // fault of the data, which the program reports, not of the export.
  unsigned long proper[kMaxFields] = {};
  std::string out; // classify_value's repaired text
  // A block of the file after its first (Analyzer::merge): its lines are
  // numbered from the block's first, none is line 1 or the header, and
  // every distinct value is counted, as the lines before tell which count.
  bool part = false;
  bool evidence_only = false; // only evidence_ is kept
  TallyIndex recid_index, institution_index;
  size_t recid_last = 0, institution_last = 0; // the places of the values counted last
  // The fields whose values are tested, each list in the record's order:
  // none that is free, and with evidence_only only the dates and
  // proportions (choose_tested).
  struct Tested {
    int field;
    const Domain *domain;
    bool zeros; // a code or number of fixed width: a leading zero is what a
                // spreadsheet takes off
  };
  Tested coded[kMaxFields] = {};  // the fields of Form::code
  Tested tested[kMaxFields] = {}; // the others
  int coded_count = 0, tested_count = 0;
  // The first five characters of the last line whose first field was a
  // RECID of five characters, unquoted: a line that opens with them and
  // then the delimiter holds the same RECID.
  char recid_seen[5] = {};
  char recid_delimiter = '\0';
  bool recid_known = false;

  explicit State(const Dialect &d) : dialect(d) {}
  // Whether the first field of text is a RECID: told at once when the line
  // opens as the last line with a RECID did.
  bool opens_with_recid(std::string_view text) {
    const char d = dialect.delimiter;
    if (recid_known && d == recid_delimiter && text.size() > 5 &&
        std::memcmp(text.data(), recid_seen, 5) == 0 && (d == '\0' || text[5] == d))
      return true;
    if (!first_field_is_recid(text, dialect))
      return false;
    // Kept when the first field is those five characters alone, unquoted.
    if (text.size() > 5 && (d == '\0' || text[5] == d) &&
        std::memchr(text.data(), '"', 5) == nullptr &&
        (d == '\0' || std::memchr(text.data(), d, 5) == nullptr)) {
      std::memcpy(recid_seen, text.data(), 5);
      recid_delimiter = d;
      recid_known = true;
    }
    return true;
  }
  void choose_tested() {
    coded_count = tested_count = 0;
    for (int f = 0; domains != nullptr && f < domains->count; ++f) {
      const Form form = domains->field[f].form;
      if (form == Form::code && !evidence_only)
        coded[coded_count++] = {f, &domains->field[f], true};
      else if (form != Form::free && form != Form::code &&
               (!evidence_only || form == Form::date || form == Form::proportion))
        tested[tested_count++] = {f, &domains->field[f], form == Form::digits};
    }
  }
  // Most lines repeat the RECID and INSTID of the line before.
  void recid(std::string_view v, unsigned long no) {
    if (recid_last < recids.size() && recids[recid_last].value == v) {
      ++recids[recid_last].lines;
      return;
    }
    tally(recids, v, no, other_recids, recid_last, part ? &recid_index : nullptr);
  }
  void institution(std::string_view v, unsigned long no) {
    if (institution_last < institutions.size() && institutions[institution_last].value == v) {
      ++institutions[institution_last].lines;
      return;
    }
    tally(institutions, v, no, other_institutions, institution_last,
          part ? &institution_index : nullptr);
  }
  // Counts a value of field f of kind k that classify_value found with
  // evidence e (ambiguous: it cannot be repaired without a guess), under
  // each scale the lines before may have shown.
  void unrepairable(KindCount &c, const Domain &d, std::string_view v, const ColumnEvidence &e,
                    bool ambiguous, bool counted) {
    if (!part || d.form != Form::proportion) {
      for (unsigned long &u : c.unrepairable)
        u += ambiguous && counted;
      return;
    }
    std::string scratch;
    for (int k = 0; k < kScales; ++k) {
      ColumnEvidence before;
      before.fraction_seen = (k & 1) != 0;
      before.over_one = (k & 2) != 0;
      bool a = false;
      classify_value(d, v, combined(before, e), scratch, a);
      c.unrepairable[k] += a && counted;
    }
  }
};

Analyzer::Analyzer(const Dialect &dialect, const std::string &path, const InspectOptions &options,
                   bool part, bool evidence_only)
    : s_(new State(dialect)) {
  s_->part = part;
  s_->evidence_only = evidence_only;
  s_->path = path;
  s_->dir = fs::path(path).parent_path().string();
  if (dialect.record != nullptr && !dialect.binary) {
    s_->domains = &record_domains(*dialect.record, s_->dir, options.lists_dir);
    s_->splitter = std::make_unique<FieldSplitter>(*dialect.record, dialect);
    evidence_.resize(static_cast<size_t>(s_->domains->count));
  }
  s_->choose_tested();
}

Analyzer::~Analyzer() {
  delete s_;
}

void Analyzer::reset() {
  State *fresh = new State(s_->dialect);
  fresh->part = s_->part;
  fresh->evidence_only = s_->evidence_only;
  fresh->path = std::move(s_->path);
  fresh->dir = std::move(s_->dir);
  fresh->domains = s_->domains;
  fresh->splitter = std::move(s_->splitter);
  fresh->choose_tested();
  delete s_;
  s_ = fresh;
  for (ColumnEvidence &e : evidence_)
    e = ColumnEvidence{};
}

namespace {

// Places of a block after those of the lines before it (at lines before).
void merge_places(Places &to, const Places &from, unsigned long before) {
  for (unsigned long l : from.lines) {
    if (to.lines.size() < kListed)
      to.lines.push_back(l + before);
  }
  to.count += from.count;
}

void merge_byte_places(std::vector<BytePlace> &to, const std::vector<BytePlace> &from,
                       unsigned long before) {
  for (const BytePlace &b : from) {
    if (to.size() < kListed)
      to.push_back({b.line + before, b.column, b.field, b.shown});
  }
}

// A block's distinct values, in the order it first saw them, after those
// of the lines before it: a value new to them is kept while fewer than
// cap are, as it would have been line by line.
void merge_tallies(std::vector<Tally> &to, unsigned long &other, const std::vector<Tally> &from,
                   unsigned long from_other, unsigned long before, size_t cap) {
  for (const Tally &t : from) {
    const auto at = std::ranges::find(to, t.value, &Tally::value);
    if (at != to.end())
      at->lines += t.lines;
    else if (to.size() < cap)
      to.push_back({t.value, t.lines, t.first_line + before});
    else
      other += t.lines;
  }
  other += from_other;
}

} // namespace

void Analyzer::merge(const Analyzer &block) {
  State &s = *s_;
  const State &b = *block.s_;
  if (b.lines == 0)
    return;
  const unsigned long before = s.lines;
  s.lines += b.lines;
  s.lf += b.lf;
  s.crlf += b.crlf;
  s.cr += b.cr;
  s.last_unended = b.last_unended;
  merge_places(s.empty, b.empty, before);
  s.trailing_empty = b.trailing_empty == b.lines ? s.trailing_empty + b.lines : b.trailing_empty;
  merge_places(s.long_lines, b.long_lines, before);
  merge_byte_places(s.bytes, b.bytes, before);
  s.byte_count += b.byte_count;
  s.bytes_unmapped += b.bytes_unmapped;
  for (int f : b.byte_fields) {
    if (std::ranges::find(s.byte_fields, f) == s.byte_fields.end())
      s.byte_fields.push_back(f);
  }
  merge_places(s.nul, b.nul, before);
  merge_byte_places(s.nul_places, b.nul_places, before);
  // Fields a line, in the order the block first saw each count.
  std::vector<std::pair<int, Tally>> counts(b.counts.begin(), b.counts.end());
  std::ranges::sort(counts, {}, [](const auto &c) { return c.second.first_line; });
  for (const auto &[n, t] : counts) {
    const auto at = s.counts.find(n);
    if (at != s.counts.end())
      at->second.lines += t.lines;
    else if (s.domains == nullptr || s.counts.size() < kKeptValues)
      s.counts[n] = {t.value, t.lines, t.first_line + before};
  }
  merge_places(s.wrong_count, b.wrong_count, before);
  merge_places(s.surplus_only, b.surplus_only, before);
  merge_places(s.quotes, b.quotes, before);
  merge_places(s.unconvertible, b.unconvertible, before);
  merge_places(s.non_record, b.non_record, before);
  merge_places(s.broken, b.broken, before);
  merge_places(s.shifted, b.shifted, before);
  s.extra_others += b.extra_others;
  merge_tallies(s.recids, s.other_recids, b.recids, b.other_recids, before, kKeptValues);
  merge_tallies(s.institutions, s.other_institutions, b.institutions, b.other_institutions, before,
                kKeptValues);
  for (size_t f = 0; f < evidence_.size(); ++f) {
    const ColumnEvidence &e = evidence_[f];
    const int scale = scale_index(e);
    for (int k = 0; k < 5; ++k) {
      KindCount &to = s.kinds[k][f];
      const KindCount &from = b.kinds[k][f];
      merge_places(to.places, from.places, before);
      to.unrepairable[0] += from.unrepairable[scale];
      for (const Sample &x : from.samples) {
        if (to.samples.size() < 3)
          to.samples.push_back({x.value, combined(e, x.evidence)});
      }
    }
    s.proper[f] += b.proper[f];
  }
  for (size_t f = 0; f < evidence_.size(); ++f)
    evidence_[f] = combined(evidence_[f], block.evidence_[f]);
}

void Analyzer::add(std::string_view text, LineEnd end, unsigned long no,
                   const FieldSplitter *split) {
  State &s = *s_;
  s.lines = no;
  s.lf += end == LineEnd::lf;
  s.crlf += end == LineEnd::crlf;
  s.cr += end == LineEnd::cr;
  s.last_unended = end == LineEnd::none;
  size_t skip = 0;
  if (no == 1 && !s.part && s.dialect.bom && text.starts_with("\xEF\xBB\xBF"))
    skip = 3;
  text.remove_prefix(skip);
  if (text.empty()) {
    s.empty.add(no);
    ++s.trailing_empty;
    return;
  }
  s.trailing_empty = 0;
  if (no == s.dialect.header_line && !s.part)
    return;
  if (s.domains != nullptr && s.dialect.records_among && !s.opens_with_recid(text)) {
    const LineHolds holds = line_holds(*s.domains, s.dialect, text);
    if (holds == LineHolds::no_record) {
      s.non_record.add(no);
      return;
    }
    if (holds == LineHolds::broken)
      s.broken.add(no);
  }
  if (text.size() > kLongestRead)
    s.long_lines.add(no);

  // Bytes outside printable ASCII, sixteen at a time where none is.
  const bool tabs_allowed = s.dialect.delimiter == '\t';
  // Notes the byte at k, outside printable ASCII; returns the bytes it takes.
  const auto note = [&](size_t k) -> size_t {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == 0) {
      if (s.nul.count < kListed)
        s.nul_places.push_back({no, k + 1 + skip, -1, ""});
      s.nul.add(no);
      return 1;
    }
    const Decoded d = decode_byte(text, k);
    int field = -1;
    if (s.domains != nullptr) {
      if (s.dialect.format == Format::fixed) {
        int at = 0;
        for (int f = 0; f < s.domains->count; ++f) {
          if (static_cast<int>(k) < at + s.domains->field[f].width) {
            field = f;
            break;
          }
          at += s.domains->field[f].width;
        }
      } else {
        field = static_cast<int>(
            std::count(text.begin(), text.begin() + static_cast<long>(k), s.dialect.delimiter));
        if (field >= s.domains->count)
          field = -1;
      }
    }
    if (s.byte_count < kListed)
      s.bytes.push_back({no, k + 1 + skip, field, d.shown});
    ++s.byte_count;
    s.bytes_unmapped += d.ascii == nullptr;
    if (field >= 0 &&
        std::find(s.byte_fields.begin(), s.byte_fields.end(), field) == s.byte_fields.end())
      s.byte_fields.push_back(field);
    return static_cast<size_t>(d.bytes);
  };
  for (size_t k = 0; k < text.size() && !s.evidence_only;) {
    if (k + 64 <= text.size() && !wide_block_outside(text.data() + k)) {
      k += 64;
      continue;
    }
    if (k + 16 <= text.size() && !block_outside(text.data() + k)) {
      k += 16;
      continue;
    }
    const size_t stop = std::min(text.size(), k + 16);
    while (k < stop) {
      const unsigned char c = static_cast<unsigned char>(text[k]);
      if ((c >= 32 && c <= 126) || (c == '\t' && tabs_allowed))
        ++k;
      else
        k += note(k);
    }
  }

  if (s.domains == nullptr && s.evidence_only)
    return;
  if (s.domains == nullptr) {
    const int n =
        s.dialect.delimiter == '\0'
            ? static_cast<int>(text.size())
            : static_cast<int>(std::count(text.begin(), text.end(), s.dialect.delimiter)) + 1;
    Tally &t = s.counts[n];
    if (t.lines++ == 0)
      t.first_line = no;
    const std::string_view recid =
        text.substr(0, std::min(text.find(s.dialect.delimiter), size_t{5}));
    s.recid(recid, no);
    return;
  }
  if (split == nullptr && !s.splitter->split(text))
    return;
  const FieldSplitter &sp = split != nullptr ? *split : *s.splitter;
  if (sp.unconvertible())
    s.unconvertible.add(no);
  const int n = s.domains->count;
  const int count = sp.count();
  if (count < 0) {
    s.quotes.add(no);
    return;
  }
  if (s.part || s.counts.size() < kKeptValues || s.counts.count(count) > 0) {
    Tally &t = s.counts[count];
    if (t.lines++ == 0)
      t.first_line = no;
  }
  const bool fixed = s.dialect.format == Format::fixed;
  const Dialect &dialect = s.dialect;
  if (!fixed && !dialect.missing.empty() && count == n - 1) {
    // No value is read in the field it belongs to.
    s.shifted.add(no);
    s.recid(sp.field(0), no);
    return;
  }
  if (!fixed && dialect.extra_column >= 0 && count == n + 1) {
    s.shifted.add(no);
    s.extra_others += sp.field(dialect.extra_column) != dialect.extra_value;
    if (dialect.order.empty()) {
      s.recid(sp.field(0), no);
      return;
    }
  }
  const int wanted = fixed ? s.domains->record_length : dialect.columns > 0 ? dialect.columns : n;
  if (count != wanted) {
    s.wrong_count.add(no);
    if (count > wanted && !fixed && sp.surplus_empty())
      s.surplus_only.add(no);
    if (count < wanted)
      return;
  }
  const int *order = s.dialect.order.empty() ? nullptr : s.dialect.order.data();
  const auto column = [order](int f) { return order == nullptr ? f : order[f]; };
  if (!s.evidence_only) {
    s.recid(sp.field(column(0)), no);
    if (n > 1)
      s.institution(sp.field(column(1)), no);
  }
  // A value that does not fit its field: what it shows of its column,
  // and the repair it needs.
  const auto unfit = [&](int f, const Domain &d, std::string_view v) {
    ColumnEvidence &e = evidence_[static_cast<size_t>(f)];
    note_evidence(d, v, e);
    if (s.evidence_only)
      return;
    bool ambiguous = false;
    ValueKind k = classify_value(d, v, e, s.out, ambiguous);
    if (k == ValueKind::whitespace && fixed)
      return;
    if (k == ValueKind::whitespace) {
      // The value inside the spaces may need more.
      const std::string inner = s.out;
      bool inner_ambiguous = false;
      const ValueKind k2 = classify_value(d, inner, e, s.out, inner_ambiguous);
      if (k2 != ValueKind::none) {
        KindCount &c2 = s.kinds[static_cast<int>(k2) - 1][f];
        c2.places.add(no);
        s.unrepairable(c2, d, inner, e, inner_ambiguous, true);
      }
      s.out = inner;
    }
    if (k == ValueKind::none)
      return;
    KindCount &c = s.kinds[static_cast<int>(k) - 1][f];
    c.places.add(no);
    // A date whose day and month the whole column tells apart is counted
    // at the end, when the column has told.
    s.unrepairable(c, d, v, e, ambiguous, !(k == ValueKind::date_format && order_undecided(v)));
    if (c.samples.size() < 3)
      c.samples.push_back({std::string(v), e});
  };
  // Free fields are never tested, and with evidence_only only dates and
  // proportions, which alone tell their column anything.  Each field's
  // counts are its own, so the coded fields, most of a record, are tested
  // first in a loop of their own (s.coded), then the others (s.tested).
  for (int t = 0; t < s.coded_count; ++t) {
    const State::Tested &tested = s.coded[t];
    const std::string_view v = sp.field(column(tested.field));
    // A code with a leading zero is one a spreadsheet would have changed.
    if (vora::list_contains(*tested.domain->list, v))
      s.proper[tested.field] += v.size() > 1 && v[0] == '0';
    else
      unfit(tested.field, *tested.domain, v);
  }
  for (int t = 0; t < s.tested_count; ++t) {
    const State::Tested &tested = s.tested[t];
    const int f = tested.field;
    const Domain &d = *tested.domain;
    const std::string_view v = sp.field(column(f));
    if (fits(d, v)) {
      // A value in the record's form that a spreadsheet would have changed
      // too: a date, a proportion, a number with a leading zero.
      s.proper[f] += tested.zeros ? v.size() > 1 && v[0] == '0' : v[0] != 'X';
      continue;
    }
    unfit(f, d, v);
  }
}

// The findings of one pass, built kind by kind from what the lines showed.
struct Analyzer::Report {
  State &s;
  const Dialect &dialect;
  Inspection &found;
  std::string base;                 // "vora fix FILE -o FILE-fixed"
  std::vector<std::string> options; // of the one command
  unsigned long data_lines = 0;     // lines that are neither empty nor the header

  void add_option(const std::string &o) {
    if (std::find(options.begin(), options.end(), o) == options.end())
      options.push_back(o);
  }
  std::string field_name(int f) const {
    return s.domains != nullptr && f >= 0 && f < s.domains->count
               ? std::string(s.domains->field[f].name)
               : std::string();
  }
  void add(Finding f) { found.findings.push_back(std::move(f)); }
};

namespace {

// A finding of kind k with its word and usual severity; with fix, the
// command that repairs it; with advised, the table's advice.
Finding finding_of(Kind k, const std::string &fix = "", bool advised = false) {
  const FindingKind &e = finding_kind(k);
  Finding f;
  f.kind = e.word;
  f.severity = e.severity;
  f.fix = fix;
  if (advised)
    f.advice = e.advice;
  return f;
}

void places_of(const Places &p, Finding &f) {
  f.lines = p.lines;
  f.line_count = p.count;
}

// "line 4" for each place, then how many more.
void line_details(const Places &p, Finding &f) {
  for (unsigned long l : p.lines)
    f.details.push_back("line " + std::to_string(l));
  if (p.count > p.lines.size())
    f.details.push_back("... and " + with_commas(p.count - p.lines.size()) + " more");
}

} // namespace

void Analyzer::find_encoding(Report &r) {
  const Dialect &dialect = r.dialect;
  if (dialect.encoding == Encoding::bytes)
    return;
  Finding f = finding_of(Kind::encoding, r.base);
  f.lines = {1};
  f.line_count = r.s.lines;
  f.message = std::string("The file is written in ") + encoding_name(dialect.encoding) +
              (dialect.encoding_bom ? " (told by its byte-order mark)" : "") +
              ", two bytes a character: the programs read one byte a character and stop at "
              "line 1; the copy is written one byte a character";
  r.add(f);
}

void Analyzer::find_bom(Report &r) {
  if (!r.dialect.bom)
    return;
  Finding f = finding_of(Kind::bom, r.base);
  f.lines = {1};
  f.line_count = 1;
  f.message = "Byte-order mark at the start of the file (EF BB BF): the program stops at line 1";
  r.add(f);
}

void Analyzer::find_line_ends(Report &r) {
  const State &s = r.s;
  const int end_kinds = (s.lf > 0) + (s.crlf > 0) + (s.cr > 0);
  if (s.cr == 0 && end_kinds <= 1)
    return;
  Finding f = finding_of(Kind::line_ends, r.base);
  f.severity = s.cr > 0 ? Severity::stop : Severity::note;
  f.line_count = s.lines;
  f.message = s.cr > 0 && end_kinds == 1
                  ? "Lines end with CR alone: the programs end a line at LF only, so they read the "
                    "file as one line and stop at the first CR"
                  : "Mixed line ends (LF on " + lines_text(s.lf) + ", CR LF on " +
                        lines_text(s.crlf) + ", CR alone on " + lines_text(s.cr) +
                        "): the programs end a line at LF only";
  r.add(f);
}

void Analyzer::find_empty_lines(Report &r) {
  const State &s = r.s;
  if (s.empty.count == 0)
    return;
  Finding f = finding_of(Kind::empty_lines, r.base);
  places_of(s.empty, f);
  f.message = s.empty.count == 1 ? "One line is empty" : lines_text(s.empty.count) + " are empty";
  f.message += s.trailing_empty == s.empty.count ? " at the end of the file" : "";
  line_details(s.empty, f);
  r.add(f);
}

void Analyzer::find_header_row(Report &r) {
  if (!r.dialect.header)
    return;
  Finding f = finding_of(Kind::header_row, r.base);
  f.lines = {r.dialect.header_line};
  f.line_count = 1;
  f.message = "Line " + std::to_string(r.dialect.header_line) +
              " holds the record's field names, which the program reads as a record";
  r.add(f);
}

void Analyzer::find_non_record_lines(Report &r) {
  const State &s = r.s;
  if (s.non_record.count == 0)
    return;
  Finding f = finding_of(Kind::non_record_lines, r.base);
  places_of(s.non_record, f);
  f.message = lines_text(s.non_record.count) + " (" + list_lines(s.non_record) + ") " +
              (s.non_record.count == 1 ? "holds" : "hold") +
              " no record: no RECID, no staff identifier, and too few values that fit the "
              "record's fields (a title, a description row, a totals line, a note)";
  if (s.broken.count > 0)
    f.message += "; " + list_lines(s.broken) +
                 " may be a broken record (no RECID and no staff identifier, but most values "
                 "fit) and " +
                 (s.broken.count == 1 ? "stays" : "stay");
  line_details(s.non_record, f);
  r.add(f);
}

void Analyzer::find_delimiter(Report &r) {
  const Dialect &dialect = r.dialect;
  if (dialect.delimiter != ';' && dialect.delimiter != '|')
    return;
  Finding f = finding_of(Kind::delimiter, r.base);
  f.line_count = r.data_lines;
  f.message = std::string("The fields are separated by '") + dialect.delimiter +
              "', which the programs do not read: they read commas (-tc), tabs (-tt) or fixed "
              "columns (-tf)";
  const Places &unconvertible = r.s.unconvertible;
  if (unconvertible.count > 0) {
    places_of(unconvertible, f);
    f.message += "; " + list_lines(unconvertible) +
                 " hold a double quote inside a value, which the comma format cannot hold";
    f.fix.clear();
    f.advice = finding_kind(Kind::delimiter).advice;
  }
  r.add(f);
}

void Analyzer::find_record(Report &r) {
  const Dialect &dialect = r.dialect;
  if (dialect.record == nullptr) {
    Finding f = finding_of(Kind::unknown_record, "", true);
    f.message = "No line has the RECID of a contract (81047) or person (81046) record";
    r.add(f);
    return;
  }
  if (dialect.expected == nullptr || dialect.expected == dialect.record)
    return;
  Finding f = finding_of(Kind::wrong_record);
  f.line_count = r.data_lines;
  const vora_cli::KitRecord &rec = *dialect.record, &e = *dialect.expected;
  const std::string other_dir = "../" + std::string(rec.kind);
  std::error_code ec;
  const bool there = fs::is_directory(fs::path(r.s.dir.empty() ? "." : r.s.dir) / other_dir, ec);
  f.message = "The lines hold " + std::string(rec.kind) + " records (RECID " +
              std::string(rec.code) + ", " + std::to_string(rec.rule_set().profile->field_count) +
              " fields), not " + std::string(e.kind) + " records: validate them with " +
              std::string(rec.code) + (there ? ", in " + other_dir : "");
  f.advice = "move the file to the " + std::string(rec.kind) + " directory" +
             (there ? " (" + other_dir + ")" : "") + " and run " + std::string(rec.code);
  r.add(f);
}

void Analyzer::find_quotes(Report &r) {
  const Places &quotes = r.s.quotes;
  if (quotes.count == 0)
    return;
  Finding f = finding_of(Kind::quotes, "", true);
  places_of(quotes, f);
  f.message =
      "A double quote inside a value on " + list_lines(quotes) + ": the program stops there";
  r.add(f);
}

void Analyzer::find_column_shift(Report &r) {
  const State &s = r.s;
  const Dialect &dialect = r.dialect;
  if (s.shifted.count == 0 || s.domains == nullptr)
    return;
  Finding f = finding_of(Kind::column_shift);
  places_of(s.shifted, f);
  const std::string where = lines_text(s.shifted.count) + " (" + list_lines(s.shifted) + ")";
  if (dialect.extra_column >= 0) {
    const int c = dialect.extra_column;
    f.message = "Column " + std::to_string(c + 1) + " on " + where +
                " is no field of the record: every later value stands one place to the right";
    // The fields it puts one place off.
    for (int fld = c; fld < s.domains->count; ++fld)
      f.fields.push_back(r.field_name(fld));
    if (!dialect.order.empty() && s.extra_others == 0) {
      f.message +=
          dialect.extra_value.empty()
              ? "; its values are all empty"
              : "; its values are all '" + vora_cli::shown_bytes(dialect.extra_value) + "'";
      const std::string option =
          std::string(finding_kind(Kind::column_shift).option) + " " + columns_list(dialect.order);
      f.fix = r.base + " " + option;
      r.add_option(option);
    } else {
      f.advice = finding_kind(Kind::column_shift).advice;
    }
  } else {
    std::string names;
    for (size_t k = 0; k < dialect.missing.size(); ++k) {
      const int m = dialect.missing[k];
      f.fields.push_back(r.field_name(m));
      names += (k == 0                            ? ""
                : k + 1 == dialect.missing.size() ? " or "
                                                  : ", ") +
               r.field_name(m) + " (field " + std::to_string(m + 1) + ")";
    }
    f.message = "A field is missing on " + where + ": " + names +
                "; every later value stands one place to the left";
    f.advice = "export every field of the record, in its order, with " +
               (dialect.missing.size() == 1 ? r.field_name(dialect.missing[0]) : names);
  }
  r.add(f);
}

void Analyzer::find_field_count(Report &r) {
  const State &s = r.s;
  if (s.wrong_count.count == 0 || s.domains == nullptr)
    return;
  const bool fixed = r.dialect.format == Format::fixed;
  const int wanted = fixed ? s.domains->record_length : s.domains->count;
  Finding f = finding_of(Kind::field_count);
  places_of(s.wrong_count, f);
  f.message = lines_text(s.wrong_count.count) + " (" + list_lines(s.wrong_count) + ") " +
              (s.wrong_count.count == 1 ? "has" : "have") + " other than the record's " +
              std::to_string(wanted) + (fixed ? " characters" : " fields");
  if (s.surplus_only.count == s.wrong_count.count) {
    f.message += ": the surplus is only empty trailing fields";
    f.fix = r.base;
  } else {
    f.advice = finding_kind(Kind::field_count).advice;
  }
  r.add(f);
}

void Analyzer::find_non_ascii(Report &r) {
  const State &s = r.s;
  if (s.byte_count == 0)
    return;
  Finding f = finding_of(Kind::non_ascii);
  std::vector<unsigned long> ls;
  for (const BytePlace &b : s.bytes) {
    if (ls.empty() || ls.back() != b.line)
      ls.push_back(b.line);
    f.details.push_back("line " + std::to_string(b.line) + ", column " + std::to_string(b.column) +
                        (b.field >= 0 ? ", " + r.field_name(b.field) : "") + ": " + b.shown);
  }
  if (s.byte_count > s.bytes.size())
    f.details.push_back("... and " + with_commas(s.byte_count - s.bytes.size()) + " more");
  f.lines = ls;
  f.line_count = ls.size();
  for (int fld : s.byte_fields)
    f.fields.push_back(r.field_name(fld));
  f.message = (s.byte_count == 1 ? std::string("One character")
                                 : with_commas(s.byte_count) + " characters") +
              " outside printable ASCII (the programs accept only 32 to 126" +
              (r.dialect.delimiter == '\t' ? ", and the tab between fields" : "") + ")";
  const char *option = finding_kind(Kind::non_ascii).option;
  if (s.bytes_unmapped == 0) {
    f.fix = r.base + " " + option;
    r.add_option(option);
  } else {
    f.advice = finding_kind(Kind::non_ascii).advice;
  }
  r.add(f);
}

void Analyzer::find_nul_bytes(Report &r) {
  const State &s = r.s;
  if (s.nul.count == 0)
    return;
  Finding f = finding_of(Kind::nul_bytes, "", true);
  places_of(s.nul, f);
  f.message = with_commas(s.nul.count) + " NUL byte" + (s.nul.count == 1 ? "" : "s");
  for (const BytePlace &b : s.nul_places)
    f.details.push_back("line " + std::to_string(b.line) + ", column " + std::to_string(b.column));
  r.add(f);
}

void Analyzer::find_long_lines(Report &r) {
  const Places &long_lines = r.s.long_lines;
  if (long_lines.count == 0)
    return;
  Finding f = finding_of(Kind::long_lines, "", true);
  places_of(long_lines, f);
  f.message = lines_text(long_lines.count) + " over " + with_commas(kLongestRead) +
              " characters, which the programs read in pieces";
  for (unsigned long l : long_lines.lines)
    f.details.push_back("line " + std::to_string(l));
  r.add(f);
}

void Analyzer::find_column_order(Report &r) {
  const Dialect &dialect = r.dialect;
  if (dialect.moved.empty() || r.s.domains == nullptr)
    return;
  Finding f = finding_of(Kind::column_order);
  f.line_count = r.data_lines;
  const std::string list = columns_list(dialect.order);
  std::string pairs;
  const std::vector<int> &order = dialect.order;
  const int n = r.s.domains->count;
  std::vector<bool> told(static_cast<size_t>(n), false);
  for (int fld : dialect.moved) {
    f.fields.push_back(r.field_name(fld));
    const int c = order[static_cast<size_t>(fld)];
    if (told[static_cast<size_t>(fld)])
      continue;
    told[static_cast<size_t>(fld)] = true;
    if (!pairs.empty())
      pairs += "; ";
    if (order[static_cast<size_t>(c)] == fld) {
      told[static_cast<size_t>(c)] = true;
      pairs += "columns " + std::to_string(std::min(fld, c) + 1) + " and " +
               std::to_string(std::max(fld, c) + 1) +
               " look swapped: " + r.field_name(std::min(fld, c)) + " and " +
               r.field_name(std::max(fld, c));
    } else {
      pairs += "column " + std::to_string(c + 1) + " holds " + r.field_name(fld);
    }
  }
  f.message = "The columns' contents fit other fields better than their own: " + pairs;
  const std::string option = std::string(finding_kind(Kind::column_order).option) + " " + list;
  f.fix = r.base + " " + option;
  r.add_option(option);
  r.add(f);
}

void Analyzer::find_values(Report &r, ValueKind k) {
  State &s = r.s;
  Finding f = finding_of(value_finding_kind(k));
  Places all;
  unsigned long unrepairable = 0;
  unsigned date_forms = 0; // of the fields listed
  bool proportions = true; // every field listed is a proportion
  for (int fld = 0; fld < s.domains->count; ++fld) {
    KindCount &c = s.kinds[static_cast<int>(k) - 1][fld];
    if (c.places.count == 0)
      continue;
    if ((k == ValueKind::leading_zeros || k == ValueKind::number_format ||
         k == ValueKind::date_format) &&
        c.places.count <= s.proper[fld])
      continue;
    // A spreadsheet takes the zeros off every number that had them; a lone
    // number short of its width among many is a fault of the data.
    if (s.domains->field[fld].form == Form::digits &&
        (k == ValueKind::leading_zeros || k == ValueKind::number_format) &&
        (c.places.count < 2 || c.places.count * 100 < r.data_lines))
      continue;
    f.fields.push_back(r.field_name(fld));
    const ColumnEvidence &e = evidence_[static_cast<size_t>(fld)];
    date_forms |= e.date_forms;
    proportions = proportions && s.domains->field[fld].form == Form::proportion;
    unsigned long left = c.unrepairable[0];
    if (k == ValueKind::date_format && e.dmy_first_max <= 12 && e.dmy_second_max <= 12 &&
        e.dmy_first_max > 0)
      left = c.places.count; // no value tells the day from the month
    unrepairable += left;
    for (unsigned long l : c.places.lines)
      all.lines.push_back(l);
    all.count += c.places.count;
    for (const Sample &v : c.samples) {
      bool ambiguous = false;
      classify_value(s.domains->field[fld], v.value, v.evidence, s.out, ambiguous);
      f.details.push_back(r.field_name(fld) + ": " + vora_cli::shown_bytes(v.value) +
                          (ambiguous ? "" : " -> " + vora_cli::shown_bytes(s.out)));
    }
  }
  if (all.count == 0)
    return;
  std::ranges::sort(all.lines);
  all.lines.erase(std::unique(all.lines.begin(), all.lines.end()), all.lines.end());
  if (all.lines.size() > kListed)
    all.lines.resize(kListed);
  places_of(all, f);
  std::string fields;
  for (const std::string &name : f.fields)
    fields += (fields.empty() ? "" : ", ") + name;
  const std::string count = with_commas(all.count) + (all.count == 1 ? " value" : " values");
  const std::string are = all.count == 1 ? " is" : " are";
  switch (k) {
  case ValueKind::whitespace:
    f.message =
        count + " of " + fields + (all.count == 1 ? " stands" : " stand") + " between spaces";
    break;
  case ValueKind::leading_zeros:
    f.message = count + " of " + fields +
                " lost their leading zeros (1 for 01): padded with zeros to the field's width "
                "they are valid entries";
    break;
  case ValueKind::number_format:
    f.message =
        count + " of " + fields + are +
        (proportions ? " written as a spreadsheet writes numbers (50, 50.00, 0.5), not 050.0"
                     : " written as a spreadsheet writes numbers (without their leading "
                       "zeros, with thousands separators or a decimal comma), not in "
                       "the field's own form (050.0, 0004324)");
    break;
  case ValueKind::date_format:
    f.message = count + " of " + fields + are + " dates written " + date_forms_text(date_forms) +
                ", not yyyymmdd";
    if (unrepairable > 0)
      f.message += "; " + with_commas(unrepairable) +
                   ((date_forms & kShortYear) != 0
                        ? " cannot be read without a guess (the day and month could be either "
                          "way round, or the year has two digits)"
                        : " cannot be read without a guess (the day and month could be either "
                          "way round)");
    break;
  case ValueKind::scientific:
    f.message = count + " of " + fields + are +
                " written in scientific notation (4.61E+12): the digits are lost";
    break;
  case ValueKind::none:
    break;
  }
  const FindingKind &entry = finding_kind(value_finding_kind(k));
  if (entry.repair == Repair::none || unrepairable == all.count) {
    // Nothing of it can be repaired: the kind's own advice (the dates'
    // for dates, the values that stay for numbers).
    f.advice = entry.advice;
  } else {
    std::string o = entry.option;
    if (!r.dialect.order.empty())
      for (const std::string &x : r.options)
        if (x.starts_with("--columns"))
          o = x + " " + o;
    f.fix = r.base + " " + o;
    r.add_option(entry.option);
    if (unrepairable > 0)
      f.advice = finding_kind(Kind::number_format).advice;
  }
  r.add(f);
}

void Analyzer::finish(Inspection &found) {
  State &s = *s_;
  const Dialect &dialect = s.dialect;
  found.lines = s.lines;
  found.record = dialect.record;
  found.expected = dialect.expected;
  found.format = dialect.format;
  found.delimiter = dialect.delimiter == '\0' ? ',' : dialect.delimiter;
  found.lf = s.lf;
  found.crlf = s.crlf;
  found.cr = s.cr;
  found.last_unended = s.last_unended;
  for (const auto &[n, t] : s.counts)
    found.field_counts.push_back({std::to_string(n), t.lines, t.first_line});
  const auto by_lines = [](const Tally &a, const Tally &b) { return a.lines > b.lines; };
  std::ranges::stable_sort(found.field_counts, by_lines);
  found.recids = s.recids;
  std::ranges::stable_sort(found.recids, by_lines);
  found.institutions = s.institutions;
  std::ranges::stable_sort(found.institutions, by_lines);
  found.other_institutions = s.other_institutions;
  const std::string &path = found.path;
  Report r{s,     dialect,
           found, "vora fix " + shell_word(path) + " -o " + shell_word(fixed_name(path)),
           {},    0};
  r.data_lines = s.lines - s.empty.count - (dialect.header ? 1 : 0) - s.non_record.count;

  if (s.lines == 0) {
    Finding f = finding_of(Kind::empty_file, "", true);
    f.message = "The file is empty";
    r.add(f);
    found.blocked = true;
    return;
  }
  find_encoding(r);
  find_bom(r);
  find_line_ends(r);
  find_empty_lines(r);
  find_header_row(r);
  find_non_record_lines(r);
  find_delimiter(r);
  find_record(r);
  find_quotes(r);
  find_column_shift(r);
  find_field_count(r);
  find_non_ascii(r);
  find_nul_bytes(r);
  find_long_lines(r);
  // Columns first: while the columns do not line up, no value is read in
  // its own field, so no value finding is made and no value repair offered.
  if (columns_line_up(r)) {
    find_column_order(r);
    if (s.domains != nullptr)
      for (const ValueKind k : kValueKinds)
        find_values(r, k);
  }
  finish_commands(r);
}

bool Analyzer::columns_line_up(const Report &r) const {
  const State &s = *s_;
  for (const Finding &f : r.found.findings) {
    if (f.kind == finding_kind(Kind::column_shift).word && f.fix.empty())
      return false;
  }
  // A field count that no repair mends on most lines.
  const unsigned long unmended = s.wrong_count.count - s.surplus_only.count;
  return unmended * 2 <= r.data_lines;
}

void Analyzer::finish_commands(Report &r) {
  Inspection &found = r.found;
  const Dialect &dialect = r.dialect;
  const std::string &path = found.path;
  const auto most = [&](unsigned long n) { return n * 2 > r.data_lines; };
  // Severity of the value kinds: those that fail most lines block.
  for (const Finding &f : found.findings) {
    if (f.severity == Severity::stop || (f.severity == Severity::fail && most(f.line_count)))
      found.blocked = true;
  }
  bool any_fix = false;
  for (const Finding &f : found.findings)
    any_fix = any_fix || !f.fix.empty();
  if (any_fix) {
    found.fix_command = r.base;
    // --columns first, so that the value repairs read the fields in order.
    std::ranges::stable_sort(r.options, [](const std::string &a, const std::string &b) {
      return a.starts_with("--columns") && !b.starts_with("--columns");
    });
    for (const std::string &o : r.options)
      found.fix_command += " " + o;
    found.fix_options = r.options;
  }
  // Fixed columns are the format only when the lines have the record's
  // length; a file of other lines has no format the programs read.
  const RecordDomains *domains = r.s.domains;
  found.format_known = dialect.format != Format::fixed || domains == nullptr ||
                       (!found.field_counts.empty() &&
                        found.field_counts[0].value == std::to_string(domains->record_length));
  if (dialect.record != nullptr && found.format_known) {
    const size_t slash = path.rfind('/');
    found.run_dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(found.run_dir.size());
    found.run_command = std::string(dialect.record->code) + " " + shell_word(name) +
                        (dialect.format == Format::tab     ? " -tt"
                         : dialect.format == Format::fixed ? " -tf"
                                                           : "");
  }
}

bool inspect_file(const std::string &path, const InspectOptions &options, Inspection &found,
                  std::string &problem) {
  found = Inspection{};
  found.path = path;
  if (!options.record.empty() && vora_cli::find_kit_record(options.record) == nullptr) {
    problem = "--record: '" + options.record + "' is not contract or person";
    return false;
  }
  LineReader reader;
  if (!reader.open(path, problem))
    return false;
  found.bytes = reader.size();
  const Dialect dialect = read_dialect(reader, options, path);
  if (reader.failed()) {
    problem = reader.problem();
    return false;
  }
  if (dialect.binary) {
    problem = path + ": binary data, not a return (a text file of one record a line)";
    return false;
  }
  Analyzer analyzer(dialect, path, options);
  std::string_view text;
  LineEnd end;
  unsigned long no = 0;
  std::optional<vora_cli::Progress> bar;
  if (!options.progress_label.empty() && options.max_lines == 0) {
    bar.emplace(options.progress_label, found.bytes);
    reader.show_progress(&*bar);
  }
  // A file read whole is shared out among workers as the programs share
  // out their data files (UTF-16 decoded as it is read).
  if (options.max_lines == 0 && !options.one_thread && BlockPass::worth_it(found.bytes) &&
      analyze_in_blocks(reader, dialect, path, options, analyzer)) {
    analyzer.finish(found);
    return true;
  }
  while ((options.max_lines == 0 || no < options.max_lines) && reader.next(text, end))
    analyzer.add(text, end, ++no);
  const bool partial = options.max_lines != 0 && no == options.max_lines && reader.next(text, end);
  if (reader.failed()) {
    problem = reader.problem();
    return false;
  }
  analyzer.finish(found);
  found.partial = partial;
  return true;
}

Diagnosis diagnose_file(const std::string &path, const InspectOptions &options) {
  Diagnosis d;
  d.readable = inspect_file(path, options, d.inspection, d.problem);
  return d;
}

const FindingKind *kind_of(const Finding &f) {
  return find_finding_kind(f.kind);
}

} // namespace vora_doctor

// dialect.cpp - what the head of a file says about all of it: the
// byte-order mark, binary data, the delimiter, the record, a header row and
// the order of the columns.
#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "reading.h"

namespace vora_doctor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr char kDelimiters[] = {',', '\t', ';', '|'};

// The separators d of a line outside double quotes.
int count_separators(std::string_view line, char d) {
  int n = 0;
  // Quotes matter only where the line has one.
  if (d == '\t' || line.find('"') == std::string_view::npos) {
    // Sixteen bytes at a time.
    using Block = signed char __attribute__((vector_size(16)));
    size_t k = 0;
    for (; k + 16 <= line.size(); k += 16) {
      Block w;
      std::memcpy(&w, line.data() + k, sizeof w);
      const Block hit = w == static_cast<signed char>(d);
      uint64_t halves[2];
      std::memcpy(halves, &hit, sizeof halves);
      // A one in each byte that is d; the product sums them in its top byte.
      constexpr uint64_t kOnes = 0x0101010101010101ull;
      n += static_cast<int>(((halves[0] & kOnes) + (halves[1] & kOnes)) * kOnes >> 56);
    }
    return n + static_cast<int>(std::count(line.begin() + static_cast<long>(k), line.end(), d));
  }
  bool quoted = false;
  for (char c : line) {
    if (c == '"' && d != '\t')
      quoted = !quoted;
    else if (c == d && !quoted)
      ++n;
  }
  return n;
}

} // namespace

std::string_view cut_field(std::string_view line, char d, int k) {
  size_t start = 0;
  for (int i = 0; i < k; ++i) {
    start = line.find(d, start);
    if (start == std::string_view::npos)
      return {};
    ++start;
  }
  std::string_view f = line.substr(start, line.find(d, start) - start);
  if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
    f = f.substr(1, f.size() - 2);
  return f;
}

namespace {

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// How many of the record's field names line holds, as fields (delimited)
// or anywhere (fixed).
int names_held(const vora_cli::KitRecord &r, std::string_view line, char d) {
  const vora::RecordSet &set = r.rule_set();
  int held = 0;
  if (d == '\0') {
    std::string upper(line);
    for (char &c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < set.profile->field_count; ++i)
      held += upper.find(set.layout[i].name) != std::string::npos;
    return held;
  }
  const int fields = count_separators(line, d) + 1;
  for (int k = 0; k < fields && k < kMaxFields; ++k) {
    const std::string_view f = cut_field(line, d, k);
    for (int i = 0; i < set.profile->field_count; ++i)
      held += same_letters(f, set.layout[i].name);
  }
  return held;
}

// The record expected in the file's directory: the one whose valid-entries
// file stands there (when only one does).
const vora_cli::KitRecord *record_of_directory(const std::string &path) {
  const fs::path dir = fs::path(path).parent_path();
  const vora_cli::KitRecord *found = nullptr;
  for (const vora_cli::KitRecord &r : vora_cli::kKitRecords) {
    std::error_code ec;
    if (fs::is_regular_file((dir.empty() ? fs::path(".") : dir) / (std::string(r.code) + "va.csv"),
                            ec)) {
      if (found != nullptr)
        return nullptr;
      found = &r;
    }
  }
  return found;
}

// The greedy search for a better column order: the swap of two columns
// that raises the fit of the columns to their fields most, while one does.
void find_order(const RecordDomains &d, const std::vector<std::string> &head, Dialect &dialect) {
  const int n = d.count;
  std::vector<double> fit(static_cast<size_t>(n * n), 0.0); // fit[c * n + f]
  std::vector<unsigned> seen(static_cast<size_t>(n), 0);
  // For a date field that is never before another: lines where column c is
  // not before column c2 (both dates), counted for each ordered pair.
  std::vector<unsigned> before(static_cast<size_t>(n * n), 0), dated(static_cast<size_t>(n * n), 0);
  Dialect as_is = dialect;
  as_is.order.clear();
  FieldSplitter splitter(*d.record, as_is);
  std::vector<int> dates;
  for (int f = 0; f < n; ++f) {
    if (d.field[f].form == Form::date)
      dates.push_back(f);
  }
  // The fields a value fits (free ones as it is, the others once repaired
  // without a guess), as bits; the head's values repeat, so each distinct
  // one is judged once.
  std::unordered_map<std::string, uint64_t> judged;
  const auto fitting_fields = [&](std::string_view v) {
    constexpr size_t kJudged = 4096;
    if (const auto at = judged.find(std::string(v)); at != judged.end())
      return at->second;
    uint64_t bits = 0;
    for (int f = 0; f < n; ++f) {
      const Domain &dom = d.field[f];
      if (dom.form == Form::free ? fits(dom, v) : fits_repaired(dom, v))
        bits |= uint64_t{1} << f;
    }
    if (judged.size() < kJudged)
      judged.emplace(std::string(v), bits);
    return bits;
  };
  unsigned used = 0;
  std::vector<std::string> repaired(static_cast<size_t>(n));
  std::string buffer;
  for (size_t k = dialect.header_line; k < head.size(); ++k) {
    if (head[k].empty() || !splitter.split(head[k]) || splitter.count() != n)
      continue;
    ++used;
    for (int c = 0; c < n; ++c) {
      const std::string_view v = splitter.field(c);
      if (v.empty())
        continue;
      ++seen[static_cast<size_t>(c)];
      const uint64_t fitting = fitting_fields(v);
      for (uint64_t rest = fitting; rest != 0; rest &= rest - 1) {
        const int f = std::countr_zero(rest);
        fit[static_cast<size_t>(c * n + f)] += d.field[f].form == Form::free ? 0.3 : 1.0;
      }
    }
    // The dates as their certain repairs leave them.
    for (int a : dates)
      repaired[static_cast<size_t>(a)] =
          std::string(as_repaired(d.field[a], splitter.field(a), buffer));
    for (int a : dates) {
      for (int b : dates) {
        const std::string &va = repaired[static_cast<size_t>(a)],
                          &vb = repaired[static_cast<size_t>(b)];
        if (a == b || va.empty() || vb.empty())
          continue;
        ++dated[static_cast<size_t>(a * n + b)];
        before[static_cast<size_t>(a * n + b)] += va >= vb;
      }
    }
  }
  if (used == 0)
    return;
  for (int c = 0; c < n; ++c) {
    for (int f = 0; f < n; ++f)
      fit[static_cast<size_t>(c * n + f)] /= std::max(1u, seen[static_cast<size_t>(c)]);
  }
  std::vector<int> order(static_cast<size_t>(n)); // field f is in column order[f]
  for (int f = 0; f < n; ++f)
    order[static_cast<size_t>(f)] = f;
  const auto F = [&](int column, int field) {
    return fit[static_cast<size_t>(column * n + field)];
  };
  // How well the columns of fields f and g keep a field's "not before" in
  // the order given: 1 kept on every line, 0 on none.
  const auto kept = [&](int f, int g, int cf, int cg) {
    double score = 0;
    for (int x : {f, g}) {
      const int nb = d.field[x].not_before;
      if (nb < 0)
        continue;
      const int cx = x == f ? cf : cg;
      const int cn = nb == f ? cf : nb == g ? cg : order[static_cast<size_t>(nb)];
      const unsigned total = dated[static_cast<size_t>(cx * n + cn)];
      if (total > 0)
        score += static_cast<double>(before[static_cast<size_t>(cx * n + cn)]) / total;
    }
    return score;
  };
  for (int round = 0; round < n; ++round) {
    double best = 0.5;
    int bf = -1, bg = -1;
    for (int f = 0; f < n; ++f) {
      for (int g = f + 1; g < n; ++g) {
        const int cf = order[static_cast<size_t>(f)], cg = order[static_cast<size_t>(g)];
        const double now = F(cf, f) + F(cg, g) + kept(f, g, cf, cg);
        const double swapped = F(cg, f) + F(cf, g) + kept(f, g, cg, cf);
        if (swapped - now > best && F(cg, f) >= 0.8 && F(cf, g) >= 0.8) {
          best = swapped - now;
          bf = f;
          bg = g;
        }
      }
    }
    if (bf < 0)
      break;
    std::swap(order[static_cast<size_t>(bf)], order[static_cast<size_t>(bg)]);
  }
  for (int f = 0; f < n; ++f) {
    if (order[static_cast<size_t>(f)] != f)
      dialect.moved.push_back(f);
  }
  if (!dialect.moved.empty())
    dialect.order = order;
}

// How well the values of the head's lines fit their fields when field f
// is read from column of(f) (-1: not read): the share of the non-empty
// values of coded, date and number fields that fit, as they are or once
// repaired without a guess.
template <typename Column>
double alignment(const RecordDomains &d, const std::vector<std::string_view> &values, int width,
                 Column of) {
  unsigned long held = 0, fitting = 0;
  const size_t lines = values.size() / static_cast<size_t>(width);
  for (size_t l = 0; l < lines; ++l) {
    for (int f = 0; f < d.count; ++f) {
      const int c = of(f);
      if (c < 0 || d.field[f].form == Form::free)
        continue;
      const std::string_view v = values[l * static_cast<size_t>(width) + static_cast<size_t>(c)];
      if (v.empty())
        continue;
      ++held;
      fitting += fits_repaired(d.field[f], v);
    }
  }
  return held == 0 ? 0.0 : static_cast<double>(fitting) / static_cast<double>(held);
}

// A column inserted or deleted: most lines of the head one field more or
// fewer than the record has, and their values fitting their fields with
// one column left out, or one field missing, at one place.
void find_shift(const RecordDomains &d, const std::vector<std::string> &head, Dialect &dialect) {
  constexpr double kLinedUp = 0.9; // the share of values that must fit
  const int n = d.count;
  if (n + 1 > kMaxFields)
    return;
  Dialect as_is = dialect;
  as_is.order.clear();
  FieldSplitter splitter(*d.record, as_is);
  std::vector<std::string> more, fewer; // the values of the lines, width n + 1 or n - 1
  unsigned long used = 0;
  for (size_t k = dialect.header_line; k < head.size(); ++k) {
    if (head[k].empty() || !splitter.split(head[k]))
      continue;
    ++used;
    const int count = splitter.count();
    if (count != n + 1 && count != n - 1)
      continue;
    std::vector<std::string> &into = count == n + 1 ? more : fewer;
    for (int c = 0; c < count; ++c)
      into.emplace_back(splitter.field(c));
  }
  const auto views = [](const std::vector<std::string> &v) {
    return std::vector<std::string_view>(v.begin(), v.end());
  };
  if (more.size() / static_cast<size_t>(n + 1) * 2 > used) {
    const std::vector<std::string_view> values = views(more);
    const size_t lines = values.size() / static_cast<size_t>(n + 1);
    double best = kLinedUp;
    int best_rank = 0;
    // An empty column after the last field is the empty trailing field of
    // an export (field-count), not a column inserted: then nothing moves.
    for (int p = 0; p <= n; ++p) {
      const double a = alignment(d, values, n + 1, [p](int f) { return f < p ? f : f + 1; });
      // One value in the column on every line: the column a spreadsheet
      // or a person added; between equal fits the one left out is an
      // empty column, else one of a single value.
      bool constant = true;
      for (size_t l = 1; l < lines && constant; ++l)
        constant = values[l * static_cast<size_t>(n + 1) + static_cast<size_t>(p)] ==
                   values[static_cast<size_t>(p)];
      const int rank = constant ? (values[static_cast<size_t>(p)].empty() ? 2 : 1) : 0;
      if (p == n && rank == 2) {
        dialect.extra_column = -1;
        return;
      }
      constexpr double kSame = 1e-9;
      if (a > best + kSame || (a > best - kSame && rank > best_rank)) {
        best = a;
        best_rank = rank;
        dialect.extra_column = p;
        dialect.extra_constant = constant;
        dialect.extra_value = std::string(values[static_cast<size_t>(p)]);
      }
    }
    if (dialect.extra_column >= 0) {
      dialect.columns = n + 1;
      dialect.order.clear();
      dialect.moved.clear();
      if (dialect.extra_constant) {
        for (int f = 0; f < n; ++f)
          dialect.order.push_back(f < dialect.extra_column ? f : f + 1);
      }
    }
    return;
  }
  if (fewer.size() / static_cast<size_t>(n - 1) * 2 > used) {
    const std::vector<std::string_view> values = views(fewer);
    std::vector<std::pair<double, int>> fit;
    for (int p = 0; p < n; ++p) {
      const double a = alignment(d, values, n - 1, [p](int f) {
        return f < p ? f : f == p ? -1 : f - 1;
      });
      if (a >= kLinedUp)
        fit.push_back({a, p});
    }
    std::ranges::stable_sort(fit, [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[a, p] : fit) {
      if (a == fit[0].first)
        dialect.missing.push_back(p);
    }
  }
}

} // namespace

LineHolds line_holds(const RecordDomains &d, const Dialect &dialect, std::string_view text) {
  const bool fixed = dialect.delimiter == '\0';
  const char sep = dialect.delimiter;
  const auto field = [&](int k) -> std::string_view {
    if (!fixed)
      return cut_field(text, sep, k);
    int at = 0;
    for (int j = 0; j < k; ++j)
      at += d.field[j].width;
    return static_cast<size_t>(at) < text.size()
               ? text.substr(static_cast<size_t>(at), static_cast<size_t>(d.field[k].width))
               : std::string_view();
  };
  std::string_view first = field(0);
  while (!first.empty() && first.back() == ' ')
    first.remove_suffix(1);
  if (vora_cli::record_of_recid(first) != nullptr)
    return LineHolds::record;
  int held = 0, fitting = 0;
  for (int k = 0; k < d.count; ++k) {
    const Domain &dom = d.field[k];
    std::string_view v = field(k);
    while (!v.empty() && v.back() == ' ')
      v.remove_suffix(1);
    if (dom.form == Form::free || v.empty())
      continue;
    const bool fit = fits_repaired(dom, v);
    // The staff identifier is the record's own: a line with one is a record.
    if (fit && dom.form == Form::digits && dom.width >= 10 && v.find('X') == std::string_view::npos)
      return LineHolds::record;
    ++held;
    fitting += fit;
  }
  constexpr int kFewest = 3; // values that fit on a line that may be a record
  return fitting >= kFewest && fitting * 2 >= held ? LineHolds::broken : LineHolds::no_record;
}

Dialect read_dialect(LineReader &reader, const InspectOptions &options, const std::string &path) {
  Dialect dialect;
  dialect.encoding = reader.encoding();
  dialect.encoding_bom = reader.encoding_bom();
  std::vector<std::string> head;
  size_t bytes = 0, control = 0;
  std::string_view text;
  LineEnd end;
  size_t crlf = 0, other_ends = 0;
  while (head.size() < kHeadLines && bytes < (size_t{4} << 20) && reader.next(text, end)) {
    crlf += end == LineEnd::crlf;
    other_ends += end == LineEnd::lf || end == LineEnd::cr;
    if (head.empty() && text.starts_with(kBom)) {
      dialect.bom = true;
      text.remove_prefix(kBom.size());
    }
    head.emplace_back(text);
    bytes += text.size() + 1;
    for (char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      control += (u < 32 && u != '\t' && u != '\r' && u != '\n') || u >= 0x80;
    }
  }
  dialect.head_lines = head.size();
  dialect.crlf_only = crlf > 0 && other_ends == 0;
  reader.rewind();
  // Bytes that no text holds many of: control characters, and bytes above
  // 127 (a letter of another alphabet takes one or two among many ASCII).
  if (bytes >= 64 && control * 4 > bytes) {
    dialect.binary = true;
    return dialect;
  }
  // The delimiter: the separator that gives the lines a record's number of
  // fields, else the one on most lines; none on most lines: fixed columns.
  size_t non_empty = 0;
  size_t best_fit = 0, best_lines = 0;
  char best = '\0';
  for (const std::string &line : head)
    non_empty += !line.empty();
  for (const char d : kDelimiters) {
    size_t lines = 0, fitting = 0;
    for (const std::string &line : head) {
      const int n = count_separators(line, d);
      lines += n > 0;
      for (const vora_cli::KitRecord &r : vora_cli::kKitRecords)
        fitting += n + 1 >= r.rule_set().profile->field_count;
    }
    if (lines * 2 <= non_empty)
      continue;
    if (fitting > best_fit || (fitting == best_fit && lines > best_lines)) {
      best = d;
      best_fit = fitting;
      best_lines = lines;
    }
  }
  dialect.delimiter = best;
  dialect.format = best == '\0' ? Format::fixed : best == '\t' ? Format::tab : Format::comma;

  // The record: by RECID on most lines, else by the number of fields or the
  // length of the lines.
  // The two records by kind; a tie goes to the contract.
  const vora_cli::KitRecord *const records[2] = {&vora_cli::kit_record(vora_cli::KitKind::contract),
                                                 &vora_cli::kit_record(vora_cli::KitKind::person)};
  size_t votes[2] = {0, 0};
  size_t by_shape[2] = {0, 0};
  for (const std::string &line : head) {
    const std::string_view recid =
        best == '\0' ? std::string_view(line).substr(0, 5) : cut_field(line, best, 0);
    if (const vora_cli::KitRecord *r = vora_cli::record_of_recid(recid))
      ++votes[r == records[0] ? 0 : 1];
    for (int k = 0; k < 2; ++k) {
      const vora::RecordProfile &p = *records[k]->rule_set().profile;
      by_shape[k] += best == '\0' ? line.size() == static_cast<size_t>(p.record_length)
                                  : count_separators(line, best) + 1 == p.field_count;
    }
  }
  if (votes[0] + votes[1] > 0)
    dialect.record = records[votes[0] >= votes[1] ? 0 : 1];
  else if (by_shape[0] + by_shape[1] > 0)
    dialect.record = records[by_shape[0] >= by_shape[1] ? 0 : 1];
  dialect.expected = options.record.empty() ? record_of_directory(path)
                                            : vora_cli::find_kit_record(options.record);
  if (dialect.record == nullptr)
    dialect.record = dialect.expected;
  // A header row: a line holds at least half the record's names; line 1,
  // or one of the few lines above the first record (a title above it).
  constexpr size_t kAboveHeader = 5;
  for (size_t k = 0; k < head.size() && k < kAboveHeader && !dialect.header; ++k) {
    const std::string_view first =
        best == '\0' ? std::string_view(head[k]).substr(0, 5) : cut_field(head[k], best, 0);
    if (vora_cli::record_of_recid(first) != nullptr)
      break;
    for (const vora_cli::KitRecord &r : vora_cli::kKitRecords) {
      if (dialect.record != nullptr && &r != dialect.record)
        continue;
      if (names_held(r, head[k], best) * 2 >= r.rule_set().profile->field_count) {
        dialect.header = true;
        dialect.header_line = k + 1;
        if (dialect.record == nullptr)
          dialect.record = &r;
        break;
      }
    }
  }
  if (dialect.record != nullptr) {
    const RecordDomains &d =
        record_domains(*dialect.record, fs::path(path).parent_path().string(), options.lists_dir);
    size_t records = 0, others = 0;
    for (size_t k = 0; k < head.size(); ++k) {
      if (head[k].empty() || k + 1 == dialect.header_line)
        continue;
      const LineHolds h = line_holds(d, dialect, head[k]);
      records += h != LineHolds::no_record;
      others += h == LineHolds::no_record;
    }
    dialect.records_among = records > others;
    if (dialect.format != Format::fixed) {
      find_shift(d, head, dialect);
      if (dialect.extra_column < 0 && dialect.missing.empty())
        find_order(d, head, dialect);
    }
  }
  return dialect;
}

} // namespace vora_doctor

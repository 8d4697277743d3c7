// explain.cpp - the values seen of each rule, the entries they were likely
// meant to be, and the hints that name a likely cause of many errors.
#include "explain.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "cli.h"
#include "code_lists.h"
#include "numbers.h"

namespace vora_report {

// Explains a run's errors in three steps that build on one another. ValueTally counts the reported
// values of each rule and finish() leaves the most frequent in the model; suggest_entries then
// sets beside them the valid entry that each was likely meant to be; find_hints reads those
// values, suggestions and record counts to name likely causes. The order matters, since the hints
// see no more than what the earlier steps left in the model. Within find_hints a set of explained
// fields passes from one cause to the next, so that a field already accounted for is not blamed
// again.
void ValueTally::add(size_t rule_at, std::string_view value) {
  if (counts_.size() <= rule_at)
    counts_.resize(rule_at + 1);
  auto &counts = counts_[rule_at];
  const std::string key(value);
  const auto found = counts.find(key);
  if (found != counts.end()) {
    ++found->second;
    return;
  }
  // Past the bound every new value counts under one entry that is shown as
  // no value of its own.
  if (counts.size() >= kMaxValuesCounted)
    return;
  counts.emplace(key, 1);
}

void ValueTally::finish(RunModel &model) const {
  for (size_t k = 0; k < counts_.size() && k < model.rules.size(); ++k) {
    RuleModel &r = model.rules[k];
    // This is at most kMaxValuesCounted, because add() takes in no new value once a rule holds
    // that many.
    r.distinct_values = counts_[k].size();
    std::vector<ValueCount> all;
    all.reserve(counts_[k].size());
    for (const auto &[value, n] : counts_[k])
      all.push_back({value, n, {}});
    const size_t keep = std::min(all.size(), kTopValues);
    // Just the first keep places are put in order, which is enough as the rest is cut off. Equal
    // counts fall back to byte order because the hash map's own order is unspecified and could
    // change what is shown.
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(),
                      [](const ValueCount &a, const ValueCount &b) {
                        return a.count != b.count ? a.count > b.count : a.value < b.value;
                      });
    all.resize(keep);
    r.values = std::move(all);
  }
}

// Codes stay in the file's order under their field, repeats included; nearest_entry copes with a
// repeated code. If nothing is read the map is empty, and no suggestion is made.
ValidEntries read_valid_entries(const std::string &path) {
  ValidEntries entries;
  vora_cli::read_list_file(path, [&](std::string_view field, std::string_view code) {
    entries[std::string(field)].emplace_back(code);
  });
  return entries;
}

namespace {

bool in_list(std::string_view value, const std::vector<std::string> &list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Identical texts give false, since the question is whether case is the sole difference. Letters
// outside A to Z must match exactly.
bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a == b)
    return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (lower(a[k]) != lower(b[k]))
      return false;
  }
  return true;
}

// Strips spaces alone, not tabs; a text of nothing but spaces becomes empty, which nearest_entry
// refuses to match.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Whether entry is value with zeros put in front.
bool padded(std::string_view value, std::string_view entry) {
  // Value 7 fits entry 007: zeros is 2, the entry from index 2 on is 7, and its first character
  // other than 0 stands at 2. Entry 107 fails, as that character stands at 0. For value 0 and
  // entry 000 the search finds nothing and returns npos, which passes the last test.
  if (!all_digits(value) || entry.size() <= value.size())
    return false;
  const size_t zeros = entry.size() - value.size();
  return entry.substr(zeros) == value && entry.find_first_not_of('0') >= zeros;
}

// The rules of the run's fields with their records, most first.
std::vector<const RuleModel *> broken_rules(const RunModel &model) {
  std::vector<const RuleModel *> out;
  for (const RuleModel &r : model.rules) {
    // Rules of a severity below 10 take no part in any hint, however many records they have.
    if (r.records > 0 && r.severity >= 10)
      out.push_back(&r);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const RuleModel *a, const RuleModel *b) { return a->records > b->records; });
  return out;
}

// Doubling the part avoids the rounding of a halved whole: of 5 records 3 are enough (6 against 5)
// but 2 are not (4 against 5), while 5 / 2 would let 2 through. A whole of 0 gives false.
bool at_least_half(unsigned long part, unsigned long whole) {
  return whole > 0 && 2 * part >= whole;
}

// The records of a rule whose values the predicate accepts, of its kept values.
template <typename Pred> unsigned long records_where(const RuleModel &r, Pred pred) {
  // The sum covers the values that finish() kept, not all that were reported. A rule with widely
  // spread values thus gives a low figure, which makes a hint less likely rather than wrong.
  unsigned long n = 0;
  for (const ValueCount &v : r.values)
    n += pred(v) ? v.count : 0;
  return n;
}

std::string rule_list_text(const std::vector<int> &rules) {
  std::string out;
  for (size_t k = 0; k < rules.size(); ++k) {
    if (k > 0)
      out += k + 1 == rules.size() ? " and " : ", ";
    out += std::to_string(rules[k]);
  }
  return out;
}

// The recorded command line with the country switch left out.
std::string command_without_country(const RunModel &model) {
  std::vector<std::string> words;
  for (size_t k = 0; k < model.run.words.size(); ++k) {
    const std::string &w = model.run.words[k];
    // Drops a word that begins with -g or -G, whatever follows in it. The first word is exempt and
    // is replaced by the program's code.
    if (k > 0 && w.size() >= 2 && w[0] == '-' && (w[1] == 'g' || w[1] == 'G'))
      continue;
    words.push_back(k == 0 ? model.code : w);
  }
  return vora_cli::shell_command(words);
}

} // namespace

std::string nearest_entry(std::string_view value, const std::vector<std::string> &list) {
  if (in_list(value, list))
    return {};
  std::string found;
  int fits = 0;
  const std::string_view bare = trimmed(value);
  for (const std::string &entry : list) {
    if (padded(value, entry) || same_but_case(value, entry) ||
        (bare.size() != value.size() && !bare.empty() && bare == entry)) {
      // A second match counts against the first only when it differs, so a code listed twice is no
      // conflict. Value 1 with entries 01 and 001 fits both and gets no suggestion.
      if (fits++ == 0)
        found = entry;
      else if (found != entry)
        return {};
    }
  }
  return found;
}

void suggest_entries(RunModel &model, const ValidEntries &entries) {
  for (RuleModel &r : model.rules) {
    const auto list = entries.find(r.field);
    if (list == entries.end())
      continue;
    for (ValueCount &v : r.values)
      v.suggestion = nearest_entry(v.value, list->second);
  }
}

void find_hints(RunModel &model, const ValidEntries &entries, const Explained &known) {
  // With no records there is no share to measure, and the tests below compare against this base.
  const unsigned long base = model.record_base();
  const std::vector<const RuleModel *> broken = broken_rules(model);
  if (base == 0 || broken.empty())
    return;
  std::set<std::string> explained = known.fields; // fields a hint already accounts for

  // A country's rules on half the records: the switch is likely wrong.
  if (model.run.country >= 1 && model.run.country <= 4) {
    const std::string sw = "-g" + std::to_string(model.run.country);
    Hint hint;
    hint.kind = "country-switch";
    for (const RuleModel *r : broken) {
      const bool names_switch =
          r->short_text.find(sw) != std::string::npos || r->long_text.find(sw) != std::string::npos;
      // The field is marked as explained at once, so a further rule of the same field is passed
      // over. The hint thus lists one rule a field, and as broken runs from most records down, it
      // is the most frequent that qualifies.
      if (names_switch && explained.count(r->field) == 0 && at_least_half(r->records, base)) {
        hint.rules.push_back(r->rule);
        if (explained.insert(r->field).second)
          hint.fields.push_back(r->field);
      }
    }
    if (!hint.rules.empty()) {
      hint.message = std::string(hint.rules.size() == 1 ? "Rule " : "Rules ") +
                     rule_list_text(hint.rules) +
                     (hint.rules.size() == 1 ? " breaks on half the records or more and depends"
                                             : " break on half the records or more and depend") +
                     " on the country switch " + country_words(model.run.country) +
                     ": check that the switch is your institution's country (-g1 England, -g2 "
                     "Scotland, -g3 Wales, -g4 Northern Ireland).";
      hint.command = command_without_country(model);
      model.hints.push_back(std::move(hint));
    }
  }

  // Codes that are valid entries once padded with zeros.
  if (known.kinds.count("leading-zeros") == 0) {
    Hint hint;
    hint.kind = "leading-zeros";
    std::string fields;
    for (const RuleModel *r : broken) {
      // A rule must reach a tenth of the records and at least 3 of them. With 200 records that
      // means 20; with 12 records a tenth would be met by 2, and the second bound asks for 3.
      if (explained.count(r->field) != 0 || 10 * r->records < base || r->records < 3)
        continue;
      // Relies on suggest_entries having run. padded() is asked again because a suggestion can
      // also come from a difference in case or spaces.
      const unsigned long fit = records_where(*r, [&](const ValueCount &v) {
        return !v.suggestion.empty() && padded(v.value, v.suggestion);
      });
      if (at_least_half(fit, r->records)) {
        hint.rules.push_back(r->rule);
        fields += (fields.empty() ? "" : ", ") + r->field;
        if (explained.insert(r->field).second)
          hint.fields.push_back(r->field);
      }
    }
    if (!hint.rules.empty()) {
      hint.message = "The values of " + fields +
                     " are valid codes with their leading zeros lost (a spreadsheet that read "
                     "them as numbers): export the column as text, or pad them.";
      model.hints.push_back(std::move(hint));
    }
  }

  // Two fields that hold each other's codes.
  for (size_t a = 0; a < broken.size() && known.kinds.count("column-order") == 0; ++a) {
    const RuleModel &ra = *broken[a];
    // Each of the two fields must fail on a quarter of the records or more, a lower bar than the
    // half asked elsewhere because the codes must also match crosswise.
    if (explained.count(ra.field) != 0 || 4 * ra.records < base)
      continue;
    for (size_t b = a + 1; b < broken.size(); ++b) {
      const RuleModel &rb = *broken[b];
      if (rb.field == ra.field || explained.count(rb.field) != 0 || 4 * rb.records < base)
        continue;
      const auto la = entries.find(ra.field), lb = entries.find(rb.field);
      if (la == entries.end() || lb == entries.end())
        continue;
      const unsigned long a_in_b =
          records_where(ra, [&](const ValueCount &v) { return in_list(v.value, lb->second); });
      const unsigned long b_in_a =
          records_where(rb, [&](const ValueCount &v) { return in_list(v.value, la->second); });
      // Both directions have to hold. If 40 records break a rule and 25 of them carry codes of the
      // other list, 50 against 40 passes; the other field must pass in the same way.
      if (!at_least_half(a_in_b, ra.records) || !at_least_half(b_in_a, rb.records))
        continue;
      Hint hint;
      hint.kind = "column-order";
      hint.rules = {ra.rule, rb.rule};
      hint.fields = {ra.field, rb.field};
      hint.message = "Fields " + std::to_string(ra.field_no) + " " + ra.field + " and " +
                     std::to_string(rb.field_no) + " " + rb.field +
                     " hold each other's codes: the columns look swapped in the export.";
      // Marking both fields keeps either from being paired again further on, and keeps them out of
      // the export hint.
      explained.insert(ra.field);
      explained.insert(rb.field);
      model.hints.push_back(std::move(hint));
      break;
    }
  }

  // Fields that fail on half the records: the export, not the data.  One
  // hint names them all.
  Hint hint;
  hint.kind = "export";
  std::string named;
  std::vector<int> fields;
  // i counts from 0 for layout and field_records, while consulted_fields works with field numbers
  // from 1, hence the i + 1 and other - 1 below.
  for (int i = 0; i < model.record->profile->field_count; ++i) {
    const std::string field = model.record->layout[i].name;
    const unsigned long n = model.field_records[static_cast<size_t>(i)];
    if (explained.count(field) != 0 || !at_least_half(n, base))
      continue;
    // A field whose rules read a field already explained fails with it.
    bool follows = false;
    for (const int other : vora::consulted_fields(*model.record, i + 1)) {
      if (other != i + 1 && explained.count(model.record->layout[other - 1].name) != 0)
        follows = true;
    }
    // The field is skipped without being added to explained, so what it reads is judged one step
    // deep. Two failing fields that read each other are both named, as neither is marked in this
    // loop.
    if (follows)
      continue;
    bool has_rule = false;
    for (const RuleModel *r : broken) {
      if (r->field == field) {
        hint.rules.push_back(r->rule);
        has_rule = true;
      }
    }
    // A field may fail on enough records through rules of low severity alone; those are not in
    // broken, so it is not named.
    if (!has_rule)
      continue;
    hint.fields.push_back(field);
    fields.push_back(i);
  }
  for (size_t k = 0; k < fields.size(); ++k) {
    const int i = fields[k];
    if (k > 0)
      named += k + 1 == fields.size() ? " and " : ", ";
    named += std::to_string(i + 1) + " " + model.record->layout[i].name;
    // Counts stand beside the names when several fields are listed; for a single field the
    // sentence itself gives the count.
    if (fields.size() > 1)
      named += " (" + thousands(model.field_records[static_cast<size_t>(i)]) + ")";
  }
  if (fields.size() == 1) {
    const unsigned long n = model.field_records[static_cast<size_t>(fields[0])];
    hint.message = "Field " + named + " fails on " + thousands(n) + " of " + thousands(base) +
                   " records: the export likely wrote this column in another form or from "
                   "another column; see its values seen.";
  } else if (fields.size() > 1) {
    hint.message = "Fields " + named + " fail on half of the " + thousands(base) +
                   " records or more: the export likely wrote these columns in another form or "
                   "from other columns; see their values seen.";
  }
  if (!fields.empty())
    model.hints.push_back(std::move(hint));
}

} // namespace vora_report

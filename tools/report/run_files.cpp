// run_files.cpp - the information file, the rule list and the recorded
// command line of a run.
#include "run_files.h"

#include <cstdio>
#include <cstdlib>

namespace vora_report {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char &c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool read_whole(const std::string &path, std::string &out) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return false;
  char buf[65536];
  size_t got;
  out.clear();
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
    out.append(buf, got);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Calls fn for each line of text without its line end (a line feed, a
// carriage return and line feed pair, or a lone carriage return).
template <typename Fn> void for_each_line(std::string_view text, Fn fn) {
  size_t p = 0;
  while (p < text.size()) {
    size_t e = p;
    while (e < text.size() && text[e] != '\n' && text[e] != '\r')
      ++e;
    fn(text.substr(p, e - p));
    if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n')
      ++e;
    p = e + 1;
  }
}

// A number as the programs' switches read it: leading white space, a sign,
// the digits up to the first other character; no digits read as 0.
long long switch_number(std::string_view text) {
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
    ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-'))
    negative = text[p++] == '-';
  long long value = 0;
  for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
    if (value < 1000000000000LL)
      value = value * 10 + (text[p] - '0');
  }
  return negative ? -value : value;
}

} // namespace

bool SettingsFile::load(const std::string &path) {
  std::string text;
  if (!read_whole(path, text))
    return false;
  parse(text);
  return true;
}

void SettingsFile::parse(std::string_view text) {
  sections_.clear();
  std::map<std::string, std::string> *current = nullptr;
  for_each_line(text, [&](std::string_view line) {
    if (!line.empty() && line.front() == '[') {
      const size_t close = line.find(']');
      if (close != std::string_view::npos) {
        current = &sections_[lower(line.substr(1, close - 1))];
        return;
      }
    }
    if (current == nullptr)
      return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return;
    (*current)[lower(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  });
}

std::optional<std::string> SettingsFile::get(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(lower(section));
  if (s == sections_.end())
    return std::nullopt;
  const auto k = s->second.find(lower(key));
  if (k == s->second.end())
    return std::nullopt;
  return k->second;
}

std::optional<unsigned long> read_count(std::string_view text) {
  if (text.empty() || text.size() > 19)
    return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

std::vector<std::string> recorded_words(const SettingsFile &inf) {
  std::vector<std::string> words;
  std::optional<unsigned long> n;
  if (const auto text = inf.get("Args", "nArgs"))
    n = read_count(*text);
  for (unsigned long k = 0; k < (n ? *n : 10000UL); ++k) {
    char key[24];
    std::snprintf(key, sizeof key, "Arg%03lu", k);
    const auto word = inf.get("Args", key);
    if (!word)
      break;
    words.push_back(*word);
  }
  return words;
}

RecordedRun interpret_command_line(const std::vector<std::string> &words) {
  RecordedRun run;
  run.words = words;
  bool have_data = false;
  for (size_t k = 1; k < words.size(); ++k) {
    const std::string_view word = words[k];
    if (word.empty() || word.front() != '-') {
      if (!have_data)
        run.data_file = std::string(word);
      have_data = true;
      continue;
    }
    if (word.size() < 2)
      continue;
    const std::string_view value = word.substr(2);
    switch (word[1]) {
    case 'e':
    case 'E':
      run.error_limit = static_cast<unsigned long>(switch_number(value));
      break;
    case 'w':
    case 'W':
      run.layout.warning_level = static_cast<unsigned>(switch_number(value));
      break;
    case 't':
    case 'T':
      if (!value.empty()) {
        const char c = value.front();
        run.input_format = c == 't' || c == 'T'   ? vora::InputFormat::tab
                           : c == 'f' || c == 'F' ? vora::InputFormat::fixed
                                                  : vora::InputFormat::comma;
      }
      break;
    case 'r':
    case 'R':
      run.layout.raw = true;
      break;
    case 'h':
    case 'H':
      run.layout.database = true;
      break;
    case 'v':
    case 'V':
      run.layout.verbose = true;
      break;
    case 'x':
    case 'X':
      run.layout.explain = true;
      break;
    case 'y':
    case 'Y':
      run.allow_structure = true;
      break;
    case 'g':
    case 'G':
    case 'l':
    case 'L':
      if (!value.empty() && value.front() == '6')
        run.country6 = true;
      if (!value.empty() && value.front() >= '1' && value.front() <= '6')
        run.countries |= 1u << (value.front() - '0');
      break;
    case 'f':
    case 'F':
      run.field_dump = true;
      break;
    default:
      break;
    }
  }
  return run;
}

void parse_rule_list(std::string_view text, std::vector<RuleListEntry> &out) {
  bool header = true;
  for_each_line(text, [&](std::string_view line) {
    if (header) {
      header = false;
      return;
    }
    if (line.empty() || line.front() < '0' || line.front() > '9')
      return;
    RuleListEntry entry;
    size_t commas[4];
    size_t found = 0;
    for (size_t p = 0; p < line.size() && found < 4; ++p) {
      if (line[p] == ',')
        commas[found++] = p;
    }
    entry.rule = static_cast<int>(switch_number(line));
    if (found >= 1)
      entry.field = std::string(line.substr(commas[0] + 1, found >= 2 ? commas[1] - commas[0] - 1
                                                                      : std::string_view::npos));
    if (found >= 3) {
      entry.severity =
          static_cast<int>(switch_number(line.substr(commas[1] + 1, commas[2] - commas[1] - 1)));
      entry.short_text = std::string(line.substr(
          commas[2] + 1, found >= 4 ? commas[3] - commas[2] - 1 : std::string_view::npos));
    }
    // The long message: from the second character after the fourth comma
    // to the last character but one, the enclosing quotes dropped by place.
    if (found == 4 && line.size() >= commas[3] + 3)
      entry.long_text = std::string(line.substr(commas[3] + 2, line.size() - commas[3] - 3));
    out.push_back(std::move(entry));
  });
}

bool read_rule_list(const std::string &path, std::vector<RuleListEntry> &out) {
  std::string text;
  if (!read_whole(path, text))
    return false;
  parse_rule_list(text, out);
  return true;
}

} // namespace vora_report

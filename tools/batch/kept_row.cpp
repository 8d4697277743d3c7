// kept_row.cpp - a run's row as the batch keeps it.  See kept_row.h.
#include "kept_row.h"

#include <charconv>
#include <cstdio>

namespace vora_batch {

namespace {

using vora_report::IndexRow;
using vora_report::IndexRuleCount;

// Escapes byte by byte. The test runs on the unsigned value, so bytes from 0x80 up, such as UTF-8
// text, pass through unchanged where a signed char would count as below a space. A newline becomes
// \x0a and '=' becomes \x3d, so a raw newline can only end a line and a raw '=' can only end a
// name.
void put_escaped(std::string &out, std::string_view value) {
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b < ' ' || c == '\\' || c == '=') {
      // Room for the backslash, the x, two digits and the closing NUL.
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", b);
      out += code;
    } else {
      out += c;
    }
  }
}

// Only the value is escaped here; a name that may hold odd bytes has to be escaped by the caller,
// as the extra keys are.
void put(std::string &out, std::string_view name, std::string_view value) {
  out += name;
  out += '=';
  put_escaped(out, value);
  out += '\n';
}

// Takes lower-case digits only, which is what %02x writes; -1 stands for every other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// The inverse of put_escaped. It fails on a backslash that does not begin a whole \xNN, and out
// then holds only what was decoded before it.
bool unescape(std::string_view text, std::string &out) {
  out.clear();
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\\') {
      out += text[k];
      continue;
    }
    // An escape needs four bytes counted from the backslash; this check also keeps the reads at k
    // + 2 and k + 3 inside the text.
    if (text.size() - k < 4 || text[k + 1] != 'x')
      return false;
    const int hi = hex_digit(text[k + 2]), lo = hex_digit(text[k + 3]);
    if (hi < 0 || lo < 0)
      return false;
    // For \x3d, hi is 3 and lo is 13, so the byte is 3 * 16 + 13 = 61, the '='. The loop's own ++k
    // steps over the fourth byte.
    out += static_cast<char>(hi * 16 + lo);
    k += 3;
  }
  return true;
}

// The whole text must be the number: "12x" stops before the end and fails, and a value too large
// for T fails through ec.
template <typename T> bool number(std::string_view text, T &out) {
  if (text.empty())
    return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool flag(std::string_view text, bool &out) {
  if (text != "0" && text != "1")
    return false;
  out = text == "1";
  return true;
}

// One rule: its number, severity and records, its field and short text,
// cut by tabs (a tab inside a value is escaped).
std::string rule_text(const IndexRuleCount &r) {
  std::string field, text;
  put_escaped(field, r.field);
  put_escaped(text, r.short_text);
  return std::to_string(r.rule) + "\t" + std::to_string(r.severity) + "\t" +
         std::to_string(r.records) + "\t" + field + "\t" + text;
}

// Cuts at the first four tabs and takes the rest as the fifth part, so both a missing and a
// surplus tab fail. On failure r may be partly filled, and the caller drops it.
bool parse_rule(std::string_view text, IndexRuleCount &r) {
  std::string_view parts[5];
  for (int k = 0; k < 4; ++k) {
    const size_t tab = text.find('\t');
    if (tab == std::string_view::npos)
      return false;
    parts[k] = text.substr(0, tab);
    text.remove_prefix(tab + 1);
  }
  parts[4] = text;
  if (parts[4].find('\t') != std::string_view::npos)
    return false;
  return number(parts[0], r.rule) && number(parts[1], r.severity) && number(parts[2], r.records) &&
         unescape(parts[3], r.field) && unescape(parts[4], r.short_text);
}

} // namespace

// The order of these lines is part of the format: parse_kept_row expects the same names in the
// same order through kFields and its switch, so a field added or moved here has to change there
// too.
std::string kept_row_text(std::string_view head, const IndexRow &row) {
  std::string out(head);
  put(out, "directory", row.directory);
  put(out, "data_file", row.data_file);
  put(out, "institution", row.institution);
  put(out, "program", row.program);
  put(out, "record", row.record);
  put(out, "country", row.country);
  put(out, "run_time", row.run_time);
  put(out, "lines", std::to_string(row.lines));
  put(out, "records", std::to_string(row.records));
  put(out, "errors", std::to_string(row.errors));
  put(out, "warnings", std::to_string(row.warnings));
  put(out, "outcome", row.outcome);
  put(out, "outcome_label", row.outcome_label);
  put(out, "outcome_text", row.outcome_text);
  // An empty value means that stopped_at is not set, which keeps it apart from a stop at 0.
  put(out, "stopped_at", row.stopped_at ? std::to_string(*row.stopped_at) : std::string());
  put(out, "has_run", row.has_run ? "1" : "0");
  put(out, "stopped_early", row.stopped_early ? "1" : "0");
  put(out, "top_rule", std::to_string(row.top_rule));
  put(out, "top_rule_text", row.top_rule_text);
  put(out, "page", row.page);
  for (const std::string &note : row.notes)
    put(out, "note", note);
  for (const IndexRuleCount &r : row.rules)
    out += "rule=" + rule_text(r) + "\n";
  // The key is escaped as well, so a '=' inside it cannot be mistaken for the one that ends the
  // name.
  for (const auto &[key, value] : row.extra) {
    std::string name = "extra:";
    put_escaped(name, key);
    put(out, name, value);
  }
  // The closing line lets the reader refuse a text that was cut short.
  out += "end\n";
  return out;
}

bool parse_kept_row(std::string_view text, std::string_view head, IndexRow &row) {
  if (!text.starts_with(head) || !text.ends_with("\nend\n"))
    return false;
  text.remove_prefix(head.size());
  // The newline before "end" stays, because the loop below needs one after every line.
  text.remove_suffix(4); // "end\n"
  row = IndexRow();
  // Every field of the row once, in the order written, then the lists.
  static constexpr std::string_view kFields[] = {
      "directory", "data_file",     "institution",   "program",       "record",
      "country",   "run_time",      "lines",         "records",       "errors",
      "warnings",  "outcome",       "outcome_label", "outcome_text",  "stopped_at",
      "has_run",   "stopped_early", "top_rule",      "top_rule_text", "page"};
  // Counts the fixed fields read so far and is also the index of the next name expected. Once it
  // reaches 20, lines belong to the lists.
  size_t field = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos)
      return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return false;
    const std::string_view name = line.substr(0, eq), raw = line.substr(eq + 1);
    if (field < std::size(kFields)) {
      std::string value;
      if (name != kFields[field] || !unescape(raw, value))
        return false;
      bool ok = true;
      switch (field++) {
      case 0:
        row.directory = value;
        break;
      case 1:
        row.data_file = value;
        break;
      case 2:
        row.institution = value;
        break;
      case 3:
        row.program = value;
        break;
      case 4:
        row.record = value;
        break;
      case 5:
        row.country = value;
        break;
      case 6:
        row.run_time = value;
        break;
      case 7:
        ok = number(value, row.lines);
        break;
      case 8:
        ok = number(value, row.records);
        break;
      case 9:
        ok = number(value, row.errors);
        break;
      case 10:
        ok = number(value, row.warnings);
        break;
      case 11:
        row.outcome = value;
        break;
      case 12:
        row.outcome_label = value;
        break;
      case 13:
        row.outcome_text = value;
        break;
      case 14:
        // The row was reset above, so an empty value leaves stopped_at unset.
        if (!value.empty()) {
          unsigned long at = 0;
          ok = number(value, at);
          row.stopped_at = at;
        }
        break;
      case 15:
        ok = flag(value, row.has_run);
        break;
      case 16:
        ok = flag(value, row.stopped_early);
        break;
      case 17:
        ok = number(value, row.top_rule);
        break;
      case 18:
        row.top_rule_text = value;
        break;
      // Index 19, the page; the check against kFields lets nothing higher in here.
      default:
        row.page = value;
        break;
      }
      if (!ok)
        return false;
      continue;
    }
    std::string value;
    // Notes, rules and extras may come in any mix, each list keeping its own order. A name that is
    // none of these fails the whole text.
    if (name == "note") {
      if (!unescape(raw, value))
        return false;
      row.notes.push_back(std::move(value));
    } else if (name == "rule") {
      IndexRuleCount r;
      if (!parse_rule(raw, r))
        return false;
      row.rules.push_back(std::move(r));
    } else if (name.starts_with("extra:")) {
      std::string key;
      if (!unescape(name.substr(6), key) || !unescape(raw, value))
        return false;
      row.extra[key] = std::move(value);
    } else {
      return false;
    }
  }
  // A text that ends before all the fixed fields were seen is no whole row.
  return field == std::size(kFields);
}

} // namespace vora_batch

// no_harm.cpp - the replay of a change log over the input of `vora fix`,
// field by field, compared with the repaired copy.
#include "no_harm.h"

#include <algorithm>
#include <map>
#include <vector>

#include "reading.h"

namespace vora_test {
namespace {

using Fields = std::vector<std::string>;

// One row of the change log, its members in the order of the log's five columns. line counts from
// 1 over the input's lines, dropped ones included.
struct Change {
  unsigned long line;
  std::string field, before, after, kind;
};

// The lines of text as their author meant them: LF, CR LF or CR ends one.
std::vector<std::string> author_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r' || text[k] == '\n') {
      // CR LF is taken as one end, so "a\r\n\r\nb" gives "a", "" and "b" and the line numbers stay
      // those of the log.
      if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')
        ++k;
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(text[k]);
    }
  }
  // A last line without a line end still counts, while a text that ends in one gets no empty line
  // after it.
  if (!line.empty())
    lines.push_back(line);
  return lines;
}

// Fields separated by sep, a field in double quotes (a doubled one inside)
// taken out of them.
Fields split_quoted(const std::string &line, char sep) {
  Fields fields;
  std::string f;
  bool quoted = false, was_quoted = false;
  // k runs one past the end so that the last field is pushed by the same branch as the others:
  // "a," gives "a" and "", and an empty line gives one empty field.
  for (size_t k = 0; k <= line.size(); ++k) {
    if (k == line.size() || (!quoted && line[k] == sep)) {
      fields.push_back(f);
      f.clear();
      was_quoted = false;
      continue;
    }
    const char c = line[k];
    // With tabs between fields a double quote is an ordinary character and stays in the value.
    if (c == '"' && sep != '\t') {
      if (quoted && k + 1 < line.size() && line[k + 1] == '"') {
        f.push_back('"');
        ++k;
      } else if (quoted || f.empty() || was_quoted) {
        // A quote opens or closes quoting only at the start of a field or once the field has been
        // quoted; in 5"x it is kept as text.
        quoted = !quoted;
        was_quoted = true;
      } else {
        f.push_back(c);
      }
      continue;
    }
    f.push_back(c);
  }
  return fields;
}

std::vector<Change> read_log(const std::string &log) {
  std::vector<Change> changes;
  std::vector<std::string> rows;
  // Rows end at a line feed outside quotes.
  std::string row;
  bool quoted = false;
  // The quotes stay in the row for split_quoted to take out. A doubled quote flips the state
  // twice, so it leaves a quoted line feed inside its row.
  for (char c : log) {
    if (c == '"')
      quoted = !quoted;
    if (c == '\n' && !quoted) {
      rows.push_back(row);
      row.clear();
    } else {
      row.push_back(c);
    }
  }
  // Row 0 is the log's heading, so the changes start at row 1.
  for (size_t k = 1; k < rows.size(); ++k) {
    const Fields f = split_quoted(rows[k], ',');
    if (f.size() != 5)
      continue;
    changes.push_back({std::stoul(f[0]), f[1], f[2], f[3], f[4]});
  }
  return changes;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

std::vector<int> columns_of(const std::string &list) {
  std::vector<int> columns;
  std::string problem;
  vora_doctor::parse_columns(list, columns, problem);
  return columns;
}

// Text in UTF-16 (le: the low byte first) as UTF-8, without its
// byte-order mark.
std::string from_utf16(const std::string &bytes, bool le) {
  std::string out;
  for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
    const unsigned a = static_cast<unsigned char>(bytes[k]),
                   b = static_cast<unsigned char>(bytes[k + 1]);
    uint32_t cp = le ? (b << 8) | a : (a << 8) | b;
    // Only a mark at the very start is left out; the same code point later in the text is kept as
    // a character.
    if (k == 0 && cp == 0xFEFF)
      continue;
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 3 < bytes.size()) {
      const unsigned c = static_cast<unsigned char>(bytes[k + 2]),
                     d = static_cast<unsigned char>(bytes[k + 3]);
      const uint32_t low = le ? (d << 8) | c : (c << 8) | d;
      // A surrogate pair carries ten bits in each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600. The extra step of k skips the second half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      k += 2;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // For U+00E9 this gives C3 and the next line A9.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

} // namespace

// Replays the log on one input line after another, in the order the changes build on each other:
// text, dropped lines, field count and moves, then single values. Only then is the line compared
// with the copy's next one, and the first mismatch ends the check.
std::string no_harm_fault(const std::string &in, const std::string &out, const std::string &log,
                          const std::string &record, const std::string &format) {
  const vora_doctor::RecordDomains &d =
      vora_doctor::record_domains(*vora_cli::find_kit_record(record), VORA_SOURCE_DIR "/kit", "");
  const bool fixed = format == "fixed";
  const std::vector<Change> changes = read_log(log);
  // The pointers lead into changes, which therefore must not grow or be reordered from here on.
  std::map<unsigned long, std::vector<const Change *>> by_line;
  char in_sep = format == "tab" ? '\t' : ',';
  for (const Change &c : changes) {
    by_line[c.line].push_back(&c);
    // The log tells what separated the input's fields, which may differ from the copy's separator;
    // this has to be known before any input line is cut.
    if (c.kind == "delimiter")
      in_sep = c.before[0];
  }
  const char out_sep = format == "tab" ? '\t' : ',';
  // In the fixed format fields are cut by width and lose their padding: widths 5 and 3 make
  // "81047ab" into "81047" and "ab". Fields past the line's end are empty, and text beyond the
  // last width becomes one more field, so that it shows up in the comparison.
  const auto cut = [&](const std::string &line, char sep) {
    if (!fixed)
      return split_quoted(line, sep);
    Fields fields;
    size_t at = 0;
    for (int k = 0; k < d.count; ++k) {
      const size_t w = static_cast<size_t>(d.field[k].width);
      fields.push_back(rtrim(at < line.size() ? line.substr(at, w) : ""));
      at += w;
    }
    if (at < line.size())
      fields.push_back(line.substr(at));
    return fields;
  };
  std::string text_in = in;
  // Decoding comes before the split into lines, since a line end in UTF-16 is two bytes wide and a
  // byte-wise split would tear the characters apart.
  for (const Change &c : changes) {
    if (c.kind == "encoding")
      text_in = from_utf16(in, c.before == "UTF-16 LE");
  }
  const std::vector<std::string> in_lines = author_lines(text_in), out_lines = author_lines(out);
  // The index of the copy's next line. It falls behind k by one for each dropped line.
  size_t written = 0;
  for (size_t k = 0; k < in_lines.size(); ++k) {
    const unsigned long no = k + 1;
    std::string text = in_lines[k];
    const std::string where = "line " + std::to_string(no) + ": ";
    std::vector<const Change *> here = by_line[no];
    bool dropped = false;
    // Changes of the line's text: the byte-order mark, letters by --ascii
    // (each at its column, applied from the last).
    std::vector<const Change *> letters;
    // The mark comes off before the letters are replaced below, so their columns count without its
    // three bytes.
    for (const Change *c : here) {
      if (c->kind == "bom" && text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
      if (c->kind == "non-ascii")
        letters.push_back(c);
    }
    // A replacement may be shorter than the letter: a two-byte letter at column 3 turned into "e"
    // would move one logged at column 9 to 8. Going from the right keeps the columns true.
    // substr(7) skips "column ".
    std::ranges::sort(letters, [](const Change *a, const Change *b) {
      return std::stoul(a->field.substr(7)) > std::stoul(b->field.substr(7));
    });
    for (const Change *c : letters) {
      const size_t at = std::stoul(c->field.substr(7)) - 1;
      if (text.compare(at, c->before.size(), c->before) != 0)
        return where + "the letter logged at " + c->field + " is not there";
      text.replace(at, c->before.size(), c->after);
    }
    for (const Change *c : here) {
      if (c->kind != "empty-lines" && c->kind != "header-row" && c->kind != "non-record-lines")
        continue;
      // An empty line has to be empty; for the other two kinds the log must hold the whole dropped
      // line.
      if (c->kind == "empty-lines" ? !text.empty() : c->before != text)
        return where + "dropped as " + c->kind + " but it reads otherwise";
      const Fields f = split_quoted(text, in_sep);
      const std::string first = f.empty() ? "" : f[0];
      // Five digits beginning with 81, such as 81047, mark a record line, which may not be dropped
      // even when the log says so.
      if (first.size() == 5 && first.rfind("81", 0) == 0 &&
          first.find_first_not_of("0123456789") == std::string::npos)
        return where + "a record line (RECID " + first + ") was dropped";
      dropped = true;
    }
    if (dropped)
      continue;
    if (written >= out_lines.size())
      return where + "missing from the copy";
    Fields fields = cut(text, in_sep);
    for (const Change *c : here) {
      if (c->kind == "field-count") {
        // Fields past the record's count may go only when empty. The resize below also fills a
        // short line up with empty fields.
        for (size_t j = static_cast<size_t>(d.count); j < fields.size(); ++j) {
          if (!fields[j].empty())
            return where + "a field beyond the record's was dropped with a value: " + fields[j];
        }
        fields.resize(static_cast<size_t>(d.count));
      } else if ((c->kind == "column-order" || c->kind == "column-shift") && c->field.empty()) {
        // An entry without a field name moves the whole line, and its after lists the source
        // columns from 1: "2,1,3" turns a, b, c into b, a, c. A column the line lacks gives an
        // empty value.
        Fields moved;
        for (int col : columns_of(c->after))
          moved.push_back(static_cast<size_t>(col - 1) < fields.size()
                              ? fields[static_cast<size_t>(col - 1)]
                              : "");
        // Values left out by the move have entries of their own, checked against the fields as
        // they stood before it.
        for (const Change *left : here) {
          if (left->field.rfind("column ", 0) == 0 && left->kind == c->kind) {
            const size_t col = std::stoul(left->field.substr(7)) - 1;
            if (col >= fields.size() || fields[col] != left->before)
              return where + "the value logged as left out of " + left->field + " is not there";
          }
        }
        fields = moved;
      }
    }
    // Single values come after the moves, because a field's name stands for its place in the
    // record. Entries that name no field of the record are passed over.
    for (const Change *c : here) {
      int f = -1;
      for (int j = 0; j < d.count; ++j) {
        if (c->field == d.field[j].name)
          f = j;
      }
      if (f < 0)
        continue;
      std::string &v = fields[static_cast<size_t>(f)];
      // Several changes of one field form a chain in log order: " 1" to "1", then "1" to "01".
      // Each before must equal what the previous change left.
      if ((fixed ? rtrim(c->before) : c->before) != v)
        return where + c->field + " is '" + v + "', logged as '" + c->before + "'";
      v = fixed ? rtrim(c->after) : c->after;
    }
    const Fields got = cut(out_lines[written], out_sep);
    if (got != fields) {
      std::string diff;
      // Running to the longer of the two lists also reports a field that only one side has, as
      // "(none)".
      for (size_t j = 0; j < std::max(got.size(), fields.size()); ++j) {
        const std::string a = j < got.size() ? got[j] : "(none)";
        const std::string b = j < fields.size() ? fields[j] : "(none)";
        if (a != b)
          diff += " field " + std::to_string(j + 1) + " is '" + a + "' for '" + b + "';";
      }
      return where + "the copy's line " + std::to_string(written + 1) +
             " is not the input with the logged changes:" + diff;
    }
    ++written;
  }
  // written cannot exceed the copy's line count, as the loop returns first, so the subtraction
  // does not wrap.
  if (written != out_lines.size())
    return "the copy has " + std::to_string(out_lines.size() - written) + " lines more";
  return "";
}

} // namespace vora_test

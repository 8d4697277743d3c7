// inspect.cpp - `vora inspect`: a look at a return before it is validated.
//
//   vora inspect FILE
//
// Says which record the file holds (by RECID and the number of fields),
// its input format (comma, tab or fixed, by its separators and line
// lengths), its line ends, and everything that the programs would stop at
// or read otherwise than meant: a byte-order mark, bytes outside printable
// ASCII (with line and column), NUL bytes, empty lines, lines longer than
// the programs read at once, lines with another number of fields, more than
// one institution.  Then the command that validates the file, and the
// country switch to add.
//
// The file is mapped and read in one pass after a look at its first lines,
// so that a return of a million lines takes a fraction of a second.
//
// Exit status: 0 nothing found, 1 something found, 2 a bad command line or
// a file that cannot be read.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "kit_commands.h"
#include "records.h"
#include "safe_file.h"
#include "vora/reader.h"

namespace vora_cli {
namespace {

constexpr Command kInspect = {
    "inspect", "usage: vora inspect FILE\n",
    "Looks at a return before it is validated: the record it holds (by RECID\n"
    "and the number of fields), its format (comma, tab or fixed), its line ends,\n"
    "a byte-order mark, bytes outside printable ASCII with line and column, NUL\n"
    "bytes, empty lines, lines over 4,093 characters (which the programs read in\n"
    "pieces), the number of fields of the lines and the institution identifiers.\n"
    "Then it gives the command that validates the file, and the country switch\n"
    "(-g1 to -g4) to add, which selects the country's rules.\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found, 2 a bad command line or a\n"
    "file that cannot be read.\n"};

constexpr option kOptions[] = {{nullptr, 0, nullptr, 0}};

// characters of a line that the programs read at once
constexpr size_t kLongestRead = vora::kLongestWholeLine;
constexpr size_t kShown = 20;         // places listed of each kind of finding
constexpr size_t kSampleLines = 1000; // lines that decide the format
constexpr size_t kMaxInstitutions = 50;
constexpr size_t kQuickLines = 200; // lines that a quick look at a return reads

enum class Format { Comma, Tab, Fixed };

// What a byte is to the scan.
enum ByteClass : uint8_t { Plain, Comma, Tab, Quote, Cr, Lf, Nul, Outside };

constexpr std::array<ByteClass, 256> kClasses = [] {
  std::array<ByteClass, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = c < 32 || c > 126 ? Outside : Plain;
  t[','] = Comma;
  t['\t'] = Tab;
  t['"'] = Quote;
  t['\r'] = Cr;
  t['\n'] = Lf;
  t[0] = Nul;
  return t;
}();

// A place in the file: 1-based line and column.
struct Place {
  size_t line;
  size_t column;
  unsigned char byte;
};

// A count with the first places where it was seen.
struct Finding {
  size_t count = 0;
  std::vector<Place> first;

  void add(size_t line, size_t column, unsigned char byte = 0) {
    if (count++ < kShown)
      first.push_back({line, column, byte});
  }
};

// Lines seen with one value (a field count, a RECID, an institution).
struct Tally {
  size_t lines = 0;
  size_t first_line = 0;
};

// Everything the scan learns.
struct Scan {
  size_t lines = 0;
  size_t lf = 0, crlf = 0, cr = 0; // line ends of each kind
  bool last_unended = false;       // the file does not end with a line end
  bool byte_order_mark = false;
  Finding outside;                           // bytes outside printable ASCII, NUL excluded
  Finding nul;                               // NUL bytes
  Finding empty;                             // lines of no characters
  Finding too_long;                          // lines over kLongestRead characters
  std::map<size_t, Tally> fields;            // fields (or characters, fixed) per line
  std::map<std::string, Tally> recids;       // RECID values
  std::map<std::string, Tally> institutions; // INSTID values
  size_t other_institutions = 0;             // lines with INSTIDs beyond kMaxInstitutions
};

// A line of the mapped file: its text without the line end.
struct Line {
  const unsigned char *text;
  size_t length;
  int end; // 0 none (end of file), 1 LF, 2 CR LF, 3 CR alone
};

// The line that starts at at; at moves to the next one.  A run of CRs
// before an LF ends the line with the LF, as the programs cut them.
Line next_line(const unsigned char *data, size_t size, size_t &at) {
  const size_t start = at;
  size_t k = start;
  while (k < size && data[k] != '\n' && data[k] != '\r')
    ++k;
  Line line{data + start, k - start, 0};
  if (k == size) {
    at = size;
    return line;
  }
  if (data[k] == '\n') {
    at = k + 1;
    line.end = 1;
    return line;
  }
  size_t j = k;
  while (j < size && data[j] == '\r')
    ++j;
  if (j < size && data[j] == '\n') {
    at = j + 1;
    line.end = 2;
    return line;
  }
  at = k + 1; // a CR alone ends the line
  line.end = 3;
  return line;
}

// The number of fields of a line in a delimited format: separators outside
// double quotes (comma format) or tabs, plus one.
size_t count_fields(const Line &l, Format f) {
  size_t n = 1;
  bool quoted = false;
  for (size_t k = 0; k < l.length; ++k) {
    const ByteClass c = kClasses[l.text[k]];
    if (f == Format::Tab) {
      n += c == Tab;
    } else if (c == Quote) {
      quoted = !quoted;
    } else if (c == Comma && !quoted) {
      ++n;
    }
  }
  return n;
}

// The format of the file, from its first lines: tabs on most lines make it
// tab-separated, else commas comma-separated, else fixed-length.
Format guess_format(const unsigned char *data, size_t size) {
  size_t tabs = 0, commas = 0, lines = 0;
  for (size_t at = 0; at < size && lines < kSampleLines;) {
    const Line l = next_line(data, size, at);
    if (l.length == 0)
      continue;
    ++lines;
    tabs += std::memchr(l.text, '\t', l.length) != nullptr;
    commas += count_fields(l, Format::Comma) > 1;
  }
  if (lines > 0 && tabs * 2 > lines)
    return Format::Tab;
  if (lines > 0 && commas * 2 > lines)
    return Format::Comma;
  return Format::Fixed;
}

// Field i (0-based) of a line: up to the separator, or a column for the
// fixed format.
std::string_view field_text(const Line &l, Format f, int i) {
  const std::string_view text(reinterpret_cast<const char *>(l.text), l.length);
  if (f == Format::Fixed) {
    // RECID is 5 characters, INSTID the 4 after it, in both records.
    const size_t from = i == 0 ? 0 : 5;
    return from < text.size() ? text.substr(from, i == 0 ? 5 : 4) : std::string_view();
  }
  const char separator = f == Format::Tab ? '\t' : ',';
  size_t start = 0;
  for (int k = 0; k < i; ++k) {
    start = text.find(separator, start);
    if (start == std::string_view::npos)
      return {};
    ++start;
  }
  std::string_view field = text.substr(start, text.find(separator, start) - start);
  if (f == Format::Comma && field.size() >= 2 && field.front() == '"' && field.back() == '"')
    field = field.substr(1, field.size() - 2);
  return field;
}

void tally(std::map<std::string, Tally> &map, std::string_view value, size_t line) {
  Tally &t = map[std::string(value)];
  if (t.lines++ == 0)
    t.first_line = line;
}

// Scans the whole file in format f.
void scan(const unsigned char *data, size_t size, Format f, Scan &s) {
  s.byte_order_mark = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
  for (size_t at = 0; at < size;) {
    const Line l = next_line(data, size, at);
    const size_t n = ++s.lines;
    s.lf += l.end == 1;
    s.crlf += l.end == 2;
    s.cr += l.end == 3;
    s.last_unended = l.end == 0;
    if (l.length == 0) {
      s.empty.add(n, 0);
      continue;
    }
    if (l.length > kLongestRead)
      s.too_long.add(n, l.length);
    for (size_t k = 0; k < l.length; ++k) {
      const ByteClass c = kClasses[l.text[k]];
      if (c == Nul)
        s.nul.add(n, k + 1);
      else if (c == Outside || (c == Tab && f != Format::Tab))
        s.outside.add(n, k + 1, l.text[k]);
    }
    Tally &fields = s.fields[f == Format::Fixed ? l.length : count_fields(l, f)];
    if (fields.lines++ == 0)
      fields.first_line = n;
    tally(s.recids, field_text(l, f, 0), n);
    const std::string_view institution = field_text(l, f, 1);
    if (s.institutions.size() < kMaxInstitutions || s.institutions.count(std::string(institution)))
      tally(s.institutions, institution, n);
    else
      ++s.other_institutions;
  }
}

// The record the lines hold: the one whose RECID most lines carry (contract
// RECIDs are 81047 and its variants 81147 and 81947), or nullptr.
const KitRecord *which_record(const Scan &s) {
  size_t contract = 0, person = 0;
  for (const auto &[recid, t] : s.recids) {
    if (recid.size() == 5 && recid.starts_with("81") && recid.ends_with("47"))
      contract += t.lines;
    else if (recid == "81046")
      person += t.lines;
  }
  if (contract == 0 && person == 0)
    return nullptr;
  return find_kit_record(contract >= person ? "contract" : "person");
}

std::string lines_text(size_t n) {
  return with_commas(n) + (n == 1 ? " line" : " lines");
}

// "line 3, column 7: 0xC3" ... for the places of a finding.
void print_places(const Finding &f, bool with_byte, bool with_column) {
  for (const Place &p : f.first) {
    std::printf("    line %zu", p.line);
    if (with_column)
      std::printf(", column %zu", p.column);
    if (with_byte)
      std::printf(": 0x%02X", p.byte);
    std::printf("\n");
  }
  if (f.count > f.first.size())
    std::printf("    ... and %s more\n", with_commas(f.count - f.first.size()).c_str());
}

// "32 fields on 998 lines, 31 on 2 (first at line 17)".
std::string tally_text(const std::map<size_t, Tally> &m, const char *unit) {
  std::vector<std::pair<size_t, Tally>> by_count(m.begin(), m.end());
  std::ranges::stable_sort(
      by_count, [](const auto &a, const auto &b) { return a.second.lines > b.second.lines; });
  std::string text;
  for (const auto &[value, t] : by_count) {
    if (!text.empty())
      text += ", ";
    text += std::to_string(value) + (text.empty() ? std::string(" ") + unit : "") + " on " +
            lines_text(t.lines);
    if (by_count.size() > 1 && &value != &by_count.front().first)
      text += " (first at line " + std::to_string(t.first_line) + ")";
  }
  return text;
}

// "1007 on 998 lines, 1005 on 2 lines": the values most lines carry first,
// at most four of them.
std::string values_text(const std::map<std::string, Tally> &m) {
  constexpr size_t kListed = 4;
  std::vector<std::pair<std::string, Tally>> by_count(m.begin(), m.end());
  std::ranges::stable_sort(
      by_count, [](const auto &a, const auto &b) { return a.second.lines > b.second.lines; });
  std::string text;
  size_t rest = 0;
  for (size_t k = 0; k < by_count.size(); ++k) {
    const auto &[value, t] = by_count[k];
    if (k >= kListed) {
      rest += t.lines;
      continue;
    }
    if (!text.empty())
      text += ", ";
    text += (value.empty() ? std::string("(empty)") : shown_bytes(value)) + " on " +
            lines_text(t.lines);
  }
  if (rest > 0)
    text +=
        ", " + std::to_string(by_count.size() - kListed) + " other values on " + lines_text(rest);
  return text;
}

// Writes the report; returns the number of findings.
int report(const std::string &path, size_t size, Format f, const Scan &s) {
  int found = 0;
  auto heading = [](const char *name) { std::printf("%-14s", name); };
  std::printf("%s: %s, %s bytes\n", path.c_str(), lines_text(s.lines).c_str(),
              with_commas(size).c_str());
  if (s.lines == 0) {
    std::printf("The file is empty.\n");
    return 1;
  }

  const KitRecord *record = which_record(s);
  heading("Record:");
  if (record != nullptr)
    std::printf("%.*s, program %.*s (RECID %s)\n", static_cast<int>(record->kind.size()),
                record->kind.data(), static_cast<int>(record->code.size()), record->code.data(),
                values_text(s.recids).c_str());
  else
    std::printf("not known: no line has the RECID of a contract (81047) or person (81046) "
                "record (%s)\n",
                values_text(s.recids).c_str());
  found += record == nullptr;

  static constexpr const char *kFormatNames[] = {"comma-separated", "tab-separated (-tt)",
                                                 "fixed-length (-tf)"};
  heading("Format:");
  std::printf("%s\n", kFormatNames[static_cast<int>(f)]);

  heading("Line ends:");
  const int kinds = (s.lf > 0) + (s.crlf > 0) + (s.cr > 0);
  if (kinds > 1)
    std::printf("mixed: LF on %s, CR LF on %s, CR alone on %s", lines_text(s.lf).c_str(),
                lines_text(s.crlf).c_str(), lines_text(s.cr).c_str());
  else
    std::printf("%s", s.cr > 0 ? "CR alone" : s.crlf > 0 ? "CR LF" : s.lf > 0 ? "LF" : "none");
  std::printf("%s\n", s.last_unended ? "; the last line has none" : "");
  if (s.cr > 0) {
    std::printf("    The programs end a line at LF only: each CR alone stays inside a line "
                "as a character they refuse.\n");
    ++found;
  }

  if (record != nullptr) {
    const vora::RecordProfile &p = *record->rule_set().profile;
    const size_t wanted = f == Format::Fixed ? static_cast<size_t>(p.record_length)
                                             : static_cast<size_t>(p.field_count);
    heading(f == Format::Fixed ? "Lengths:" : "Fields:");
    std::printf("%s (the record has %zu)\n",
                tally_text(s.fields, f == Format::Fixed ? "characters" : "fields").c_str(), wanted);
    size_t other = 0;
    for (const auto &[n, t] : s.fields)
      other += n == wanted ? 0 : t.lines;
    found += other > 0;
  } else {
    heading(f == Format::Fixed ? "Lengths:" : "Fields:");
    std::printf("%s\n", tally_text(s.fields, f == Format::Fixed ? "characters" : "fields").c_str());
  }

  heading("Institutions:");
  std::printf("%s%s\n", values_text(s.institutions).c_str(),
              s.other_institutions > 0
                  ? (", and " + lines_text(s.other_institutions) + " with others").c_str()
                  : "");
  if (s.institutions.size() > 1)
    std::printf("    A return holds one institution's staff; the control file is named after "
                "the identifier of line 1.\n");

  std::printf("\n");
  if (s.byte_order_mark) {
    std::printf("Byte-order mark at the start of the file: save the file without one (plain "
                "ASCII).\n");
    ++found;
  }
  if (s.outside.count > 0) {
    std::printf("%s outside printable ASCII (the programs accept only 32 to 126%s):\n",
                s.outside.count == 1 ? "One byte"
                                     : (with_commas(s.outside.count) + " bytes").c_str(),
                f == Format::Tab ? ", and the tab between fields" : "");
    print_places(s.outside, true, true);
    ++found;
  }
  if (s.nul.count > 0) {
    std::printf("%s NUL byte%s:\n", with_commas(s.nul.count).c_str(), s.nul.count == 1 ? "" : "s");
    print_places(s.nul, false, true);
    ++found;
  }
  if (s.empty.count > 0) {
    std::printf("%s empty:\n",
                s.empty.count == 1 ? "One line is" : (lines_text(s.empty.count) + " are").c_str());
    print_places(s.empty, false, false);
    ++found;
  }
  if (s.too_long.count > 0) {
    std::printf("%s over %s characters, which the programs read in pieces:\n",
                lines_text(s.too_long.count).c_str(), with_commas(kLongestRead).c_str());
    print_places(s.too_long, false, false);
    ++found;
  }
  if (found == 0)
    std::printf("Nothing found that the program would stop at.\n");

  if (record != nullptr) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(dir.size());
    static constexpr const char *kSwitches[] = {"", " -tt", " -tf"};
    std::printf("\nTo validate it%s:\n  %.*s %s%s\n", dir.empty() ? "" : (", in " + dir).c_str(),
                static_cast<int>(record->code.size()), record->code.data(), name.c_str(),
                kSwitches[static_cast<int>(f)]);
    std::printf("and add the switch of the institution's country: -g1 England, -g2 Scotland,\n"
                "-g3 Wales, -g4 Northern Ireland.  Each switches on whole groups of that\n"
                "country's rules; without one no country's rules apply.\n");
  }
  return found;
}

// The findings that stop a run, one sentence each, for look_at_return.
std::vector<std::string> stopping_findings(const Scan &s, Format f, const KitRecord *record) {
  std::vector<std::string> out;
  auto first = [](const Finding &finding) { return std::to_string(finding.first.front().line); };
  if (s.byte_order_mark)
    out.push_back("a byte-order mark at the start of the file");
  if (s.outside.count > 0)
    out.push_back(with_commas(s.outside.count) +
                  " bytes outside printable ASCII, the first at line " + first(s.outside));
  if (s.nul.count > 0)
    out.push_back(with_commas(s.nul.count) + " NUL bytes, the first at line " + first(s.nul));
  if (s.empty.count > 0)
    out.push_back(lines_text(s.empty.count) + " empty, the first line " + first(s.empty));
  if (s.cr > 0)
    out.push_back("lines ended by a CR alone");
  if (record != nullptr) {
    const vora::RecordProfile &p = *record->rule_set().profile;
    const size_t wanted = f == Format::Fixed ? static_cast<size_t>(p.record_length)
                                             : static_cast<size_t>(p.field_count);
    size_t other = 0, at = 0;
    for (const auto &[n, t] : s.fields) {
      if (n == wanted)
        continue;
      other += t.lines;
      at = at == 0 || t.first_line < at ? t.first_line : at;
    }
    if (other > 0)
      out.push_back(lines_text(other) + " without the record's " + std::to_string(wanted) +
                    (f == Format::Fixed ? " characters" : " fields") + ", the first line " +
                    std::to_string(at));
  }
  return out;
}

} // namespace

// Reads up to size bytes of fd into out (appending); false on an error.
bool read_some(int fd, size_t size, std::vector<unsigned char> &out) {
  const size_t from = out.size();
  out.resize(from + size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out.data() + from + got, size - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  out.resize(from + got);
  return true;
}

bool look_at_return(const std::string &path, bool whole, ReturnLook &look, std::string &problem) {
  if (!is_regular_input(path, problem))
    return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    problem = path + ": cannot be read";
    if (fd >= 0)
      ::close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  // A quick look scans the first lines of the first block alone and counts
  // the line feeds of the rest; the file is read, not mapped, so that many
  // looks side by side do not stall each other unmapping.
  constexpr size_t kBlock = 1 << 18;
  std::vector<unsigned char> text;
  bool ok = read_some(fd, whole ? size : std::min(size, kBlock), text);
  size_t looked = text.size();
  if (ok && !whole && text.size() < size) {
    size_t at = 0;
    looked = 0;
    for (size_t k = 0; k < kQuickLines && at < text.size(); ++k) {
      if (next_line(text.data(), text.size(), at).end == 0)
        break; // cut by the end of the block
      looked = at;
    }
    if (looked == 0) { // no whole line in the block: look at all of it
      ok = read_some(fd, size - text.size(), text);
      looked = text.size();
    }
  }
  size_t rest_lines = 0;
  if (ok && looked < size) {
    // The line feeds after the part looked at, and a last line without one.
    unsigned char last = 0;
    auto count = [&](const unsigned char *p, size_t n) {
      if (n == 0)
        return;
      last = p[n - 1];
      const unsigned char *end = p + n;
      while ((p = static_cast<const unsigned char *>(
                  std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
        ++rest_lines;
        ++p;
      }
    };
    count(text.data() + looked, text.size() - looked);
    std::vector<unsigned char> block;
    for (;;) {
      block.clear();
      if (!read_some(fd, kBlock, block)) {
        ok = false;
        break;
      }
      if (block.empty())
        break;
      count(block.data(), block.size());
    }
    rest_lines += last != '\n' && last != 0 ? 1 : 0;
  }
  ::close(fd);
  if (!ok) {
    problem = path + ": cannot be read";
    return false;
  }
  const Format format = guess_format(text.data(), looked);
  Scan s;
  scan(text.data(), looked, format, s);
  static constexpr const char *kSwitches[] = {"", "-tt", "-tf"};
  look.record = which_record(s);
  look.format_switch = kSwitches[static_cast<int>(format)];
  look.lines = s.lines + rest_lines;
  look.bytes = size;
  look.whole = looked >= size;
  look.institution.clear();
  for (const auto &[value, t] : s.institutions) {
    if (t.first_line == 1)
      look.institution = value;
  }
  look.findings =
      look.whole ? stopping_findings(s, format, look.record) : std::vector<std::string>();
  return true;
}

int inspect_main(int argc, char **argv) {
  OptionReader options(kInspect, argc, argv, kOptions);
  while (options.next() != 0) {
  }
  if (options.stopped())
    return options.status();
  if (options.operand_count() != 1)
    return options.fail(options.operand_count() == 0 ? "no file given" : "one file at a time");
  const std::string path = options.operand(0);
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "vora inspect: cannot read %s%s\n", path.c_str(),
                 fd >= 0 ? ": not a regular file" : "");
    if (fd >= 0)
      ::close(fd);
    return kUsageStatus;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const unsigned char *data = nullptr;
  void *mapped = MAP_FAILED;
  if (size > 0) {
    mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      std::fprintf(stderr, "vora inspect: cannot read %s\n", path.c_str());
      ::close(fd);
      return kUsageStatus;
    }
    ::madvise(mapped, size, MADV_SEQUENTIAL);
    data = static_cast<const unsigned char *>(mapped);
  }
  const Format format = guess_format(data, size);
  Scan s;
  scan(data, size, format, s);
  const int found = report(path, size, format, s);
  if (mapped != MAP_FAILED)
    ::munmap(mapped, size);
  ::close(fd);
  return found > 0 ? 1 : 0;
}

} // namespace vora_cli

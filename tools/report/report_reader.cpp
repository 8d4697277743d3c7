// report_reader.cpp - the error report's lines, read back into their
// columns.
//
// The columns of a reported field are fixed but for two: the line number
// (eight digits, more on a longer file) and the short message (up to 32
// characters, not padded).  The line's end is fixed too (the data's closing
// ">" and the two empty secondary key columns), so the data is what stands
// between the message's " <" and that end.
#include "report_reader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vora/line_fault.h"

namespace vora_report {

namespace {

// The end of a line after the data: ">", then the two secondary key columns
// of four spaces, each after eight spaces (one space each in the raw layout).
constexpr std::string_view kTrailer = ">                        ";
constexpr std::string_view kRawTrailer = ">          ";
constexpr std::string_view kStructureMark = ": Data Structure Error";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads exactly n digits at p (at least n when open is set) into value.
// An open number wider than n has no leading zero: the program pads a
// number to its width and no further, so "047" is no two-digit column.
bool take_number(std::string_view text, size_t &p, size_t n, bool open, unsigned long &value) {
  size_t q = p;
  while (q < text.size() && is_digit(text[q]) && (open || q - p < n))
    ++q;
  if (q - p < n || q - p > 12 || (q - p > n && text[p] == '0'))
    return false;
  value = 0;
  for (size_t k = p; k < q; ++k)
    value = value * 10 + static_cast<unsigned long>(text[k] - '0');
  p = q;
  return true;
}

bool take_char(std::string_view text, size_t &p, char c) {
  if (p >= text.size() || text[p] != c)
    return false;
  ++p;
  return true;
}

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

std::string_view trim_left(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  return text;
}

bool blank(std::string_view line) {
  return line.empty() || line == "\r";
}

// The line number of a data structure error's first line, or 0 when the
// line is none: "<data file, 16 wide> Line <number>: Data Structure Error".
unsigned long structure_start(std::string_view line, std::string_view &name,
                              std::string_view &rest) {
  const size_t mark = line.find(kStructureMark);
  if (mark == std::string_view::npos)
    return 0;
  size_t digits = mark;
  while (digits > 0 && is_digit(line[digits - 1]))
    --digits;
  if (mark - digits < 8 || digits < 5 || line.substr(digits - 5, 5) != "Line ")
    return 0;
  name = trim_right(line.substr(0, digits - 5));
  rest = line.substr(mark + kStructureMark.size());
  if (!rest.empty() && rest.front() == ' ')
    rest.remove_prefix(1);
  unsigned long value =
      std::strtoul(std::string(line.substr(digits, mark - digits)).c_str(), nullptr, 10);
  return value == 0 ? 0 : value;
}

} // namespace

std::string heading_line(const ReportLayout &layout) {
  if (layout.raw && !layout.database)
    return {};
  char text[256];
  if (!layout.explain && !layout.database)
    std::snprintf(text, sizeof text, "%-8s %-16s %-3s %-8s %-6s %-4s  %s", "Record", "ID", "Fld",
                  "Abbrev", "Error", "Sev.", "Data");
  else if (layout.explain && !layout.database)
    std::snprintf(text, sizeof text, "%-8s %-16s %-3s %-8s %-6s %-4s %-32s  %s", "Record", "ID",
                  "Fld", "Abbrev", "Error", "Sev.", "Error Text", "Data");
  else if (!layout.explain)
    std::snprintf(text, sizeof text, "%-8s %-16s %-3s %-8s %-6s %-4s %100s", "Record", "ID", "Fld",
                  "Abbrev", "Error", "Sev.", "Data");
  else
    std::snprintf(text, sizeof text, "%-8s %-16s %-3s %-8s %-6s %-4s %-32s %100s", "Record", "ID",
                  "Fld", "Abbrev", "Error", "Sev.", "Error Text", "Data");
  return text;
}

const char *parse_error_line(std::string_view text, const ReportFormat &format, ErrorLine &out) {
  const ReportLayout &layout = format.layout;
  const bool raw = layout.raw && !layout.database;
  size_t p = 0;
  unsigned long value = 0;
  if (!take_number(text, p, 8, true, value) || !take_char(text, p, ' '))
    return "no line number of eight digits at its start";
  out.line = value;
  if (value == 0)
    return "line number 0";
  if (text.size() < p + 17 || text[p + 16] != ' ')
    return "no key column of 16 characters";
  out.key = trim_right(text.substr(p, 16));
  p += 17;
  if (raw) {
    if (!take_number(text, p, 2, true, value) || !take_char(text, p, ' '))
      return "no record-type number after the key (raw layout)";
    if (format.record != nullptr &&
        value != static_cast<unsigned long>(format.record->profile->record_type_no))
      return "the record-type number is not this program's";
  }
  if (!take_number(text, p, 3, false, value) || !take_char(text, p, ' '))
    return "no field number of three digits";
  out.field_no = static_cast<int>(value);
  if (text.size() < p + 9 || text[p + 8] != ' ')
    return "no field name column of 8 characters";
  out.field = trim_right(text.substr(p, 8));
  p += 9;
  if (!take_number(text, p, 6, false, value) || !take_char(text, p, ' '))
    return "no rule number of six digits";
  out.rule = static_cast<int>(value);
  if (!take_number(text, p, 4, false, value) || !take_char(text, p, ' '))
    return "no severity of four digits";
  out.severity = static_cast<int>(value);

  if (format.record != nullptr) {
    const vora::RecordProfile &profile = *format.record->profile;
    if (out.field_no < 1 || out.field_no > profile.field_count)
      return "a field number that the record does not have";
    if (out.field != format.record->layout[out.field_no - 1].name)
      return "a field name that is not the record's name of that field number";
  }

  std::string_view body = text.substr(p);
  const std::string_view trailer = raw ? kRawTrailer : kTrailer;
  if (body.size() < trailer.size() || body.substr(body.size() - trailer.size()) != trailer)
    return "the line does not end as a reported field ends (\">\" and the key columns)";
  body.remove_suffix(trailer.size());
  // body is now "<message> <<data>".
  size_t open = std::string_view::npos;
  if (!layout.explain) {
    if (body.substr(0, 2) != " <")
      return "text before the data where the layout has no message (-x)";
    open = 0;
  } else {
    if (format.message_of) {
      const std::string_view expected = format.message_of(out.rule);
      if (!expected.empty() && body.size() >= expected.size() + 2 &&
          body.substr(0, expected.size()) == expected && body.substr(expected.size(), 2) == " <")
        open = expected.size();
    }
    if (open == std::string_view::npos)
      open = body.find(" <");
    if (open == std::string_view::npos)
      return "no \" <\" before the data";
    if (open > 32)
      return "a message longer than 32 characters";
  }
  out.message = body.substr(0, open);
  std::string_view data = body.substr(open + 2);
  if (layout.database) {
    if (data.size() < 100)
      return "a data column narrower than 100 characters (database layout)";
    if (data.size() == 100)
      data = trim_left(data);
  }
  out.value = data;
  return nullptr;
}

std::string describe_structure_error(std::string_view message) {
  vora::ParsedFault parsed;
  if (vora::parse_fault_sentence(message, parsed) && parsed.complete) {
    char text[128];
    vora::write_fault_words(text, sizeof text, parsed.structure, parsed.full_fields);
    return text;
  }
  std::string flat(message.substr(0, 120));
  for (char &c : flat) {
    if (static_cast<unsigned char>(c) < 32)
      c = ' ';
  }
  return flat;
}

bool ReportReader::fail(const std::string &what) {
  problem_ = "line " + std::to_string(report_line_) + ": " + what;
  return false;
}

void ReportReader::end_structure(const StructureFn &on_structure) {
  if (!in_structure_)
    return;
  in_structure_ = false;
  if (on_structure)
    on_structure(structure_line_, structure_text_);
}

bool ReportReader::feed(std::string_view line, ReportFormat &format, const FieldFn &on_field,
                        const StructureFn &on_structure) {
  ++report_line_;
  if (blank(line)) {
    end_structure(on_structure);
    return true;
  }
  std::string_view name, rest;
  if (const unsigned long at = structure_start(line, name, rest); at != 0) {
    data_file_name_.assign(name);
    end_structure(on_structure);
    in_structure_ = true;
    structure_line_ = at;
    structure_text_.assign(rest);
    seen_content_ = true;
    return true;
  }
  if (!seen_content_) {
    seen_content_ = true;
    if (format.source == LayoutSource::from_heading) {
      ReportLayout found = format.layout;
      found.raw = true;
      for (int k = 0; k < 4; ++k) {
        ReportLayout candidate = format.layout;
        candidate.raw = false;
        candidate.explain = (k & 1) != 0;
        candidate.database = (k & 2) != 0;
        if (line == heading_line(candidate))
          found = candidate;
      }
      format.layout = found;
      if (!found.raw)
        return true;
    } else {
      const std::string heading = heading_line(format.layout);
      if (!heading.empty()) {
        if (line != heading)
          return fail("not the heading that the run's switches write (" + heading.substr(0, 40) +
                      "...)");
        return true;
      }
    }
  }
  ErrorLine item;
  const char *problem = parse_error_line(line, format, item);
  if (problem == nullptr && (dropped_ > 0 || item.value.size() > kValueCap))
    cut_value(item, dropped_);
  if (problem != nullptr) {
    // The lines of a data structure error's message that follow its first.
    if (in_structure_) {
      if (!structure_text_.empty())
        structure_text_ += ' ';
      structure_text_.append(line);
      return true;
    }
    return fail(problem);
  }
  end_structure(on_structure);
  if (on_field)
    on_field(item);
  return true;
}

std::string cut_mark(unsigned long long whole_length) {
  return " [cut: " + std::to_string(whole_length) + " bytes in all]";
}

void ReportReader::cut_value(ErrorLine &item, size_t dropped) {
  // The bytes left out lie in the value, the one part of a line without a
  // bound, after at least its first 60 KB.
  cut_value_.assign(item.value.substr(0, kValueCap));
  cut_value_ += cut_mark(item.value.size() + dropped);
  item.value = cut_value_;
}

bool ReportReader::read(std::FILE *file, ReportFormat &format, const FieldFn &on_field,
                        const StructureFn &on_structure) {
  // The file is read in large blocks; a line that a block cuts is moved to
  // the block's start and completed by the next read.  A line that fills a
  // whole block keeps its first kLineHead and its last kLineTail bytes (its
  // key columns and the end of its value), and the middle is counted only.
  constexpr size_t kBlock = size_t{1} << 20;
  constexpr size_t kLineHead = size_t{64} << 10;
  constexpr size_t kLineTail = size_t{4} << 10;
  std::vector<char> buffer(kBlock);
  size_t held = 0; // bytes of an unfinished line at the buffer's start
  bool ok = true;
  dropped_ = 0;
  for (;;) {
    if (held == buffer.size()) {
      std::memmove(buffer.data() + kLineHead, buffer.data() + held - kLineTail, kLineTail);
      dropped_ += held - kLineHead - kLineTail;
      held = kLineHead + kLineTail;
    }
    const size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file);
    if (got == 0)
      break;
    const char *p = buffer.data();
    const char *end = buffer.data() + held + got;
    while (ok) {
      const char *lf =
          static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (lf == nullptr)
        break;
      ok = feed(std::string_view(p, static_cast<size_t>(lf - p)), format, on_field, on_structure);
      dropped_ = 0;
      p = lf + 1;
    }
    if (!ok)
      break;
    held = static_cast<size_t>(end - p);
    std::memmove(buffer.data(), p, held);
  }
  if (ok && std::ferror(file)) {
    problem_ = "cannot be read";
    ok = false;
  }
  if (ok && held > 0) {
    ++report_line_;
    ok = fail("the last line is cut short (no line end): the report is incomplete");
  }
  if (ok)
    end_structure(on_structure);
  return ok;
}

bool ReportReader::read_text(std::string_view text, ReportFormat &format, const FieldFn &on_field,
                             const StructureFn &on_structure) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      ++report_line_;
      return fail("the last line is cut short (no line end): the report is incomplete");
    }
    if (!feed(text.substr(0, end), format, on_field, on_structure))
      return false;
    text.remove_prefix(end + 1);
  }
  end_structure(on_structure);
  return true;
}

} // namespace vora_report

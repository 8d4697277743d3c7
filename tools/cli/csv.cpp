// csv.cpp - CSV fields, plain and guarded for spreadsheets.  See csv.h.
#include "csv.h"

namespace vora_cli {

void append_csv_field(std::string &out, std::string_view bytes, bool spreadsheet) {
  const bool formula = spreadsheet && !bytes.empty() &&
                       std::string_view("=+-@\t\r").find(bytes[0]) != std::string_view::npos;
  const bool quote = formula || bytes.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) {
    out.append(bytes);
    return;
  }
  out += '"';
  if (formula)
    out += '\'';
  for (size_t p = 0;;) {
    const size_t q = bytes.find('"', p);
    if (q == std::string_view::npos) {
      out.append(bytes.substr(p));
      break;
    }
    out.append(bytes.substr(p, q + 1 - p));
    out += '"';
    p = q + 1;
  }
  out += '"';
}

bool spreadsheet_changes_number(std::string_view bytes) {
  size_t digits = 0, points = 0;
  for (const char c : bytes) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  if (digits == 0 || points > 1)
    return false;
  // The number as a spreadsheet shows it in its general format: no leading
  // zeros but the one before a point, no trailing zeros after a point, and
  // more than 11 digits in exponent form.
  std::string_view whole = bytes.substr(0, bytes.find('.'));
  std::string_view part =
      whole.size() < bytes.size() ? bytes.substr(whole.size() + 1) : std::string_view();
  while (whole.size() > 1 && whole[0] == '0')
    whole.remove_prefix(1);
  while (!part.empty() && part.back() == '0')
    part.remove_suffix(1);
  const size_t shown = whole.size() + (part.empty() ? 0 : 1 + part.size());
  return shown != bytes.size() || digits > 11 || (whole.empty() && !part.empty());
}

void append_csv_value(std::string &out, std::string_view bytes, bool spreadsheet) {
  if (spreadsheet && spreadsheet_changes_number(bytes)) {
    // ="0012": a formula whose result is the text itself; the bytes are
    // digits and a point, so nothing in them needs doubling.
    out += "\"=\"\"";
    out.append(bytes);
    out += "\"\"\"";
    return;
  }
  append_csv_field(out, bytes, spreadsheet);
}

} // namespace vora_cli

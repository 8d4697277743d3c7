// fuzz_report.cpp - fuzz target: the reader of error reports (vora report)
// on arbitrary report texts, over the contract record.
//
// The first byte of an input chooses the layout that the reader expects
// (bit 0 -x, bit 1 -r, bit 2 -h, bit 3 -v, bit 4 the layout read from the
// heading); the rest is the report.  The target checks that
//   - every line the reader takes for a reported field, written again with
//     the program's own format for that layout, gives the line back byte for
//     byte (so no column is misread, whatever the message and the data hold);
//   - the values it hands out are parts of the line (a field number of the
//     record with that field's name, a line number above 0);
//   - a data structure error is described in words without a crash;
//   - the whole report reads to its end or stops with a reason.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "contract.h"
#include "fuzz_support.h"
#include "report_reader.h"

namespace {

// The line of a reported field as the program writes it.
std::string written_again(const vora_report::ErrorLine &e, const vora_report::ReportLayout &l,
                          int record_type_no) {
  char line[1024];
  const std::string key(e.key), field(e.field), message(e.message), value(e.value);
  if (l.database)
    std::snprintf(line, sizeof line, "%08lu %-16s %03u %-8s %06u %04u %s <%100s>        %s        %s",
                  e.line, key.c_str(), static_cast<unsigned>(e.field_no), field.c_str(),
                  static_cast<unsigned>(e.rule), static_cast<unsigned>(e.severity),
                  message.c_str(), value.c_str(), "    ", "    ");
  else if (l.raw)
    std::snprintf(line, sizeof line, "%08lu %-16s %02u %03u %-8s %06u %04u %s <%s> %s %s", e.line,
                  key.c_str(), static_cast<unsigned>(record_type_no),
                  static_cast<unsigned>(e.field_no), field.c_str(), static_cast<unsigned>(e.rule),
                  static_cast<unsigned>(e.severity), message.c_str(), value.c_str(), "    ",
                  "    ");
  else
    std::snprintf(line, sizeof line, "%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s",
                  e.line, key.c_str(), static_cast<unsigned>(e.field_no), field.c_str(),
                  static_cast<unsigned>(e.rule), static_cast<unsigned>(e.severity),
                  message.c_str(), value.c_str(), "    ", "    ");
  return line;
}

// Whether the line number column has leading zeros beyond the eight digits
// that %08lu writes (the line then reads back without them).
bool padded_line_number(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  return digits > 8 && text[0] == '0';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  const vora::RecordSet &record = contract_record();

  vora_report::ReportFormat format;
  format.record = &record;
  format.layout.explain = (flags & 1) != 0;
  format.layout.raw = (flags & 2) != 0;
  format.layout.database = (flags & 4) != 0;
  format.layout.verbose = (flags & 8) != 0;
  format.source = (flags & 16) != 0 ? vora_report::LayoutSource::from_heading
                                    : vora_report::LayoutSource::recorded;
  const int type_no = record.profile->record_type_no;

  // Each line of the text on its own, as a reported field.
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos)
      e = text.size();
    const std::string_view line = text.substr(p, e - p);
    p = e + 1;
    vora_report::ErrorLine item;
    if (vora_report::parse_error_line(line, format, item) != nullptr)
      continue;
    if (item.line == 0 || item.field_no < 1 || item.field_no > record.profile->field_count ||
        item.field != record.layout[item.field_no - 1].name)
      vora_fuzz::fail("a field taken from a line that does not name it: %.*s",
                      static_cast<int>(line.size()), line.data());
    if (line.find('\0') != std::string_view::npos || padded_line_number(line) || line.size() > 900)
      continue;
    const std::string again = written_again(item, format.layout, type_no);
    if (again != line)
      vora_fuzz::fail("property broken: read back differently:\n[%.*s]\n[%s]",
                      static_cast<int>(line.size()), line.data(), again.c_str());
  }

  // The whole text as a report.
  vora_report::ReportReader reader;
  unsigned long fields = 0, structures = 0;
  const bool ok = reader.read_text(
      text, format, [&](const vora_report::ErrorLine &) { ++fields; },
      [&](unsigned long line, std::string_view message) {
        ++structures;
        if (line == 0)
          vora_fuzz::fail("property broken: a data structure error at line 0");
        (void)vora_report::describe_structure_error(message);
      });
  if (!ok && reader.problem().empty())
    vora_fuzz::fail("property broken: the reader stopped without a reason");
  return 0;
}

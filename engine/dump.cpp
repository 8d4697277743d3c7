// dump.cpp - the field dump mode: its file set and the per-line dump of
// every field as a fixed-width cell.
#include "dump.h"

#include <cstdio>
#include <cstring>

#include "errors.h"
#include "input_file.h"
#include "report.h"
#include "vora/dates.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/settings.h"

namespace vora {

namespace {

// Each buffer backs the views returned by one function, fill_text or field_padded, so a view holds
// its text only until the next call of that same function. With two buffers, one result of each
// can be held together.
char fill_buffer[kLineBufferSize];
char padded_buffer[kLineBufferSize];

// Opens one of the three files named from the dump number; a failure names
// only the suffix.
FILE *open_numbered(const char *suffix) {
  char name[64];
  // The number is zero-padded to eight digits before the suffix: dump number 42 gives 00000042 and
  // then the suffix. close_dump_files builds its names with the same format, so the two must stay
  // alike.
  std::snprintf(name, sizeof name, "%08lu%s", run_settings().dump_number, suffix);
  FILE *f = open_output(name, true);
  if (f == nullptr) {
    std::fprintf(stderr, "Can't open: %s\n", suffix);
    internal_error(IERR_FINPUT);
  }
  return f;
}

} // namespace

// internal_error does not return, so a failed open ends the run at once and the code after each
// check can rely on its stream.
void open_dump_files() {
  const RunSettings &s = run_settings();
  const RecordProfile &p = *record().profile;
  OutputFiles &out = output_files();
  out.data = std::fopen(s.data_file_name, "rb");
  if (out.data == nullptr)
    internal_error(IERR_FINPUT);
  out.report = stderr;
  out.dump = open_output(s.dump_file_name, true);
  if (out.dump == nullptr)
    internal_error(IERR_FINPUT);
  out.rule_list = open_input_file(p.rule_list_file, "r");
  if (out.rule_list == nullptr) {
    std::fprintf(stderr, "Can't open: %s\n", p.rule_list_file);
    internal_error(IERR_FINPUT);
  }
  out.summary = open_numbered(p.summary_suffix);
  out.errors = open_numbered(p.errors_suffix);
  out.warnings = open_numbered(p.warnings_suffix);
}

void begin_dump_line() {
  const RunSettings &s = run_settings();
  if (s.dump_number != 0)
    std::fprintf(output_files().dump, "%07lu%06lu", s.dump_number, run_counters().line_no);
}

int dump_field(int flag, int i, FILE *file) {
  const FLD &f = record().layout[i];
  // This test comes before the one on flag, so a field it masks shows '#' even when flag is not 0.
  if (country_flag(5) && f.dump_flag == 0) {
    std::fprintf(file, "%s", fill_text('#', f.width).data());
    return 1;
  }
  if (flag != 0) {
    std::fprintf(file, "%s", fill_text('$', f.width).data());
    return 1;
  }
  if (f.type_code == 3) {
    std::string_view date = date_text(i);
    // The all-nines date is written as the last day of year 9999, and an empty one as ten blanks,
    // which keeps the later cells in their columns. Both replacements are literals, so the "%s"
    // below finds their NUL.
    if (date == "99/99/9999")
      date = "31/12/9999";
    else if (date.empty())
      date = "          ";
    std::fprintf(file, "%s", date.data());
    return 1;
  }
  std::fprintf(file, "%s", field_padded(i).data());
  return 1;
}

void end_dump_line() {
  std::fputc('\n', output_files().dump);
}

void close_dump_files() {
  OutputFiles &out = output_files();
  const RunSettings &s = run_settings();
  const RecordProfile &p = *record().profile;
  char name[64];
  close_output(out.dump, s.dump_file_name);
  std::snprintf(name, sizeof name, "%08lu%s", s.dump_number, p.summary_suffix);
  close_output(out.summary, name);
  std::snprintf(name, sizeof name, "%08lu%s", s.dump_number, p.errors_suffix);
  close_output(out.errors, name);
  std::snprintf(name, sizeof name, "%08lu%s", s.dump_number, p.warnings_suffix);
  close_output(out.warnings, name);
}

std::string_view fill_text(char c, int n) {
  if (n < 0)
    n = 0;
  // The last byte is kept for the NUL, which dump_field needs because it prints the view through
  // "%s".
  if (n > kLineBufferSize - 1)
    n = kLineBufferSize - 1;
  std::memset(fill_buffer, c, static_cast<size_t>(n));
  fill_buffer[n] = '\0';
  return {fill_buffer, static_cast<size_t>(n)};
}

std::string_view field_padded(int i) {
  const int width = record().layout[i].width;
  char format[32];
  // The width becomes part of the format: width 6 gives "%-6s", which turns "AB" into "AB" and
  // four blanks. field_raw has already cut the text to the width, so the cell does not outgrow it.
  std::snprintf(format, sizeof format, "%%-%us", static_cast<unsigned>(width));
  const std::string_view raw = field_raw(i);
  int n = std::snprintf(padded_buffer, sizeof padded_buffer, format, raw.data());
  if (n < 0)
    n = 0;
  // snprintf returns the length the whole text would have had, so a cut result must be brought
  // back to what the buffer holds.
  if (n > static_cast<int>(sizeof padded_buffer) - 1)
    n = sizeof padded_buffer - 1;
  return {padded_buffer, static_cast<size_t>(n)};
}

} // namespace vora

// report.cpp - validate_field, the error report's layouts and headings.
//
// A field's validator returns 0 or a rule number and leaves the rule's level
// in current_severity; validate_field writes the report line that the
// switches ask for and keeps the error and warning counts and the rule
// catalogue's hit counters.
#include "report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "catalogue.h"
#include "errors.h"
#include "line_tokens.h"
#include "record_kinds.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/platform.h"
#include "vora/rules.h"
#include "vora/settings.h"
#include "worker.h"

namespace vora {

namespace {

OutputFiles files;
bool cap_notice_written = false;

// The values of one report line.
struct LineValues {
  char key[17];
  char data[128];
  char secondary[2][64];
};

void copy_view(char *dst, size_t size, std::string_view text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

void assemble(int i, LineValues &v) {
  const RecordProfile &p = *record().profile;
  copy_view(v.key, sizeof v.key, field_raw(p.key_field));
  if (run_settings().input_format == InputFormat::fixed)
    copy_view(v.data, sizeof v.data, field_raw(i));
  else
    copy_view(v.data, sizeof v.data, field_text(i));
  const bool secondary = shows_secondary_keys(p);
  for (int k = 0; k < 2; ++k) {
    if (secondary)
      copy_view(v.secondary[k], sizeof v.secondary[k], field_raw(p.secondary_key_fields[k]));
    else
      copy_view(v.secondary[k], sizeof v.secondary[k], "    ");
  }
}

void write_standard_line(FILE *file, const LineValues &v, const FLD &f, unsigned rule,
                         unsigned severity, const char *message) {
  report_printf(file, "%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n",
                run_counters().line_no, v.key, static_cast<unsigned>(f.field_no), f.name, rule,
                severity, message, v.data, v.secondary[0], v.secondary[1]);
}

// The dump mode's output for a field with a nonzero level.
void write_dump_outputs(const LineValues &v, const FLD &f, unsigned rule, unsigned severity) {
  const RunSettings &s = run_settings();
  const RunCounters &c = run_counters();
  std::fprintf(files.report, "%011lu%011lu%-16s%03u%-8s%06u%04u%-40s\n", s.dump_number, c.line_no,
               v.key, static_cast<unsigned>(f.field_no), f.name, rule, severity, v.data);
  const char *message = rule_message(rule).data();
  // A cap of 0 (-e0) means no cap, as for the error limit.
  const bool capped = s.warning_cap != 0;
  if (severity >= 10 && rule != 0 && files.errors != nullptr)
    write_standard_line(files.errors, v, f, rule, severity, message);
  if (severity < 10 && rule != 0 && (!capped || c.warning_count < s.warning_cap) &&
      files.warnings != nullptr)
    write_standard_line(files.warnings, v, f, rule, severity, message);
  if (capped && c.warning_count == s.warning_cap && !cap_notice_written &&
      files.warnings != nullptr) {
    std::fprintf(files.warnings, "\nNo of Warnings has reached %u\n ",
                 static_cast<unsigned>(c.warning_count));
    cap_notice_written = true;
  }
}

RuleDef *find_rule(RuleDef *rules, int rule) {
  RuleDef *const end = rules + record().profile->rule_count;
  RuleDef *const found =
      std::ranges::find_if(rules, end, [rule](const RuleDef &d) { return d.rule_no == rule; });
  return found != end ? found : nullptr;
}

// Writes and counts the outcome r, v of field i's validator.  Kept out of
// validate_field, whose usual case is a field that passes.
[[gnu::noinline]] int report_outcome(int i, RuleDef *rules, int r, unsigned v) {
  const RunSettings &s = run_settings();
  RunCounters &c = run_counters();
  const FLD &f = record().layout[i];
  const unsigned rule = static_cast<unsigned>(r);
  const unsigned w = s.warning_level;
  // Key and data are assembled only when a line is written; the validators
  // do not change the line, so they read the same as before the call.
  LineValues values;
  if (s.field_dump) {
    if (v != 0) {
      assemble(i, values);
      write_dump_outputs(values, f, rule, v);
    }
  } else if (s.database_layout) {
    if (s.verbose || (r != 0 && v > w)) {
      assemble(i, values);
      report_printf(
          files.report, "%08lu %-16s %03u %-8s %06u %04u %s <%100s>        %s        %s\n",
          c.line_no, values.key, static_cast<unsigned>(f.field_no), f.name, rule, v,
          rule_message(rule).data(), values.data, values.secondary[0], values.secondary[1]);
    }
  } else if (s.raw_output) {
    if (s.verbose || (r != 0 && v >= w)) {
      assemble(i, values);
      report_printf(files.report, "%08lu %-16s %02u %03u %-8s %06u %04u %s <%s> %s %s\n", c.line_no,
                    values.key, static_cast<unsigned>(record().profile->record_type_no),
                    static_cast<unsigned>(f.field_no), f.name, rule, v, rule_message(rule).data(),
                    values.data, values.secondary[0], values.secondary[1]);
    }
  } else if (s.verbose || (r != 0 && v >= w)) {
    assemble(i, values);
    write_standard_line(files.report, values, f, rule, v, rule_message(rule).data());
  }

  if (r == 0)
    return 0;
  if (RuleDef *entry = find_rule(rules, r)) {
    if (LineSink *sink = line_sink) {
      sink->hit(static_cast<uint32_t>(entry - rules), v);
    } else {
      ++entry->hit_count;
      entry->severity = static_cast<int>(v);
    }
  }
  if (v >= 10) {
    ++c.error_count;
    return r;
  }
  if (s.field_dump || v >= w)
    ++c.warning_count;
  return 0;
}

} // namespace

OutputFiles &output_files() {
  return files;
}

namespace {

[[noreturn]] void cannot_write(const char *name) {
  std::fprintf(stderr, "Can't write: %s\n", name);
  internal_error(IERR_FOUTPUT);
}

} // namespace

FILE *open_output(const char *name, bool truncate) {
  // The open never waits on a FIFO and never follows a link, and nothing is
  // emptied before the file is known to be regular.
  int fd = -1;
  switch (platform::open_write(name, fd)) {
  case platform::WriteOpen::refused:
    cannot_write(name);
  case platform::WriteOpen::failed:
    return nullptr;
  case platform::WriteOpen::opened:
    break;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE *f = ::fdopen(fd, "w");
  if (f == nullptr)
    ::close(fd);
  return f;
}

void truncate_output(FILE *file, const char *name) {
  if (std::fflush(file) != 0 || ::ftruncate(fileno(file), 0) != 0)
    cannot_write(name);
}

void close_output(FILE *&file, const char *name) {
  if (file == nullptr)
    return;
  const bool failed = std::ferror(file) != 0;
  const bool close_failed = std::fclose(file) != 0;
  file = nullptr;
  if (failed || close_failed)
    cannot_write(name);
}

void report_field_outcome(int i, RuleDef *rules, int r, unsigned v) {
  report_outcome(i, rules, r, v);
}

int validate_field(int i, RuleDef *rules) {
  const RunSettings &s = *primitive_settings;
  const FLD &f = primitive_record()->layout[i];
  // Without -n the fields named by -i are skipped; with -n only they are
  // validated.
  if ((f.skip != 0) != (s.only_selected != 0))
    return 0;
  const int r = f.validator();
  const unsigned v = current_severity;
  // A field that passes writes nothing (unless -v asks for every field,
  // which the field dump mode does not heed) and counts nothing.
  if (r == 0 && v == 0 && (s.field_dump || !s.verbose))
    return 0;
  return report_outcome(i, rules, r, v);
}

void validate_every_field(int n, RuleDef *rules) {
  const RecordSet &set = *primitive_record();
  if (set.validate_fields != nullptr && n == set.profile->field_count) {
    set.validate_fields(rules);
    return;
  }
  const FLD *layout = set.layout;
  for (int i = 0; i < n; ++i) {
    current_field = i;
    const int r = layout[i].validator();
    if (r != 0 || current_severity != 0)
      report_outcome(i, rules, r, current_severity);
  }
}

void print_report_heading() {
  const RunSettings &s = run_settings();
  if (s.field_dump) {
    for (FILE *file : {files.errors, files.warnings}) {
      if (file != nullptr)
        std::fprintf(file, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %s\n", "Record", "ID", "Fld",
                     "Abbrev", "Rule", "Sev.", "Error Text", "Data");
    }
    return;
  }
  if (s.raw_output)
    return;
  FILE *f = files.report;
  if (!heading_names_secondary_keys(*record().profile)) {
    if (!s.explain && !s.database_layout)
      std::fprintf(f, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s  %s\n", "Record", "ID", "Fld", "Abbrev",
                   "Error", "Sev.", "Data");
    else if (s.explain && !s.database_layout)
      std::fprintf(f, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s  %s\n", "Record", "ID", "Fld",
                   "Abbrev", "Error", "Sev.", "Error Text", "Data");
    else if (!s.explain)
      std::fprintf(f, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %100s\n", "Record", "ID", "Fld", "Abbrev",
                   "Error", "Sev.", "Data");
    else
      std::fprintf(f, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %100s\n", "Record", "ID", "Fld",
                   "Abbrev", "Error", "Sev.", "Error Text", "Data");
    return;
  }
  if (!s.explain && !s.database_layout)
    std::fprintf(f, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s  %s %16s %16s\n", "Record", "ID", "Fld",
                 "Abbrev", "Error", "Sev.", "Data", "Ownstu", "OwnPsd");
  else if (s.explain && !s.database_layout)
    std::fprintf(f, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s  %s  %16s %16s\n", "Record", "ID",
                 "Fld", "Abbrev", "Error", "Sev.", "Error Text", "Data", "Ownstu", "OwnPsd");
  else if (!s.explain)
    std::fprintf(f, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %100s %16s %16s\n", "Record", "ID", "Fld",
                 "Abbrev", "Error", "Sev.", "Data", "Ownstu", "OwnPsd");
  else
    std::fprintf(f, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %100s  %16s %16s\n", "Record", "ID",
                 "Fld", "Abbrev", "Error", "Sev.", "Error Text", "Data", "Ownstu", "OwnPsd");
}

} // namespace vora

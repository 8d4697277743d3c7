// completion.cpp - the end of a run: the dump mode's rules summary, the
// console totals, the information file and the control file.
#include "vora/completion.h"

#include <cstdio>
#include <cstring>

#include "vora/catalogue.h"
#include "vora/engine.h"
#include "vora/errors.h"
#include "vora/ini.h"
#include "vora/report.h"
#include "vora/settings.h"

namespace vora {

namespace {

// The control file is named from the data: only ASCII letters and digits may
// stand in the institution identifier, so that the name stays a plain file in
// the working directory.  The empty identifier is allowed.
bool plain_identifier(const char *id) {
  for (const char *p = id; *p != '\0'; ++p) {
    const char ch = *p;
    const bool ok =
        (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    if (!ok)
      return false;
  }
  return true;
}

struct ContactKey {
  const char *name;
  const char *shown;
  unsigned bit;
};

constexpr ContactKey contact_keys[] = {
    {"Name", "    Name=%s\n", 1},
    {"Email", "    Email=%s\n", 2},
    {"Telephone", "    Telephone=%s\n", 4},
    {"Fax", "    Fax=%s\n", 8},
};

void update_control_file(const char *checksum_text) {
  const RunSettings &s = run_settings();
  RunCounters &c = run_counters();
  const RecordProfile &p = *record().profile;
  if (!plain_identifier(c.institution_id)) {
    std::fprintf(stderr,
                 "Control file not updated: the institution identifier \"%s\" holds characters "
                 "other than letters and digits.\n",
                 c.institution_id);
    return;
  }
  char ctl[300];
  std::snprintf(ctl, sizeof ctl, "%s_%03u.ctl", c.institution_id,
                static_cast<unsigned>(p.record_type_no));
  char text[64];
  ini_set("Institution", "VORAID", c.institution_id, ctl);
  ini_set("Data", "RecordType", p.code, ctl);
  std::printf("\nUpdating Control File %s...\n", ctl);
  const char *format = s.input_format == InputFormat::comma ? "csv" : "asc";
  ini_set("Data", "Format", format, ctl);
  std::printf("    Format=%s\n", format);
  std::snprintf(text, sizeof text, "%lu", c.line_no);
  ini_set("Control", "NumberOfRecords", text, ctl);
  std::printf("    NumberOfRecords=%s\n", text);
  ini_set("Control", "Checksum", checksum_text, ctl);
  std::printf("    Checksum=%s\n", checksum_text);
  ini_set("Control", "AutoControl", "True", ctl);
  char value[32];
  if (ini_get("Control", "Transaction", "", value, sizeof value, ctl) == 0) {
    ini_set("Control", "Transaction", "Create", ctl);
    std::printf("    Transaction=%s\n", "Creat");
  }
  for (const ContactKey &k : contact_keys) {
    if (ini_get("Contact", k.name, "", value, sizeof value, ctl) != 0)
      continue;
    ini_set("Contact", k.name, "", ctl);
    std::printf(k.shown, "");
    c.contact_flags |= k.bit;
  }
}

void show_contact_advice() {
  const unsigned flags = run_counters().contact_flags;
  if (flags == 0)
    return;
  std::printf("\nNote - the following action(s) need to be taken.\n");
  if (flags & 1)
    std::printf("    Edit the control file to include a Contact Name.\n");
  if (flags & 4)
    std::printf("    Edit the control file to include a Contact Telephone #.\n");
  if ((flags & 2) && (flags & 8))
    std::printf("    Edit the control file to include either a Contact Email or Fax #.\n");
}

} // namespace

void write_run_summary() {
  const RunCounters &c = run_counters();
  OutputFiles &out = output_files();
  const RecordSet &set = record();
  const int n = set.profile->rule_count;
  if (c.error_count == 0) {
    std::fprintf(out.summary, "No errors in data ");
    std::fprintf(out.errors, "No errors in data");
  }
  if (c.warning_count == 0)
    std::fprintf(out.warnings, "No Warnings in data");
  const unsigned w = run_settings().warning_level;
  for (int k = 0; k < n;) {
    const RuleDef &first = set.rules[k];
    if (first.hit_count == 0) {
      ++k;
      continue;
    }
    const int field = first.field_no;
    std::fprintf(out.summary, "\n\n%s%03u %s", "Field : ", static_cast<unsigned>(field),
                 set.layout[field - 1].name);
    std::fprintf(out.summary, "\n%s", "====================\n");
    for (; k < n && set.rules[k].field_no == field; ++k) {
      const RuleDef &r = set.rules[k];
      if (r.hit_count == 0)
        continue;
      const char *label = static_cast<unsigned>(r.severity) < w ? " (Warning) : " : " ( Error ) : ";
      std::fprintf(out.summary, "\n%s%04d%s%s%u", "Rule ", r.rule_no, label,
                   "Count of Records = ", r.hit_count);
      std::fprintf(out.summary, "\n%s\n",
                   long_rule_message(static_cast<uint32_t>(r.rule_no)).data());
    }
  }
}

void complete_run(int argc, char **argv) {
  const RunSettings &s = run_settings();
  RunCounters &c = run_counters();
  const RecordProfile &p = *record().profile;
  const unsigned long elapsed = static_cast<unsigned long>(c.end_time - c.start_time);
  const unsigned long rate = elapsed == 0 ? c.line_no : c.line_no / elapsed;
  if (!s.field_dump) {
    std::printf("\n\nComplete. %lu lines from %s were processed \n", c.line_no, s.data_file_name);
    std::printf("%lu seconds elapsed. %lu records/second.\n", elapsed, rate);
    std::printf("%lu Errors in %s\n", c.error_count, p.error_file);
    std::printf("%lu Warnings in %s\n", c.warning_count, p.error_file);
  }
  const char *inf = c.inf_file;
  char text[64];
  std::snprintf(text, sizeof text, "%lu", c.line_no);
  ini_set("Main", "NumberOfRecords", text, inf);
  std::snprintf(text, sizeof text, "%lu", c.error_count);
  ini_set("Main", "NumberOfErrors", text, inf);
  std::snprintf(text, sizeof text, "%lu", c.warning_count);
  ini_set("Main", "NumberOfWarnings", text, inf);
  char checksum_text[8];
  std::snprintf(checksum_text, sizeof checksum_text, "%u", static_cast<unsigned>(c.checksum));
  ini_set("Main", "Checksum", checksum_text, inf);
  std::snprintf(text, sizeof text, "%lu", elapsed);
  ini_set("Time", "SecondsElapsed", text, inf);
  std::snprintf(text, sizeof text, "%lu", rate);
  ini_set("Time", "SecondsPerRecord", text, inf);
  for (int k = 0; k < argc; ++k) {
    char key[16];
    std::snprintf(key, sizeof key, "Arg%03u", static_cast<unsigned>(k));
    ini_set("Args", key, argv[k], inf);
  }
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(argc));
  ini_set("Args", "nArgs", text, inf);
  if (s.field_dump)
    ini_set("Main", "ExitCode", c.error_count == 0 ? "1" : "0", inf);
  // An information file that lacks a key of the run (a full disk) must not
  // be taken for the run's outcome: the run ends as for a report that cannot
  // be written.
  if (ini_write_failed()) {
    std::fprintf(stderr, "Can't write: %s\n", inf);
    internal_error(IERR_FOUTPUT);
  }
  if (s.field_dump)
    return;
  if (s.update_control_file)
    update_control_file(checksum_text);
  show_contact_advice();
}

} // namespace vora

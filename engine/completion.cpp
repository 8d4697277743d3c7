// completion.cpp - the end of a run: the dump mode's rules summary, the
// console totals, the information file and the control file.
//
// Both settings files are written as the series of single-key writes that a
// run makes gives them, but each reaches the disk in one atomic rewrite per
// write phase: the information file at start-up, at each early end and at
// completion, the control file once at completion.  A run that is killed
// leaves each file as it was before the phase or as it is after it, never a
// mixture.  The structure errors that -y lets through change the
// information file in memory; the next write phase writes them.
#include "completion.h"

#include <cstdio>
#include <cstring>

#include "catalogue.h"
#include "errors.h"
#include "report.h"
#include "vora/engine.h"
#include "vora/escape.h"
#include "vora/ini.h"
#include "vora/settings.h"

namespace vora {

namespace {

SettingsFile info_file;    // the information file as this run's writes leave it
bool info_loaded = false;  // info_file holds what was on disk before the first write
bool info_pending = false; // info_file holds keys not yet written
bool info_failed = false;  // a write phase left the information file unchanged

// Replaces a settings file with its model in one atomic rewrite, through the
// run's temporary file while it holds its lock.
bool save_settings(const SettingsFile &file, const char *path) {
  const char *temp = run_facts().temp_file;
  return file.save(path, temp[0] != '\0' ? temp : nullptr);
}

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
    char shown[4 * sizeof c.institution_id];
    escape_text(c.institution_id, shown, sizeof shown);
    std::fprintf(stderr,
                 "Control file not updated: the institution identifier \"%s\" holds characters "
                 "other than letters and digits.\n",
                 shown);
    return;
  }
  char ctl[300];
  std::snprintf(ctl, sizeof ctl, "%s_%03u.ctl", c.institution_id,
                static_cast<unsigned>(p.record_type_no));
  SettingsFile file;
  const bool writable = file.load(ctl, false);
  char text[64];
  file.set("Institution", "VORAID", c.institution_id);
  file.set("Data", "RecordType", p.code);
  std::printf("\nUpdating Control File %s...\n", ctl);
  const char *format = s.input_format == InputFormat::comma ? "csv" : "asc";
  file.set("Data", "Format", format);
  std::printf("    Format=%s\n", format);
  std::snprintf(text, sizeof text, "%lu", c.line_no);
  file.set("Control", "NumberOfRecords", text);
  std::printf("    NumberOfRecords=%s\n", text);
  file.set("Control", "Checksum", checksum_text);
  std::printf("    Checksum=%s\n", checksum_text);
  file.set("Control", "AutoControl", "True");
  char value[32];
  if (file.get("Control", "Transaction", "", value, sizeof value) == 0) {
    file.set("Control", "Transaction", "Create");
    std::printf("    Transaction=%s\n", "Creat");
  }
  for (const ContactKey &k : contact_keys) {
    if (file.get("Contact", k.name, "", value, sizeof value) != 0)
      continue;
    file.set("Contact", k.name, "");
    std::printf(k.shown, "");
    run_facts().contact_flags |= k.bit;
  }
  if (!writable || !save_settings(file, ctl)) {
    std::fprintf(stderr, "Can't write: %s\n", ctl);
    internal_error(IERR_FOUTPUT);
  }
}

void show_contact_advice() {
  const unsigned flags = run_facts().contact_flags;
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

void info_set(const char *section, const char *key, const char *value) {
  const char *path = run_facts().inf_file;
  if (!info_loaded) {
    // Deleted at start-up: normally there is nothing to read.
    if (!info_file.load(path, false))
      info_failed = true;
    info_loaded = true;
  }
  info_file.set(section, key, value);
  info_pending = true;
}

bool write_info_file() {
  if (info_pending && !info_failed) {
    if (!save_settings(info_file, run_facts().inf_file))
      info_failed = true;
  }
  info_pending = false;
  return !info_failed;
}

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
  const RunFacts &facts = run_facts();
  const unsigned long elapsed = static_cast<unsigned long>(facts.end_time - facts.start_time);
  const unsigned long rate = elapsed == 0 ? c.line_no : c.line_no / elapsed;
  if (!s.field_dump) {
    std::printf("\n\nComplete. %lu lines from %s were processed \n", c.line_no, s.data_file_name);
    std::printf("%lu seconds elapsed. %lu records/second.\n", elapsed, rate);
    std::printf("%lu Errors in %s\n", c.error_count, p.error_file);
    std::printf("%lu Warnings in %s\n", c.warning_count, p.error_file);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%lu", c.line_no);
  info_set("Main", "NumberOfRecords", text);
  std::snprintf(text, sizeof text, "%lu", c.error_count);
  info_set("Main", "NumberOfErrors", text);
  std::snprintf(text, sizeof text, "%lu", c.warning_count);
  info_set("Main", "NumberOfWarnings", text);
  char checksum_text[8];
  std::snprintf(checksum_text, sizeof checksum_text, "%u", static_cast<unsigned>(c.checksum));
  info_set("Main", "Checksum", checksum_text);
  std::snprintf(text, sizeof text, "%lu", elapsed);
  info_set("Time", "SecondsElapsed", text);
  std::snprintf(text, sizeof text, "%lu", rate);
  info_set("Time", "SecondsPerRecord", text);
  for (int k = 0; k < argc; ++k) {
    char key[16];
    std::snprintf(key, sizeof key, "Arg%03u", static_cast<unsigned>(k));
    info_set("Args", key, argv[k]);
  }
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(argc));
  info_set("Args", "nArgs", text);
  if (s.field_dump)
    info_set("Main", "ExitCode", c.error_count == 0 ? "1" : "0");
  // An information file that lacks a key of the run (a full disk) must not
  // be taken for the run's outcome: the run ends as for a report that cannot
  // be written.
  if (!write_info_file()) {
    std::fprintf(stderr, "Can't write: %s\n", facts.inf_file);
    internal_error(IERR_FOUTPUT);
  }
  if (s.field_dump)
    return;
  // A run that the error limit stopped has not read the whole return: the
  // control file must not describe it as if it had.
  if (s.update_control_file && facts.stopped_at_limit)
    std::printf("\nControl file not updated: the run stopped at the error limit before the end "
                "of the data file.\n");
  else if (s.update_control_file && c.line_no == 0)
    std::printf("\nControl file not updated: the data file holds no records.\n");
  else if (s.update_control_file)
    update_control_file(checksum_text);
  show_contact_advice();
}

} // namespace vora

// own_files.cpp - refusing a data file that is one of the run's own files.
#include "vora/own_files.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "errors.h"
#include "vora/engine.h"
#include "vora/layout.h"
#include "vora/platform.h"
#include "vora/settings.h"

namespace vora {

namespace {

// The name without the "./" (on Windows also ".\") that may lead it.
const char *bare(const char *name) {
  while (name[0] == '.' && name[1] != '\0' && std::strchr(platform::path_separators(), name[1]))
    name += 2;
  return name;
}

// Whether the data file (st, by its name data_file) is the file name: the
// same name, or the same device and inode.  A file system that gives no
// inode numbers is compared by name only.
bool is_same(const char *data_file, const platform::FileInfo &st, const char *name) {
  if (name[0] == '\0')
    return false;
  if (std::strcmp(bare(data_file), bare(name)) == 0)
    return true;
  if (st.inode == 0)
    return false;
  const platform::FileInfo other = platform::file_info(name);
  return other.kind != platform::FileKind::missing && other.device == st.device &&
         other.inode == st.inode;
}

// Whether name has the form of a control file of record type number type_no:
// letters and digits, "_", the three-digit number, ".ctl".
bool is_control_file_name(const char *name, unsigned type_no) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_%03u.ctl", type_no);
  const size_t n = std::strlen(name);
  const size_t k = std::strlen(suffix);
  if (n < k || std::strcmp(name + n - k, suffix) != 0)
    return false;
  for (size_t i = 0; i + k < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return false;
  }
  return true;
}

void set_found(OwnFile &found, const char *role, const char *verb, const char *name) {
  found.role = role;
  found.verb = verb;
  std::snprintf(found.name, sizeof found.name, "%s", name);
}

// A control file of the working directory that the data file is: the run
// names its control file after the institution in the data, so every name
// of that form there is one the run may rewrite.
bool find_control_file(const char *data_file, const platform::FileInfo &st, unsigned type_no,
                       OwnFile &found) {
  if (is_control_file_name(bare(data_file), type_no)) {
    set_found(found, "control file", "updates", bare(data_file));
    return true;
  }
  DIR *dir = ::opendir(".");
  if (dir == nullptr)
    return false;
  bool match = false;
  while (const dirent *entry = ::readdir(dir)) {
    if (is_control_file_name(entry->d_name, type_no) && is_same(data_file, st, entry->d_name)) {
      set_found(found, "control file", "updates", entry->d_name);
      match = true;
      break;
    }
  }
  ::closedir(dir);
  return match;
}

} // namespace

bool find_own_file(const char *data_file, OwnFile &found) {
  const RunSettings &s = run_settings();
  const RecordProfile &p = *record().profile;
  const platform::FileInfo st = platform::file_info(data_file);
  if (st.kind == platform::FileKind::missing)
    return false;
  struct Candidate {
    const char *role;
    const char *verb;
    char name[kSettingText + 16];
  };
  Candidate own[12] = {};
  int n = 0;
  // Each name is its two parts joined.
  const auto add = [&](const char *role, const char *verb, const char *head, const char *tail) {
    Candidate &c = own[n++];
    c.role = role;
    c.verb = verb;
    if (std::snprintf(c.name, sizeof c.name, "%s%s", head, tail) >= static_cast<int>(sizeof c.name))
      c.name[0] = '\0'; // no file of the run has a longer name
  };
  char number[24];
  std::snprintf(number, sizeof number, "%08lu", s.dump_number);
  if (s.field_dump) {
    add("dump file", "writes", s.dump_file_name, "");
    add("summary file", "writes", number, p.summary_suffix);
    add("errors file", "writes", number, p.errors_suffix);
    add("warnings file", "writes", number, p.warnings_suffix);
    add("information file", "writes", number, p.inf_suffix);
  } else {
    add("error report", "writes", p.error_file, "");
    add("information file", "writes", p.code, ".INF");
    if (s.country[6])
      own[n - 1].name[2] = '1';
  }
  add("temporary settings file", "writes", p.code, ".tmp");
  add("valid-entries file", "reads", p.valid_entries_file, "");
  add("message catalogue", "reads", p.catalogue_file, "");
  add("rule list", "reads", p.rule_list_file, "");
  for (int k = 0; k < n; ++k) {
    if (is_same(data_file, st, own[k].name)) {
      set_found(found, own[k].role, own[k].verb, own[k].name);
      return true;
    }
  }
  return s.update_control_file &&
         find_control_file(data_file, st, static_cast<unsigned>(p.record_type_no), found);
}

void refuse_own_file_as_data() {
  const char *data_file = run_settings().data_file_name;
  OwnFile found;
  if (!find_own_file(data_file, found))
    return;
  if (std::strcmp(bare(data_file), found.name) == 0)
    std::fprintf(stderr, "Not a data file: %s is the %s that this run %s.\n", data_file, found.role,
                 found.verb);
  else
    std::fprintf(stderr, "Not a data file: %s is %s, the %s that this run %s.\n", data_file,
                 found.name, found.role, found.verb);
  internal_error(IERR_FINPUT);
}

} // namespace vora

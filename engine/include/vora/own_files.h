// own_files.h - the files that a run writes or reads as part of the kit, and
// the refusal of a data file that is one of them.  Validating the report of
// the run, or a list it reads, would write the run's output over the very
// data it reads, or read the kit as a return.
#pragma once

#include "vora/settings.h"

namespace vora {

// A file of the run that the data file turned out to be.
struct OwnFile {
  const char *role;             // "error report", "valid-entries file", ...
  const char *verb;             // "writes" or "reads"
  char name[kSettingText + 16]; // the file's name in the working directory, or as -o gave it
};

// Whether data_file is one of the run's own files under the settings that
// the command line left: its error report (or the dump files of the field
// dump mode), its information file, the control file when -c asks for it,
// the settings files' temporary file, the valid-entries file, the message
// catalogue or the rule list.  They match by name, through a link, or as the
// same file under another name (the same device and inode).  A data file
// that does not exist matches nothing: opening it fails as usual.
bool find_own_file(const char *data_file, OwnFile &found);

// Ends the run with a line that names the file and internal error 4 when the
// data file is one of the run's own files; returns otherwise.  Called before
// anything is deleted, locked or written.
void refuse_own_file_as_data();

} // namespace vora

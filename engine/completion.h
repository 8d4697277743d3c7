// completion.h - the end of a run: rules summary, totals, information and
// control files.
#pragma once

namespace vora {

// Field dump mode: writes the rules summary to the summary, errors and
// warnings files.
void write_run_summary();
// Console totals, information file and, with -c, the control file.
void complete_run(int argc, char **argv);

// Sets a key of the run's information file (run_facts().inf_file) as
// ini_set would, in memory; write_info_file puts it on disk.
void info_set(const char *section, const char *key, const char *value);
// Writes the keys set since the last write in one atomic rewrite of the
// information file.  Returns false when this or an earlier write left the
// file unchanged.
bool write_info_file();

} // namespace vora

// completion.h - the end of a run: rules summary, totals, information and
// control files.
#pragma once

namespace vora {

// Field dump mode: writes the rules summary to the summary, errors and
// warnings files.
void write_run_summary();
// Console totals, information file and, with -c, the control file.
void complete_run(int argc, char **argv);

} // namespace vora

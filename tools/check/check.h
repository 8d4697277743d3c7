// check.h - the entries of `vora check`, `vora explain` and `vora show`,
// which the front door vora calls, and the country recorded for a working
// directory, which `vora init --country K` and `vora check --country K`
// write and `vora check` reads.
#pragma once

#include <string>

// `vora check FILE...`: from an export to an explained run.  argv[0] is
// "check".  Exit status: 0 clean, 1 errors or warnings found, 2 a file
// that cannot be read, a run that stopped early, or a bad command line.
int check_main(int argc, char **argv);
// `vora explain RULE`: a rule as the programs know it.  Exit status 0, 2
// for a rule that neither program has or a bad command line.
int explain_main(int argc, char **argv);
// `vora show LINE`: one line's record after a run, with its errors.  Exit
// status 0, 2 when there is no run or the line cannot be shown.
int show_main(int argc, char **argv);

namespace vora_check {

// The country recorded for the working directory dir: 1 England ... 4
// Northern Ireland, or 0 when none is (or the record cannot be read).
unsigned recorded_country(const std::string &dir);
// Records country (1 to 4) for dir, in dir/.vora/country, through the
// safe writer.  False with problem set.
bool record_country(const std::string &dir, unsigned country, std::string &problem);

} // namespace vora_check

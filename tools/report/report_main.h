// report_main.h - the entry of `vora report`.
#pragma once

#include <string>

// A text for the console summary of the run in directory (of the record
// "contract" or "person") about the institution's other return, when the
// front door gives one (vora crosscheck's counts for a pair laid out by
// vora init); it returns the empty text when there is nothing to say.
using PairSummary = std::string (*)(const std::string &directory, const std::string &record);
void set_pair_summary(PairSummary summary);

// Runs `vora report` with its command line; argv[0] is "report".  Returns
// the exit status: 0 when the report was made, 2 for a bad command line or
// a run that cannot be read.
int report_main(int argc, char **argv);

// country_trial.h - which country switch a return was made for, tried on a
// sample of it.
//
// A rule that only a country switch turns on (or one that a switch turns
// off) can break on a third of a return's records and never reach the
// "half the records" of a hint, although every record it reads breaks it.
// Since a run is cheap, the report validates a sample of the return under
// each country setting (none, -g1 to -g4) with the run's other switches, in
// a temporary directory of its own with copies of the working directory's
// lists, and names the setting that removes the errors of the rules that
// break on many records ("with -g3: 0 errors of rule 24962").  No file of
// the working directory is written or changed.
#pragma once

#include "run_model.h"

namespace vora_report {

// Records of the return validated in a trial at most.
constexpr unsigned long kTrialRecords = 1000;

// Whether the run is one to try: complete, its data file the run's, no -g6
// (whose file names are other), and rules that break on a tenth of the
// records or more.
bool wants_country_trial(const RunModel &model);

// Validates the sample under each country setting and, when another one
// than the run's removes most errors of those rules without adding errors
// elsewhere, adds the hint country-trial naming it, with the run's command
// under that switch.  The country-switch hint of the run gives way to it.
// Nothing is added when the program or the lists cannot be found or a run
// fails; the temporary directory is removed in every case.
void try_countries(RunModel &model);

} // namespace vora_report

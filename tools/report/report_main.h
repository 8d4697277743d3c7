// report_main.h - the entry of `vora report`.
#pragma once

// Runs `vora report` with its command line; argv[0] is "report".  Returns
// the exit status: 0 when the report was made, 2 for a bad command line or
// a run that cannot be read.
int report_main(int argc, char **argv);

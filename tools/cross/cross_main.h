// cross_main.h - the entry of `vora crosscheck`.
#pragma once

// Runs `vora crosscheck` with its command line; argv[0] is "crosscheck".
// Returns the exit status: 0 nothing found, 1 findings, 2 a bad command
// line or a return that cannot be read.
int crosscheck_main(int argc, char **argv);

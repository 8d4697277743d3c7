// batch_main.h - `vora batch`: many returns validated in one command, with
// progress, and an index of the runs.
#pragma once

// The subcommand's entry; argv[0] is "batch".
int batch_main(int argc, char **argv);

// child.h - running a built program as a child process for the end-to-end
// fault tests: with resource limits, as an unprivileged user, or traced so
// that it can be killed at a chosen rename.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vora_test {

// What one run of a program left behind.
struct Outcome {
  int status = -1;     // exit status as the shell sees it; 128 + signal when killed
  std::string out;     // standard output (empty for a traced run)
  std::string err;     // standard error (empty for a traced run)
  long peak_kb = 0;    // peak resident set size of the child, in kilobytes
  double seconds = 0;  // wall-clock time of the run
  int renames = 0;     // renames the child began (traced runs only)
  bool killed = false; // the child was killed at the rename asked for
};

// How the child is started, besides its words.
struct ChildSetup {
  rlim_t file_size = 0;      // largest file the program may write, in bytes (0: no limit)
  rlim_t address_space = 0;  // largest address space, in bytes (0: no limit)
  bool unprivileged = false; // run as the user nobody (the suite must run as root)
  bool traced = false;       // count the renames of the child (output goes to /dev/null)
  int kill_at_rename = 0;    // traced: kill the child as it begins this rename (1-based)
  std::string full_file;     // a file of the working directory that lies on a full disk: a
                             // regular file there that takes no byte (needs mount rights)
};

// The status of a child whose full disk the system did not let be made.
constexpr int kCannotFillDisk = 124;

// The status of a traced child that the system did not let be traced.
constexpr int kCannotTrace = 125;

// The user id and group id of nobody, or -1 when there is no such user.
uid_t nobody_uid();
gid_t nobody_gid();

// Whether the permission tests can run as an ordinary user: the suite runs as
// one, or as the superuser on a machine with the user nobody, who may run
// the built programs.
bool can_run_unprivileged();

// Hands a scratch directory (and everything in it) to nobody when the
// unprivileged runs will use it, so that such a run may write there.
void give_to_runner(const std::string &dir, bool unprivileged);

// Runs the built program name (argv[0] is the name it is given) in dir with
// the words of argv.  Standard output and error are read through pipes,
// which a file-size limit does not touch; standard input is empty.  A
// file-size limit makes a write beyond it fail, as on a full disk.
Outcome run_child(const std::string &name, const std::string &dir,
                  const std::vector<std::string> &argv, const ChildSetup &setup = {});

} // namespace vora_test

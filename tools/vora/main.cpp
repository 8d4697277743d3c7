// main.cpp - `vora`, the kit's front door: finds the subcommand of the line
// and hands it the rest.
//
//   vora [--version] [--help] <command> [<args>]
//   vora help [<command>]
//
// Each subcommand lives in its own file and takes the line from its own name
// on.  Exit status: that of the subcommand; 2 for a bad command line.
#include <getopt.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "batch_main.h"
#include "check.h"
#include "cli.h"
#include "cross_main.h"
#include "cross_outputs.h"
#include "report_main.h"
#include "vora/platform.h"

namespace vora_cli {
namespace {

// One subcommand of vora.
struct Subcommand {
  std::string_view name;    // as typed after vora
  int (*run)(int, char **); // its entry; argv[0] is the name
  std::string_view summary; // one line for `vora help`
};

constexpr Subcommand kSubcommands[] = {
    {"check", check_main, "from an export to an explained run, in one command"},
    {"init", init_main, "lay out a working directory with the kit's files"},
    {"inspect", inspect_main, "look at a return before it is validated"},
    {"fix", fix_main, "write a repaired copy of a return"},
    {"control", control_main, "show or edit a control file"},
    {"gen", gen_main, "write a synthetic return"},
    {"catalogue", catalogue_main, "build, check or print a message catalogue"},
    {"report", report_main, "summarise a run: console, HTML page, CSV, JSON; --index"},
    {"batch", batch_main, "validate many returns at once, with progress and an index"},
    {"crosscheck", crosscheck_main, "check a person return and a contract return together"},
    {"explain", explain_main, "explain a rule: messages, country, fields read, codes"},
    {"show", show_main, "show one line's record and its errors after a run"},
};

constexpr std::string_view kUsage = "usage: vora [--version] [--help] <command> [<args>]\n";

const Subcommand *find_subcommand(std::string_view name) {
  for (const Subcommand &s : kSubcommands) {
    if (s.name == name)
      return &s;
  }
  return nullptr;
}

// The overview of `vora help`.
void list_subcommands(FILE *out) {
  std::fprintf(out, "%.*s\nThe commands:\n", static_cast<int>(kUsage.size()), kUsage.data());
  for (const Subcommand &s : kSubcommands)
    std::fprintf(out, "   %-10.*s %.*s\n", static_cast<int>(s.name.size()), s.name.data(),
                 static_cast<int>(s.summary.size()), s.summary.data());
  std::fputs("\n'vora help <command>' or 'vora <command> --help' tells more of one command;\n"
             "the manual pages are vora(1) and vora-<command>(1).\n",
             out);
}

// Runs subcommand with the arguments that follow its name.  An exception
// that a command let through (a path the file system refuses to resolve,
// memory that cannot be had) ends it with a message and status 2, never an
// abort: its unfinished files are removed as it unwinds.
int run(const Subcommand &subcommand, int argc, char **argv) {
  int status = kUsageStatus;
  try {
    status = subcommand.run(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "vora %.*s: %s\n", static_cast<int>(subcommand.name.size()),
                 subcommand.name.data(), shown_bytes(e.what()).c_str());
    status = kUsageStatus;
  }
  return finish_console(status);
}

// vora help [<command>]
int help(int argc, char **argv) {
  if (argc < 2) {
    list_subcommands(stdout);
    return finish_console(0);
  }
  const Subcommand *s = find_subcommand(argv[1]);
  if (s == nullptr) {
    std::fprintf(stderr, "vora help: '%s' is not a vora command; see 'vora help'\n", argv[1]);
    return kUsageStatus;
  }
  if (argc > 2) {
    std::fprintf(stderr, "vora help: one command at a time\n");
    return kUsageStatus;
  }
  char help_option[] = "--help";
  char *line[] = {argv[1], help_option, nullptr};
  return run(*s, 2, line);
}

constexpr option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {nullptr, 0, nullptr, 0}};

} // namespace
} // namespace vora_cli

int main(int argc, char **argv) {
  using namespace vora_cli;
  // A closed pipe on standard output is a failed console write, which the
  // command answers with its status once the files it was asked for are
  // written, not the end of the process in the middle of its work.
  vora::platform::ignore_broken_pipes();
  // The report of a run tells the crosscheck's counts of its pair.
  set_pair_summary(vora_cross::pair_summary_text);
  // "+": the options of vora itself end at the command's name.
  opterr = 0;
  int code = 0;
  while ((code = getopt_long(argc, argv, "+hV", kOptions, nullptr)) != -1) {
    if (code == 'h') {
      list_subcommands(stdout);
      return finish_console(0);
    }
    if (code == 'V') {
      std::fputs(version_text().c_str(), stdout);
      return finish_console(0);
    }
    std::fprintf(stderr, "vora: unknown option '%s'\n%.*s", argv[optind - 1],
                 static_cast<int>(kUsage.size()), kUsage.data());
    return kUsageStatus;
  }
  if (optind >= argc) {
    list_subcommands(stderr);
    return kUsageStatus;
  }
  const std::string_view name = argv[optind];
  if (name == "help")
    return help(argc - optind, argv + optind);
  const Subcommand *s = find_subcommand(name);
  if (s == nullptr) {
    std::fprintf(stderr, "vora: '%s' is not a vora command; see 'vora help'\n", argv[optind]);
    return kUsageStatus;
  }
  return run(*s, argc - optind, argv + optind);
}

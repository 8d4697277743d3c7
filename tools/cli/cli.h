// cli.h - what the subcommands of `vora` share: their entry points, the
// reading of a subcommand's options with getopt_long, and the conventions of
// every command line (--help and --version anywhere before "--", unknown
// options named, usage errors as "vora <sub>: ..." with status 2).
//
// A subcommand's entry takes the line from its own name on: argv[0] is
// "gen", "catalogue", ...
#pragma once

#include <getopt.h>

#include <string>
#include <string_view>
#include <vector>

namespace vora_cli {

// Exit status of a refused command line.
constexpr int kUsageStatus = 2;

// The subcommands.
int init_main(int argc, char **argv);
int control_main(int argc, char **argv);
int inspect_main(int argc, char **argv);
int fix_main(int argc, char **argv);
int gen_main(int argc, char **argv);
int catalogue_main(int argc, char **argv);

// The directory of the kit's text files (the valid-entries lists), found as
// `vora init` finds the kit; "" when there is none.
std::string kit_lists_dir();

// The text of `vora --version`: the kit's version and the rules version of
// each program.
std::string version_text();

// bytes as a terminal may show them: every byte outside printable ASCII
// written as \xNN (lower-case digits; the engine's escape), so that data
// never reaches the terminal as a control sequence.
std::string shown_bytes(std::string_view bytes);

// A word of a command the kit prints for a user to run, as a POSIX shell
// needs it: as it stands when it holds only letters, digits and
// -_./,:+=@%; else in single quotes (a quote inside as '\''); and when it
// holds a byte outside printable ASCII, as $'...' with that byte written
// \xNN, so that the printed command is safe on a terminal and bash reads
// back the same bytes.  The empty word is ''.
std::string shell_word(std::string_view word);
// The words joined by spaces, each a shell_word.
std::string shell_command(const std::vector<std::string> &words);

// n with a comma between each group of three digits: 1,000,000.
std::string with_commas(unsigned long long n);

// The JSON document that a command asked for --json writes on standard
// output in place of its own when it fails (docs/vora-error.schema.json),
// one line: {"schema":"vora-error/1","command":"inspect","file":"x.csv",
// "error":"cannot read x.csv","status":2}.  file is null when empty.
// Strings hold bytes, each byte the Unicode character of the same number.
std::string json_error_document(std::string_view command, std::string_view file,
                                std::string_view error, int status);

// Exit status of a command whose console output could not be written.
constexpr int kConsoleStatus = 4;

// Ends a command that would end with status: when a write to standard
// output or standard error failed (a full disk, a closed descriptor), says
// so on the other stream ("vora: cannot write to standard output: ...") and
// returns kConsoleStatus instead.  Every command of vora ends through it.
int finish_console(int status);

// What a subcommand says about itself.
struct Command {
  std::string_view name;  // "gen"
  std::string_view usage; // the synopsis lines, each starting "usage: " or blanks
  std::string_view help;  // what follows the synopsis in --help
};

// Writes "vora <name>: text" and the synopsis to standard error; returns
// kUsageStatus.
int usage_error(const Command &command, std::string_view text);

// Where the first "--" of a command line stands (argc when there is none):
// the words after it are the programs' switches, read apart from the
// command's own options.
int double_dash_at(int argc, char **argv);

// Reads a subcommand's options with getopt_long.  Operands may stand
// between the options; "--" ends the options.  --help (or its unique
// abbreviation, or -h) shows the help on standard output and --version the
// version, both wherever they stand before "--".
//
//   OptionReader options(kCommand, argc, argv, kLongOptions);
//   while (const int code = options.next()) { switch (code) ... }
//   if (options.stopped()) return options.status();
//
// next() returns the val of each option in turn (value() holds its value),
// and 0 at the end of the options or when the line is done: help or version
// shown, or a usage error written.
class OptionReader {
public:
  // options ends with an all-zero entry; it need not list help.  shorts
  // are getopt's letters of the options that have one ("o:" for -o FILE,
  // whose option's val is 'o').
  OptionReader(const Command &command, int argc, char **argv, const option *options,
               const char *shorts = "");

  int next();
  // The value of the option that next() returned.
  const char *value() const { return value_; }
  // Whether the line is done without running the command.
  bool stopped() const { return stopped_; }
  // The exit status when stopped().
  int status() const { return status_; }
  // The operands in the order of the line, after the last next().
  int operand_count() const { return static_cast<int>(operands_.size()); }
  const char *operand(int k) const { return operands_[static_cast<size_t>(k)]; }
  // Writes a usage error for the current line and stops; returns
  // kUsageStatus.
  int fail(std::string_view text);

private:
  // The text of an option's name for messages: "--lines" or "-h".
  std::string name_of(int val) const;
  // The message for an option that getopt_long refused with code.
  std::string refusal(int code) const;
  // Shows the help (code 'h' or that of --help) or the version.
  void show(int code) const;

  const Command &command_;
  int argc_;
  char **argv_;
  std::string short_options_; // getopt's option string
  option long_options_[24];   // the subcommand's options, help and version
  const char *value_ = nullptr;
  std::vector<const char *> operands_; // the words that are not options
  bool started_ = false;
  bool stopped_ = false;
  int status_ = 0;
};

} // namespace vora_cli

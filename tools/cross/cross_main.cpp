// cross_main.cpp - `vora crosscheck`: the command line, the check and its
// outputs.
//
//   vora crosscheck PERSON CONTRACT [--csv F [--spreadsheet]] [--json F] [--html F] [--xlsx F]
//                   [--person-format csv|tab|fixed] [--contract-format ...]
#include "cross_main.h"

#include <cstdio>
#include <optional>
#include <string>

#include "cli.h"
#include "cross_outputs.h"
#include "crosscheck.h"
#include "progress.h"
#include "safe_file.h"
#include "workbook.h"

namespace vora_cross {
namespace {

// The exit status when found_any() holds. It must stay different from kUsageStatus, which fail()
// returns, so that a script can tell findings from a command that could not do its work.
constexpr int kFoundStatus = 1;

// The name, the usage lines and the help text, handed to the option reader and to usage_error. The
// help repeats the option names of kOptions and the finding kinds by hand, so a change to either
// must be made here too.
constexpr vora_cli::Command kCrosscheck = {
    "crosscheck",
    "usage: vora crosscheck PERSON CONTRACT [--csv FILE [--spreadsheet]] [--json FILE]\n"
    "                       [--html FILE] [--xlsx FILE]\n"
    "                       [--person-format F] [--contract-format F]\n",
    "Checks the person return and the contract return of one institution against\n"
    "each other, and each for keys that stand twice.  PERSON and CONTRACT are each\n"
    "a data file (read in the format vora inspect finds) or a working directory\n"
    "(then the return its last run validated, read in that run's format).  Fields\n"
    "are read as the programs read them; a line a run would stop on (a data\n"
    "structure error) is named and left out.  A pair given the wrong way round, one\n"
    "file twice, or a file the programs cannot read is refused with what the\n"
    "doctor finds each file to hold.\n"
    "\n"
    "Findings, each counted in lines of the return it names:\n"
    "  duplicate-person          person lines whose STAFFID stands on another\n"
    "  duplicate-contract        contract lines whose STAFFID and CONTID stand on\n"
    "                            another\n"
    "  contract-without-person   contract lines whose STAFFID has no person line\n"
    "  person-without-contract   person lines with no contract line (a warning)\n"
    "  leading-zeros             lines whose STAFFID matches the other return's once\n"
    "                            padded with zeros, with the command that pads them\n"
    "  institution               lines whose INSTID is not the one most lines hold\n"
    "  different-institutions    the returns are of two institutions (one finding)\n"
    "\n"
    "  --csv FILE              one row for each line counted, with its keys\n"
    "  --spreadsheet           in the CSV, no value a spreadsheet would compute as a\n"
    "                          formula, and keys it would change as numbers (13-digit\n"
    "                          STAFFIDs, leading zeros) written as =\"...\" text cells\n"
    "  --xlsx FILE             a workbook: the counts, one row for each line counted\n"
    "                          (keys as text cells) and the lines left out\n"
    "  --json FILE             the kinds, their counts and every finding\n"
    "  --html FILE             a page of the findings, linked to each run's page\n"
    "                          (report.html in its working directory) when it has one\n"
    "  --person-format F       csv, tab or fixed: how the person data file is split\n"
    "                          (-tc, -tt or -tf of 81046; default: as inspect finds)\n"
    "  --contract-format F     the same for the contract data file (81047)\n"
    "  --quiet                 no progress bar (one is shown on a terminal when the\n"
    "                          reading takes longer than a second)\n"
    "\n"
    "Exit status: 0 nothing found, 1 findings or an empty return, 2 a bad command\n"
    "line, a return that cannot be read or a pair refused.\n"};

// The last member of each entry is the code that the switch in crosscheck_main tests. Case
// matters: 'p' is the HTML page and 'P' the person format. No option may use 0, because the
// reading loop ends on it. The row of nulls ends the table, as getopt_long requires.
constexpr option kOptions[] = {{"csv", required_argument, nullptr, 'c'},
                               {"json", required_argument, nullptr, 'j'},
                               {"html", required_argument, nullptr, 'p'},
                               {"xlsx", required_argument, nullptr, 'x'},
                               {"spreadsheet", no_argument, nullptr, 's'},
                               {"quiet", no_argument, nullptr, 'q'},
                               {"person-format", required_argument, nullptr, 'P'},
                               {"contract-format", required_argument, nullptr, 'C'},
                               {nullptr, 0, nullptr, 0}};

// Returns the status as well as printing, so that a caller can write return fail(...). The text
// passes through shown_bytes because it may quote file names and other input.
int fail(const std::string &text) {
  std::fprintf(stderr, "vora crosscheck: %s\n", vora_cli::shown_bytes(text).c_str());
  return vora_cli::kUsageStatus;
}

// The directory of a file to be written, for its links.
std::string directory_of(const std::string &path) {
  // The slash is kept, so "out/page.html" gives "out/" and "/page.html" gives "/" instead of an
  // empty name. The result is the base from which the JSON and the page address each run's own
  // page.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

} // namespace
} // namespace vora_cross

// The order is the rule here: the command line is judged first, then both returns are found and
// paired, the outputs are compared with them, the temporary files are made, and only then does the
// check run. Each early return lets the SafeFile destructors remove what was begun, with the
// targets as they were.
int crosscheck_main(int argc, char **argv) {
  using namespace vora_cross;
  std::string csv, json, html, xlsx;
  bool spreadsheet = false;
  // Indexed by kPerson and kContract. An entry left without a value means that no format was
  // given, and find_return settles it.
  std::optional<vora::InputFormat> formats[2];
  vora_cli::OptionReader options(kCrosscheck, argc, argv, kOptions);
  while (const int code = options.next()) {
    // Options without an argument have a null value, from which a std::string must not be built.
    const std::string value = options.value() != nullptr ? options.value() : "";
    switch (code) {
    case 'c':
    case 'j':
    case 'p':
    case 'x':
      // Further down an empty name means that the output was not asked for, so --csv= has to be
      // refused here or it would be ignored without a word.
      if (value.empty()) {
        options.fail("--" +
                     std::string(code == 'c'   ? "csv"
                                 : code == 'j' ? "json"
                                 : code == 'x' ? "xlsx"
                                               : "html") +
                     " needs a file name");
        break;
      }
      (code == 'c' ? csv : code == 'j' ? json : code == 'x' ? xlsx : html) = value;
      break;
    case 's':
      spreadsheet = true;
      break;
    case 'q':
      vora_cli::Progress::set_quiet(true);
      break;
    case 'P':
    case 'C': {
      const std::optional<vora::InputFormat> f = format_of_word(value);
      // The word is checked while the options are read, so the message can name the option it came
      // from. One case serves both options, and code tells them apart.
      if (!f) {
        options.fail(std::string(code == 'P' ? "--person-format" : "--contract-format") +
                     " needs csv, tab or fixed, not '" + value + "'");
        break;
      }
      formats[code == 'P' ? kPerson : kContract] = f;
      break;
    }
    }
  }
  // The breaks after options.fail() leave only the switch; this is where a failed command line
  // ends the command, with the status the reader kept.
  if (options.stopped())
    return options.status();
  // Tested after the loop because the options may come in either order: --spreadsheet may stand
  // before --csv.
  if (spreadsheet && csv.empty())
    return vora_cli::usage_error(kCrosscheck, "--spreadsheet goes with --csv FILE");
  // Asked before the returns are read, so that a long check is not made for a workbook that cannot
  // be written.
  if (!xlsx.empty() && !vora_workbook::available())
    return fail(std::string("--xlsx: ") + vora_workbook::kUnavailable);
  // With too many operands the message names the first one too many, operand(2); it is read only
  // when there are more than two.
  if (options.operand_count() != 2)
    return options.fail(options.operand_count() < 2 ? "two returns are needed: PERSON CONTRACT"
                                                    : "two returns only, not also '" +
                                                          std::string(options.operand(2)) + "'");

  ReturnFile person, contract;
  std::string problem;
  // The || chain stops at the first failure, so problem holds that failure's message.
  // check_pairing comes last because it needs both returns filled in.
  if (!find_return(options.operand(0), vora_cli::kit_record(vora_cli::KitKind::person),
                   formats[kPerson], person, problem) ||
      !find_return(options.operand(1), vora_cli::kit_record(vora_cli::KitKind::contract),
                   formats[kContract], contract, problem) ||
      !check_pairing(person, contract, problem))
    return fail(problem);
  // This has to follow find_return: an operand may be a working directory, and only then is the
  // path of its data file known. It also has to come before the first open(). Outputs not asked
  // for have empty paths and are passed over.
  if (!vora_cli::refuse_outputs_over_inputs(
          {{csv, "the --csv file"},
           {json, "the --json file"},
           {html, "the --html page"},
           {xlsx, "the --xlsx workbook"}},
          {{person.path, "the person return"}, {contract.path, "the contract return"}}, problem))
    return fail(problem);
  // The outputs are made before the check, so that a target that cannot
  // be written is refused before anything is shown.
  vora_cli::SafeFile files[3];
  // The order csv, json, html is shared with files[], whose streams are picked by number below.
  // The workbook is not among them: write_workbook takes its name and commits it itself.
  const std::string *paths[3] = {&csv, &json, &html};
  for (int k = 0; k < 3; ++k) {
    if (!paths[k]->empty() && !files[k].open(*paths[k], problem))
      return fail(problem);
  }
  Result result;
  // A check that fails returns before any commit, so the temporary files go and old outputs stay.
  if (!crosscheck(person, contract, result, problem, 0, true))
    return fail(problem);

  const CheckedPair pair{person, contract};
  // The files asked for are written whatever becomes of the console: a
  // console that cannot be written ends the command with its own status
  // once they are.
  write_console(stdout, pair, result);
  // Flushed so that the summary is out before any message about an output file goes to stderr.
  std::fflush(stdout);
  // files[k] has a stream only when its path was given, so each writer is called under the same
  // test that opened its file.
  if (!csv.empty())
    write_csv(files[0].stream(), result, spreadsheet);
  if (!json.empty())
    write_json(files[1].stream(), pair, result, directory_of(json));
  if (!html.empty())
    write_html(files[2].stream(), pair, result, directory_of(html));
  // The writers return nothing; a write that failed in any of them, a full disk for example, comes
  // to light in commit(), which checks the stream's error flag before it replaces the target.
  for (int k = 0; k < 3; ++k) {
    if (!paths[k]->empty() && !files[k].commit(problem))
      return fail(problem);
  }
  if (!xlsx.empty() && !write_workbook(xlsx, pair, result, problem))
    return fail(problem);
  // Findings are an outcome, not a failure: every output has been written by the time this status
  // is returned.
  return result.found_any() ? kFoundStatus : 0;
}

// inspect.cpp - `vora inspect`: a look at a return before it is validated.
//
//   vora inspect FILE [--record contract|person] [--json]
//
// Reads the return as the program will and as its author meant it (the
// doctor library, tools/doctor) and shows its findings, each with its fix,
// then the one `vora fix` command that makes every repair the findings
// allow, or the command that validates the file.
//
// Exit status: 0 nothing found, 1 findings, 2 a bad command line or a file
// that cannot be read.
#include <cstdio>
#include <string>

#include "cli.h"
#include "doctor.h"
#include "progress.h"

namespace vora_cli {
namespace {

constexpr Command kInspect = {
    "inspect", "usage: vora inspect FILE [--record contract|person] [--json] [--quiet]\n",
    "Looks at a return before it is validated, as the program will read it and as\n"
    "its author meant it: the record it holds, its format and line ends, and what\n"
    "the export did wrong, each finding with a stable kind, its lines and fields,\n"
    "and its fix: the `vora fix` command that repairs it, or what to change in\n"
    "the export.  The kinds: encoding, bom, line-ends, empty-lines, header-row,\n"
    "non-record-lines, delimiter, field-count, non-ascii, nul-bytes, long-lines,\n"
    "quotes, leading-zeros, number-format, date-format, scientific-notation,\n"
    "whitespace, column-order, column-shift, wrong-record, unknown-record,\n"
    "empty-file.  Then the one command that makes every repair, or, when nothing\n"
    "stops the program, the command that validates the file, with the country\n"
    "switch (-g1 to -g4) to add.\n"
    "\n"
    "  --record R    the record expected, contract or person (else the one whose\n"
    "                valid-entries file stands in the file's directory)\n"
    "  --json        the same as one JSON document on standard output\n"
    "                (docs/vora-inspect.schema.json); when it fails, a document\n"
    "                of the error (docs/vora-error.schema.json)\n"
    "  --quiet       no progress bar (one is shown on a terminal when reading the\n"
    "                file takes longer than a second)\n"
    "\n"
    "Exit status: 0 nothing found, 1 findings, 2 a bad command line or a file\n"
    "that cannot be read (a directory, a FIFO or device, a line over 1 MB,\n"
    "binary data).\n"};

constexpr option kOptions[] = {{"record", required_argument, nullptr, 'r'},
                               {"json", no_argument, nullptr, 'j'},
                               {"quiet", no_argument, nullptr, 'q'},
                               {nullptr, 0, nullptr, 0}};

} // namespace

int inspect_main(int argc, char **argv) {
  OptionReader options(kInspect, argc, argv, kOptions);
  vora_doctor::InspectOptions inspect;
  inspect.progress_label = "vora inspect";
  bool json = false;
  while (const int code = options.next()) {
    if (code == 'r')
      inspect.record = options.value();
    else if (code == 'j')
      json = true;
    else if (code == 'q')
      Progress::set_quiet(true);
  }
  if (options.stopped())
    return options.status();
  // A failure asked for as JSON is a JSON document too.
  const auto failed = [&](const std::string &file, const std::string &why) {
    if (json)
      std::fputs(json_error_document("inspect", file, why, kUsageStatus).c_str(), stdout);
    return kUsageStatus;
  };
  if (options.operand_count() != 1) {
    const char *why = options.operand_count() == 0 ? "no file given" : "one file at a time";
    options.fail(why);
    return failed("", why);
  }
  if (!inspect.record.empty() && find_kit_record(inspect.record) == nullptr) {
    const std::string why = "--record: '" + inspect.record + "' is not contract or person";
    options.fail(why);
    return failed(options.operand(0), why);
  }
  inspect.lists_dir = kit_lists_dir();
  vora_doctor::Inspection found;
  std::string problem;
  if (!vora_doctor::inspect_file(options.operand(0), inspect, found, problem)) {
    std::fprintf(stderr, "vora inspect: %s\n", shown_bytes(problem).c_str());
    return failed(options.operand(0), problem);
  }
  const std::string text =
      json ? vora_doctor::inspection_json(found) : vora_doctor::inspection_text(found);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return kUsageStatus; // finish_console names the failed stream, once
  }
  return found.findings.empty() ? 0 : 1;
}

} // namespace vora_cli

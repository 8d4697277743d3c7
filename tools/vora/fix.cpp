// fix.cpp - `vora fix`: a repaired copy of a return, and a log of every
// change.
//
//   vora fix IN -o OUT [--log CHANGES.csv] [--pad-zeros] [--numbers] [--dates]
//            [--trim] [--ascii] [--columns LIST] [--record contract|person]
//
// The doctor library (tools/doctor) makes the repairs; this file reads the
// line and says what is left.
//
// Exit status: 0 OUT needs no more repair, 1 something is left, 2 a bad
// command line or a file that cannot be read or written.
#include <cstdio>
#include <string>

#include "cli.h"
#include "doctor.h"
#include "progress.h"

namespace vora_cli {
namespace {

// Adjacent literals join into one string, so each text line carries its own \n and a comma put
// between two of them would start a new field. The option names, the required -o and the three
// exit statuses are stated again here by hand; a change to kOptions or to the returns of fix_main
// has to be made in this text too.
constexpr Command kFix = {
    "fix",
    "usage: vora fix IN -o OUT [--log CHANGES.csv] [--pad-zeros] [--numbers]\n"
    "                [--dates] [--trim] [--ascii] [--columns LIST]\n"
    "                [--record contract|person] [--quiet]\n",
    "Writes a repaired copy of the return IN to OUT, never IN itself, through a\n"
    "temporary file and a rename; OUT and the log are replaced together or not\n"
    "at all, and IN that changes while it is read is an error.  Without options\n"
    "it makes only the repairs that change no value: UTF-16 written one byte a\n"
    "character, the byte-order mark, line ends, empty lines, a header row, lines\n"
    "that hold no record (a title, a totals line, a note), empty trailing\n"
    "fields, ';' or '|' between fields.  The repairs that change values run\n"
    "only when asked, and only where the result is certain:\n"
    "\n"
    "  --output OUT      the repaired copy (required); -o OUT for short\n"
    "  --log FILE        a CSV of every change: line,field,before,after,kind\n"
    "  --pad-zeros       coded values and key fields padded with zeros to their\n"
    "                    width (1 to 01)\n"
    "  --numbers         proportions written 050.0 (from 50, 50.00, 0.5 or 22,3),\n"
    "                    fixed-width numbers with their zeros (4324 to 0004324)\n"
    "  --dates           dates written yyyymmdd (from dd/mm/yyyy, dd.mm.yyyy,\n"
    "                    yyyy-mm-dd, yyyy/mm/dd, d-Mon-yyyy or a spreadsheet's\n"
    "                    serial number; an order of day and month that no value\n"
    "                    of the column decides, and a year of two digits that\n"
    "                    the field's dates leave in more than one century, are\n"
    "                    left)\n"
    "  --trim            spaces around coded values taken off\n"
    "  --ascii           letters outside ASCII by a fixed table (e for e acute,\n"
    "                    ss for sharp s, straight quotes for curly ones); the\n"
    "                    others are left\n"
    "  --columns LIST    the columns in this order, as vora inspect suggests\n"
    "                    (1-21,23,22,24-32); a column left out is dropped\n"
    "                    (1-5,7-33 drops an inserted column 6)\n"
    "  --record R        the record expected, contract or person\n"
    "  --quiet           no progress bar (one is shown on a terminal when the\n"
    "                    repair takes longer than a second)\n"
    "\n"
    "What it cannot repair (scientific notation, an ambiguous date) it leaves\n"
    "and names.  Exit status: 0 OUT needs no more repair, 1 something is left,\n"
    "2 a bad command line or a file that cannot be read or written.\n"};

// The last column is the code that the switch in fix_main acts on. The row of zeros ends the table
// for getopt_long and must stay last.
constexpr option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                               {"log", required_argument, nullptr, 'l'},
                               {"pad-zeros", no_argument, nullptr, 'z'},
                               {"numbers", no_argument, nullptr, 'n'},
                               {"dates", no_argument, nullptr, 'd'},
                               {"trim", no_argument, nullptr, 't'},
                               {"ascii", no_argument, nullptr, 'a'},
                               {"columns", required_argument, nullptr, 'c'},
                               {"record", required_argument, nullptr, 'r'},
                               {"quiet", no_argument, nullptr, 'q'},
                               {nullptr, 0, nullptr, 0}};

} // namespace

// Works in three stages: the options fill repair, out and log; the checks after the loop reject an
// incomplete line before any repair starts; then one call to repair_file does the work, and the
// rest only reports its result.
int fix_main(int argc, char **argv) {
  // "o:" adds the short form -o with an argument; it yields the same 'o' as --output, so one case
  // serves both.
  OptionReader options(kFix, argc, argv, kOptions, "o:");
  vora_doctor::RepairOptions repair;
  repair.progress_label = "vora fix";
  // An empty out means that no output was named, and an empty log that no log is wanted. problem
  // takes the reason for a refusal from parse_columns and later from repair_file.
  std::string out, log, problem;
  // A code of 0 ends the loop, so no option in the table may use 0. An option given twice with a
  // value, such as --log, keeps the last one.
  while (const int code = options.next()) {
    switch (code) {
    case 'q':
      // Quiet is set on the Progress class itself, not in repair like the other switches.
      Progress::set_quiet(true);
      break;
    case 'o':
      out = options.value();
      break;
    case 'l':
      log = options.value();
      break;
    case 'z':
      repair.pad_zeros = true;
      break;
    case 'n':
      repair.numbers = true;
      break;
    case 'd':
      repair.dates = true;
      break;
    case 't':
      repair.trim = true;
      break;
    case 'a':
      repair.ascii = true;
      break;
    case 'c':
      // The list is parsed while the options are read, so a malformed one ends the command before
      // any file is touched.
      if (!vora_doctor::parse_columns(options.value(), repair.columns, problem))
        return options.fail(problem);
      break;
    case 'r':
      repair.record = options.value();
      if (find_kit_record(repair.record) == nullptr)
        return options.fail("--record: '" + repair.record + "' is not contract or person");
      break;
    // Each code in kOptions has a case above; a new option without one would be accepted and do
    // nothing.
    default:
      break;
    }
  }
  // Tested before the operands, so that a line which has already ended the command does not also
  // get a complaint about a missing file.
  if (options.stopped())
    return options.status();
  if (options.operand_count() != 1)
    return options.fail(options.operand_count() == 0 ? "no file given" : "one file at a time");
  // Catches an -o with an empty value as well as a missing one.
  if (out.empty())
    return options.fail("-o OUT is required: the repaired copy is never written over IN");
  repair.lists_dir = kit_lists_dir();
  vora_doctor::RepairResult result;
  // A failed repair returns the same status as a bad command line, which keeps 1 free to mean that
  // OUT was written but still needs work.
  if (!vora_doctor::repair_file(options.operand(0), out, log, repair, result, problem)) {
    std::fprintf(stderr, "vora fix: %s\n", shown_bytes(problem).c_str());
    return kUsageStatus;
  }
  // The strings behind these c_str() calls are temporaries that live until the end of the whole
  // statement; a pointer kept for a later statement would dangle.
  std::printf("%s: %s lines, %s changes%s\n", shown_bytes(out).c_str(),
              vora_doctor::with_commas(result.lines_written).c_str(),
              vora_doctor::with_commas(result.changes).c_str(),
              log.empty() ? "" : (" (see " + shown_bytes(log) + ")").c_str());
  // The fix and advice lines are optional, so one finding prints from one to three lines.
  for (const vora_doctor::Finding &f : result.left) {
    std::printf("left [%s] %s.\n", f.kind.c_str(), shown_bytes(f.message).c_str());
    if (!f.fix.empty())
      std::printf("    fix: %s\n", shown_bytes(f.fix).c_str());
    if (!f.advice.empty())
      std::printf("    in the export: %s\n", f.advice.c_str());
  }
  // Buffered output may fail only when it is flushed, for example on a full disk. Flushing here
  // lets that failure reach the exit status instead of a 0 or 1 for a report nobody received.
  if (std::fflush(stdout) != 0) {
    return kUsageStatus; // finish_console names the failed stream, once
  }
  // Only what is left counts, not what was changed: 12 changes with nothing left give 0, while no
  // changes and one finding left give 1.
  return result.left.empty() ? 0 : 1;
}

} // namespace vora_cli

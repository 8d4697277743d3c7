// doctor.h - reading an export as the program will and as its author meant
// it: the dialect (encoding, byte-order mark, line ends, delimiter, format,
// the lines that hold no record, a column inserted or missing), the record,
// each column's domain, and the findings, each of a kind of the table in
// findings.h, with its fix; and the repair writer that makes the repairs
// that need no guess, the columns first, and logs every change.
//
// Use (what `vora inspect` and `vora fix` do, and what another tool calls
// to learn a return's record and faults):
//
//   vora_doctor::InspectOptions options;   // options.record = "contract" to insist
//   vora_doctor::Inspection found;
//   std::string problem;
//   if (!vora_doctor::inspect_file("returns/contract/c.csv", options, found, problem))
//     ... problem says why the file cannot be read (exit status 2)
//   found.record          // the kit record the lines hold, or nullptr
//   found.findings        // kind, severity, lines, fields, message, fix
//   found.fix_command     // one `vora fix` command for every repair, or ""
//   found.run_command     // the program's command line, or ""
//
//   vora_doctor::Diagnosis d = vora_doctor::diagnose_file("c.csv");  // the same in one call
//   for (const vora_doctor::Finding &f : d.inspection.findings)
//     vora_doctor::kind_of(f)->summary ...  // the kind's entry (findings.h)
//
//   vora_doctor::RepairOptions repair;     // what `vora fix` was asked for
//   vora_doctor::RepairResult result;
//   vora_doctor::repair_file("c.csv", "c-fixed.csv", "changes.csv", repair, result, problem);
//
// The file is read in blocks and never held whole: the statistics kept per
// column are counts and capped samples, so memory stays flat however long
// the return is.  Lines are split with the engine's own splitters over a
// copy of the record's layout; nothing is bound to the engine after a call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "findings.h"
#include "records.h"

namespace vora_doctor {

// The input format of the programs: -tc, -tt, -tf.
enum class Format { comma, tab, fixed };

// One thing the export did wrong.
struct Finding {
  std::string kind; // stable word: "header-row", "delimiter", ...
  Severity severity = Severity::note;
  std::vector<unsigned long> lines; // the first few lines it concerns (1-based)
  unsigned long line_count = 0;     // all the lines it concerns
  std::vector<std::string> fields;  // the record's fields it concerns
  std::string message;              // one sentence for people
  std::vector<std::string> details; // places shown under the message (bytes decoded, ...)
  std::string fix;                  // the `vora fix` command that repairs it, or ""
  std::string advice;               // what to change in the export when nothing repairs it
};

struct InspectOptions {
  std::string record;          // "contract", "person", 81047 or 81046: the record expected; "" any
  std::string lists_dir;       // where the kit's valid-entries lists are when the file's
                               // directory has none ("" none)
  unsigned long max_lines = 0; // read only the first max_lines lines (0: all of them)
  bool one_thread = false;     // read on the calling thread alone (a caller that reads
                               // files side by side); else a large file is shared out
                               // among workers as the programs share out theirs
  std::string progress_label;  // the progress bar's label while the file is read
                               // ("vora inspect"; vora_cli::Progress); "" none
};

// Counts of lines by a value (fields a line, RECID, institution).
struct Tally {
  std::string value;
  unsigned long lines = 0;
  unsigned long first_line = 0;
};

struct Inspection {
  std::string path;        // as given
  uint64_t bytes = 0;      // size of the file
  unsigned long lines = 0; // lines as the author meant them
  bool partial = false;    // only the first InspectOptions::max_lines lines were read
  const vora_cli::KitRecord *record = nullptr;   // the record the lines hold
  const vora_cli::KitRecord *expected = nullptr; // the one asked for or of the directory
  Format format = Format::comma;                 // how the program must read the repaired file
  bool format_known = true;               // false: no separator, and not the record's fixed length
  char delimiter = ',';                   // the separator the export used
  unsigned long lf = 0, crlf = 0, cr = 0; // line ends of each kind
  bool last_unended = false;              // the last line has no line end
  std::vector<Tally> field_counts;        // fields (characters, fixed) a line
  std::vector<Tally> recids;              // values of RECID, most lines first
  std::vector<Tally> institutions;        // values of INSTID, most lines first
  unsigned long other_institutions = 0;   // lines with INSTIDs beyond those kept
  std::vector<Finding> findings;
  std::string fix_command;              // one command that makes every repair the findings allow
  std::vector<std::string> fix_options; // its options, in order ("--pad-zeros", "--columns L")
  std::string run_command;              // "81047 c.csv -tt" as run in the file's directory
  std::string run_dir;                  // that directory as given ("returns/contract/"), or ""
  bool blocked = false;                 // a finding stops the program or fails most lines
};

// Reads the file at path.  False, with problem set, when it cannot be read
// as a text file at all: not a regular file, unreadable, a line of more
// than kLongestLine bytes, or binary data.
bool inspect_file(const std::string &path, const InspectOptions &options, Inspection &found,
                  std::string &problem);

// What the doctor says of one file, for a tool that shows a return's
// faults (the report's hints, the batch's rows, the crosscheck): the
// inspection when the file reads as text, else why it does not.  Each
// finding's entry in the table of kinds (findings.h) gives its summary and
// the option that repairs it.
struct Diagnosis {
  bool readable = false; // false: problem says why (inspect's status 2)
  std::string problem;
  Inspection inspection;
};
Diagnosis diagnose_file(const std::string &path, const InspectOptions &options = {});
// The table's entry of a finding's kind (nullptr for none, which no
// finding of the doctor has).
const FindingKind *kind_of(const Finding &f);

// The longest line read as a line of a return.
constexpr size_t kLongestLine = 1 << 20;

// The views of an inspection: the console text, and one JSON document.
std::string inspection_text(const Inspection &found);
std::string inspection_json(const Inspection &found);
// The stable name of a severity: "stop", "fail", "note".
const char *severity_name(Severity s);

// The repairs that change values, each asked for by its option.
struct RepairOptions {
  bool pad_zeros = false;     // --pad-zeros: coded values padded to their width
  bool numbers = false;       // --numbers: 50, 50.00, 0.5 written 050.0
  bool dates = false;         // --dates: dd/mm/yyyy, yyyy-mm-dd, serial numbers as yyyymmdd
  bool trim = false;          // --trim: spaces around coded values
  bool ascii = false;         // --ascii: letters outside ASCII by the fixed table
  std::vector<int> columns;   // --columns: OUT column k is IN column columns[k] (1-based)
  std::string record;         // --record: as InspectOptions::record
  std::string lists_dir;      // as InspectOptions::lists_dir
  std::string progress_label; // as InspectOptions::progress_label ("vora fix")
};

// Reads a --columns list ("1-21,23,22,24-32") into columns; false with
// problem set when it is not a list of column numbers.
bool parse_columns(const std::string &text, std::vector<int> &columns, std::string &problem);

// The repairs of an inspection's fix command (its fix_options), as
// repair_file takes them, for the record the inspection found.
RepairOptions certain_repairs(const Inspection &found);

struct RepairResult {
  unsigned long changes = 0;       // entries of the log
  unsigned long lines_written = 0; // lines of OUT
  std::vector<Finding> left;       // what still needs repair in OUT
};

// Writes the repaired copy of in to out (and the log of every change to
// log, unless it is ""), each through a temporary file and a rename.  False
// with problem set when in cannot be read (as inspect_file), out is in, or
// a file cannot be written; nothing is written then.
bool repair_file(const std::string &in, const std::string &out, const std::string &log,
                 const RepairOptions &options, RepairResult &result, std::string &problem);

// n with a comma between each group of three digits: "1,000,000".
using vora_cli::with_commas;

// Field k (0-based) of a line cut at d, enclosing quotes taken off; empty
// when the line has fewer fields.
std::string_view cut_field(std::string_view line, char d, int k);

} // namespace vora_doctor

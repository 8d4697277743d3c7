// cross_outputs.h - the views of a crosscheck's findings: the console
// summary, the CSV rows, the JSON document and the HTML page.  All four
// show the same list (crosscheck.h); none decides anything of its own.
#pragma once

#include <cstdio>
#include <string>

#include "crosscheck.h"

namespace vora_cross {

// The two returns as the outputs name them.
struct CheckedPair {
  const ReturnFile &person;
  const ReturnFile &contract;
};

// The console summary: the returns, the institution, the count of each
// kind with its first findings and their lines in both returns, the lines
// left out, and a closing count.
void write_console(std::FILE *out, const CheckedPair &pair, const Result &result);

// One CSV row per finding and line (kind, severity, STAFFID, CONTID,
// INSTID, file, line, text), the lines left out as kind structure-error.
// With spreadsheet set, fields are guarded as vora report --spreadsheet
// guards them: no formula, and keys a spreadsheet would change as numbers
// written as text cells.
void write_csv(std::FILE *out, const Result &result, bool spreadsheet = false);

// The workbook (--xlsx): the pair and the count of each kind, one row per
// line counted (as the CSV), and the lines left out; keys are text cells.
// False with problem set when it cannot be written.
bool write_workbook(const std::string &name, const CheckedPair &pair, const Result &result,
                    std::string &problem);

// The JSON document (docs/vora-crosscheck.schema.json).  base is the
// directory of the file written, against which the runs' pages are linked.
void write_json(std::FILE *out, const CheckedPair &pair, const Result &result,
                const std::string &base);

// The self-contained page: the frame of the run page with the document of
// write_json as its data island.
void write_html(std::FILE *out, const CheckedPair &pair, const Result &result,
                const std::string &base);

// For the console summary of `vora report`: when directory (of the record
// "contract" or "person") has its sibling of the other record laid out by
// `vora init`, and both hold a run, the counts of their crosscheck in a
// few lines; otherwise the empty text.
std::string pair_summary_text(const std::string &directory, const std::string &record);

// The counts of a pair's crosscheck in a few words, for the batch index:
// "1 duplicate-person, 2 lines left out", or "nothing found".
std::string pair_counts_words(const PairCounts &counts);

} // namespace vora_cross

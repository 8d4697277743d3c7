// report_workbook.h - the --xlsx workbook of one run: a summary sheet, the
// errors, the rules with their long messages, the values seen and the data
// structure errors, each a table a spreadsheet can sort and filter.
#pragma once

#include <string>

#include "index_page.h"
#include "run_model.h"

namespace vora_report {

// Writes the workbook of model to name (through the safe writer); the
// report is read again for the errors.  False with problem set when the
// workbook or the report cannot be written or read.
bool write_run_workbook(const RunModel &model, const std::string &name, std::string &problem);

// The workbook of a batch's index: the runs (with the columns other
// commands add), the rules across institutions and the totals.
bool write_index_workbook(const std::string &name, const Index &index, std::string &problem);

} // namespace vora_report

// kept_row.h - a run's row of the index as the batch keeps it beside the
// run, so that a batch where nothing changed takes the row from there
// instead of reading the run (and its return) again.
//
// The text starts with the lines that bind it (what the caller puts in
// head: the vora that made it, the run's information file); the row's
// fields follow one a line, NAME=VALUE, every byte below a space, the
// backslash and '=' written as \xNN.
#pragma once

#include <string>
#include <string_view>

#include "index_page.h"

namespace vora_batch {

// The file beside the run that keeps its row.
constexpr std::string_view kRowName = ".vora-batch-row";

std::string kept_row_text(std::string_view head, const vora_report::IndexRow &row);

// The row of text, when text starts with head and holds a whole row;
// false (row left as it may be) otherwise.
bool parse_kept_row(std::string_view text, std::string_view head, vora_report::IndexRow &row);

} // namespace vora_batch

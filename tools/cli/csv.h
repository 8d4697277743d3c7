// csv.h - the one CSV writer of the kit: fields as RFC 4180 has them, and,
// for a file a spreadsheet will open, the guard that keeps it from taking a
// value for a formula or a number.  Every CSV the kit writes (the report's,
// the index's, the batch's, the crosscheck's, the log of vora fix) is made
// of these fields; without the guard the bytes are plain CSV.
#pragma once

#include <string>
#include <string_view>

namespace vora_cli {

// Appends one CSV field, quoted when it holds a comma, a double quote or a
// line end (RFC 4180: quotes inside are doubled).  With spreadsheet set, a
// field that starts with "=", "+", "-", "@", a tab or a carriage return,
// which a spreadsheet would take for a formula, is quoted with a "'" put in
// front of it.
void append_csv_field(std::string &out, std::string_view bytes, bool spreadsheet = false);

// Whether a spreadsheet that reads bytes as a number would show it
// otherwise: digits with at most one point that lose a leading or trailing
// zero (01, 010.0, .5) or hold more than 11 digits (a 13-digit key shown
// as 1.23E+12).
bool spreadsheet_changes_number(std::string_view bytes);

// Appends a key or a value of the return as one CSV field: as
// append_csv_field, and with spreadsheet set a value that a spreadsheet
// would change as a number is written ="..." (its text, as a cell of text).
void append_csv_value(std::string &out, std::string_view bytes, bool spreadsheet = false);

} // namespace vora_cli

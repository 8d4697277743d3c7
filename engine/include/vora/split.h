// split.h - cutting a line into the fields of a layout, in place.
#pragma once

#include "vora/layout.h"

namespace vora {

// Splits a comma-separated line in place over the first n entries of layout;
// returns the number of fields found (1 to n) or -1 on a quote error.
int split_csv(FLD *layout, int n, char *line);
// Splits a tab-separated line over the record layout; returns 1 + tabs seen.
int split_tabs(char *line);
// Cuts trailing white space off each full field of a fixed-length line;
// returns the number of full fields.
int trim_fixed(char *line, int line_length);
// 0-based index of the first record field named exactly name; 0 if none.
int field_index(const char *name);

} // namespace vora

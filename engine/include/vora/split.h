// split.h - cutting a line into fields, in place.
#pragma once

#include "vora/layout.h"
#include "vora/settings.h"

namespace vora {

// Splits a comma-separated line in place into at most n fields, writing
// where field i starts to starts[i] (a field the line does not reach keeps
// what starts held); returns the number of fields found (1 to n) or -1 on a
// quote error.
int split_csv(int *starts, int n, char *line);
// Splits a tab-separated line in place: every tab becomes a NUL, and the
// first n fields' starts go to starts as split_csv writes them; returns 1 +
// the tabs seen.
int split_tabs(int *starts, int n, char *line);
// Cuts trailing white space off each full field of a fixed-length line at
// the bound record's columns; returns the number of full fields.
int trim_fixed(char *line, int line_length);
// Splits the line of length characters in the calling thread's line buffer
// over the bound record in the given input format and returns the
// splitter's result; every field's text is then in the thread's token table
// (vora/fields.h), a field that a short delimited line does not reach the
// empty text.
int split_line(InputFormat format, int length);
// Makes the calling thread's token table hold the delimited line in its line
// buffer whose field i starts at starts[i] (n of them, the record's field
// count) and runs to the next NUL, as if a split had left it so: for a
// reader that cuts lines by rules of its own.
void take_field_starts(const int *starts, int n);
// 0-based index of the first record field named exactly name; 0 if none.
int field_index(const char *name);

} // namespace vora

// html_page.h - the frame of the run report page: everything of the HTML
// document but its data.
//
// The page is one self-contained file: the style sheet and the script are
// built into the program (tools/report/page/), nothing is fetched when it
// is viewed, and it works when opened from the file system.  A writer
// produces it in three steps:
//
//   write_page_head(out, title);
//   ... one JSON document, the data island ...
//   write_page_tail(out);
//
// The head carries a Content-Security-Policy (page_policy.h) that lets the
// page run its own script and style sheet and nothing else.
//
// The data island is streamed by the caller between the two calls.  Its
// text must not contain '<', '>' or '&': write them as \u003c, \u003e and
// \u0026, so that no value can end the script element early.  Byte values
// of the run (field values, messages, names) are written as the Unicode
// code points of the same numbers (byte 0xE9 is U+00E9), so every byte
// survives and the page can show it.
//
// The island of one run holds the members of the --json document that
// docs/vora-report-json.schema.json describes ("schema", "run", "hints",
// "structure", "since", "history", "rules", "fields", "errors"; the rows of
// "errors" without "long", which the rules hold), and besides them:
//    "layout": [{"no", "name", "width", "consults": [field numbers]}],
//    "omitted": [{"rule", "count"}], "page_rows",
//    "distribution": [100 numbers],
//    "records": {"<line>": [values in layout order]}}       (optional)
// Entry i of "distribution" counts the errors of the lines whose number l
// has floor((l - 1) * 100 / records) == i.  tools/report/page_island.cpp
// writes it.
//
// The page of a batch of runs (PageKind::index) has a script of its own
// (page/index.js) and the style sheet of both with its own after it; its
// island is written by index_page.cpp, which describes it.
//
// The page ignores keys it does not know.  The functions write with stdio
// and report nothing: the caller checks ferror(out) when it has finished.
#pragma once

#include <cstdio>
#include <string_view>

// Writes the document from its start up to and including the opening tag
// of the data island, <script type="application/json" id="run-data">.
// The title is HTML-escaped; its bytes of 128 and above are written as the
// characters of the same code points, and control characters as spaces.
// The pages the frame is written for: one run, or the index of a batch.
enum class PageKind { run, index };

void write_page_head(std::FILE *out, std::string_view title, PageKind kind = PageKind::run);

// Closes the data island and writes the page's script and the closing tags.
void write_page_tail(std::FILE *out, PageKind kind = PageKind::run);

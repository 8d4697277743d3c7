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
// The data island is streamed by the caller between the two calls.  Its
// text must not contain '<', '>' or '&': write them as \u003c, \u003e and
// \u0026, so that no value can end the script element early.  Byte values
// of the run (field values, messages, names) are written as the Unicode
// code points of the same numbers (byte 0xE9 is U+00E9), so every byte
// survives and the page can show it.
//
// The island of one run:
//   {"run": {"program", "record", "directory", "data_file", "records",
//            "errors", "warnings", "checksum", "format", "layout",
//            "warning_level", "outcome", "outcome_text", "stopped_at_line",
//            "structure_errors": [{"line", "text"}], "data_changed",
//            "command_line": [...]},
//    "layout": [{"no", "name", "width", "consults": [field numbers]}],
//    "rules": [{"rule", "field_no", "field", "severity", "short", "long",
//               "records"}],
//    "fields": [{"field_no", "field", "records"}],
//    "errors": [{"line", "key", "field_no", "field", "rule", "severity",
//                "short", "value"}],                    (the long message
//                                                        is the rule's)
//    "omitted": [{"rule", "count"}],                        (optional)
//    "distribution": [100 numbers],
//    "records": {"<line>": [values in layout order]}}       (optional)
// "outcome" is one of clean, errors, error-limit, structure-errors and
// incomplete.  Entry i of "distribution" counts the errors of the lines
// whose number l has floor((l - 1) * 100 / records) == i.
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

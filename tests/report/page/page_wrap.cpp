// page_wrap - writes a run report page around a JSON document, as the
// report writer does: the frame of html_page.h, and between its two halves
// the document with '<', '>' and '&' written as \u003c, \u003e and \u0026.
// The browser tests use it to turn fixture documents into pages.
//
// Usage: page_wrap [--index] TITLE IN.json OUT.html   (--index: the page of
// a batch's index)
#include "html_page.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  PageKind kind = PageKind::run;
  if (argc > 1 && std::strcmp(argv[1], "--index") == 0) {
    kind = PageKind::index;
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: page_wrap [--index] TITLE IN.json OUT.html\n");
    return 2;
  }
  std::FILE *in = std::fopen(argv[2], "rb");
  if (!in) {
    std::fprintf(stderr, "page_wrap: can't open %s\n", argv[2]);
    return 2;
  }
  std::FILE *out = std::fopen(argv[3], "wb");
  if (!out) {
    std::fprintf(stderr, "page_wrap: can't write %s\n", argv[3]);
    std::fclose(in);
    return 2;
  }
  write_page_head(out, argv[1], kind);
  for (int c; (c = std::fgetc(in)) != EOF;) {
    switch (c) {
    case '<':
      std::fputs("\\u003c", out);
      break;
    case '>':
      std::fputs("\\u003e", out);
      break;
    case '&':
      std::fputs("\\u0026", out);
      break;
    default:
      std::fputc(c, out);
    }
  }
  write_page_tail(out, kind);
  const bool failed = std::ferror(in) || std::ferror(out);
  std::fclose(in);
  if (std::fclose(out) != 0 || failed) {
    std::fprintf(stderr, "page_wrap: can't write %s\n", argv[3]);
    return 2;
  }
  return 0;
}

// html_page.cpp - the frame of the run report page: the document's head
// with the style sheet, the opening of the data island, and after it the
// script and the closing tags.  See html_page.h.
#include "html_page.h"

#include <string>

#include "page/page_assets.h"
#include "page_policy.h"

namespace {

// Writes text with the five characters that HTML gives a meaning escaped.
// A byte of 128 and above becomes the character of the same code point, and
// a control character a space, so the title never depends on the bytes
// forming valid UTF-8.
void write_escaped(std::FILE *out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
    case '&':
      std::fputs("&amp;", out);
      break;
    case '<':
      std::fputs("&lt;", out);
      break;
    case '>':
      std::fputs("&gt;", out);
      break;
    case '"':
      std::fputs("&quot;", out);
      break;
    case '\'':
      std::fputs("&#39;", out);
      break;
    default:
      if (byte >= 128) {
        std::fprintf(out, "&#%u;", static_cast<unsigned>(byte));
      } else if (byte < 32 || byte == 127) {
        std::fputc(' ', out);
      } else {
        std::fputc(byte, out);
      }
    }
  }
}

// The texts of the page's style and script elements: a line end, then the
// embedded file (see write_page_head and write_page_tail).
std::string element_text(const char *text, size_t size) {
  return "\n" + std::string(text, size);
}

// The page's policy, made once: its texts do not change while the program runs.
const std::string &page_policy(PageKind kind) {
  static const std::string run_policy = vora_page::content_security_policy(
      element_text(vora_page_assets::script, vora_page_assets::script_size),
      element_text(vora_page_assets::style_sheet, vora_page_assets::style_sheet_size));
  // The index page: its own script, and both style sheets in one element.
  static const std::string index_policy = vora_page::content_security_policy(
      element_text(vora_page_assets::index_script, vora_page_assets::index_script_size),
      element_text(vora_page_assets::style_sheet, vora_page_assets::style_sheet_size) +
          std::string(vora_page_assets::index_style_sheet,
                      vora_page_assets::index_style_sheet_size));
  return kind == PageKind::index ? index_policy : run_policy;
}

} // namespace

void write_page_head(std::FILE *out, std::string_view title, PageKind kind) {
  std::fputs("<!DOCTYPE html>\n"
             "<html lang=\"en\">\n"
             "<head>\n"
             "<meta charset=\"utf-8\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"",
             out);
  std::fputs(page_policy(kind).c_str(), out);
  std::fputs("\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"generator\" content=\"vora report\">\n"
             "<link rel=\"icon\" href=\"data:,\">\n"
             "<title>",
             out);
  write_escaped(out, title);
  std::fputs("</title>\n<style>\n", out);
  std::fwrite(vora_page_assets::style_sheet, 1, vora_page_assets::style_sheet_size, out);
  if (kind == PageKind::index)
    std::fwrite(vora_page_assets::index_style_sheet, 1, vora_page_assets::index_style_sheet_size,
                out);
  std::fputs("</style>\n"
             "</head>\n"
             "<body>\n"
             "<div id=\"app\">\n"
             "<h1>",
             out);
  write_escaped(out, title);
  std::fputs("</h1>\n"
             "<p id=\"loading\">Loading the run&hellip;</p>\n"
             "<noscript><p>This page shows the run with a little JavaScript, which is turned "
             "off in this browser. The run's data stands in the page's source, in the element "
             "run-data.</p></noscript>\n"
             "</div>\n"
             "<script type=\"application/json\" id=\"run-data\">\n",
             out);
}

void write_page_tail(std::FILE *out, PageKind kind) {
  std::fputs("\n</script>\n<script>\n", out);
  if (kind == PageKind::index)
    std::fwrite(vora_page_assets::index_script, 1, vora_page_assets::index_script_size, out);
  else
    std::fwrite(vora_page_assets::script, 1, vora_page_assets::script_size, out);
  std::fputs("</script>\n"
             "</body>\n"
             "</html>\n",
             out);
}

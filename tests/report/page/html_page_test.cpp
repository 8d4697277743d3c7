// Tests of the page frame: the title's escaping, the places where the data
// island opens and closes, and that the style sheet and script reach the
// page byte for byte as they stand in tools/report/page.
#include "html_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Checks the two halves of the page that write_page_head and write_page_tail print around the JSON
// data. Two helpers each print one half into memory and return it as a string; the tests then
// compare the text at its edges, count script tags, and look for the style sheet and script read
// from the source directory.
std::string head_of(std::string_view title) {
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&buffer, &size);
  write_page_head(out, title);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

std::string tail() {
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&buffer, &size);
  write_page_tail(out);
  // The stream settles buffer and size only when flushed or closed, so the copy comes after
  // fclose; the memory is then the caller's to free.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

std::string source_file(const char *name) {
  std::ifstream in(std::string(VORA_PAGE_SOURCE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t count_of(const std::string &text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(PageFrame, TitleIsEscapedAndBytesBecomeCodePoints) {
  // Byte 0xe9 is 233 and comes out as a numeric reference, while the control bytes 0x01 and 0x7f
  // each become a space, hence the two before .csv.
  const std::string head = head_of("81047 <b>\"a\" & 'b'</b> caf\xe9\x01\x7f.csv");
  const std::string escaped =
      "81047 &lt;b&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/b&gt; caf&#233;  .csv";
  EXPECT_NE(head.find("<title>" + escaped + "</title>"), std::string::npos) << head.substr(0, 400);
  EXPECT_NE(head.find("<h1>" + escaped + "</h1>"), std::string::npos);
  EXPECT_EQ(head.find("<b>"), std::string::npos);
}

TEST(PageFrame, HeadEndsWithTheOpenDataIslandAndTailClosesIt) {
  const std::string head = head_of("run");
  EXPECT_EQ(head.rfind("<!DOCTYPE html>\n", 0), 0u);
  const std::string island = "<script type=\"application/json\" id=\"run-data\">\n";
  ASSERT_GE(head.size(), island.size());
  EXPECT_EQ(head.substr(head.size() - island.size()), island);
  EXPECT_EQ(count_of(head, "<script"), 1u);
  EXPECT_EQ(count_of(head, "</script"), 0u);

  const std::string end = tail();
  EXPECT_EQ(end.rfind("\n</script>\n<script>\n", 0), 0u);
  // The first closes the data island that the head left open, the second the script opened here; a
  // closing tag inside the embedded script would raise the count.
  EXPECT_EQ(count_of(end, "</script>"), 2u);
  EXPECT_EQ(count_of(end, "<script"), 1u);
  const std::string close = "</script>\n</body>\n</html>\n";
  ASSERT_GE(end.size(), close.size());
  EXPECT_EQ(end.substr(end.size() - close.size()), close);
}

TEST(PageFrame, StyleSheetAndScriptAreEmbeddedWhole) {
  const std::string css = source_file("page.css");
  // The page's script follows the element builder that the pages share.
  const std::string js = source_file("dom.js") + "\n" + source_file("page.js");
  // If the source files and the embedded copies were both empty, the searches below would still
  // match; the lower bounds rule that out.
  ASSERT_GT(css.size(), 1000u);
  ASSERT_GT(js.size(), 1000u);
  const std::string head = head_of("run");
  EXPECT_NE(head.find("<style>\n" + css + "</style>\n"), std::string::npos);
  const std::string end = tail();
  EXPECT_NE(end.find("<script>\n" + js + "</script>\n"), std::string::npos);
}

} // namespace

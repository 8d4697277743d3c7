// The kit's list files read as the programs read them: quotes taken off as
// the engine's splitter takes them, line ends cut as the driver cuts them,
// a line of one column passed over.
#include "code_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scratch.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs read_pairs(const vora_test::ScratchDir &dir, const std::string &text) {
  dir.write("list.csv", text);
  Pairs out;
  EXPECT_TRUE(
      vora_cli::read_list_file(dir.file("list.csv"), [&](std::string_view a, std::string_view b) {
        out.emplace_back(std::string(a), std::string(b));
      }));
  return out;
}

TEST(ListFile, ReadsTheColumnsAsTheProgramDoes) {
  const struct {
    const char *what;
    std::string text;
    Pairs pairs;
  } cases[] = {
      {"plain lines", "SOBS,01,Full time\nGRADE,A1,Grade\n", {{"SOBS", "01"}, {"GRADE", "A1"}}},
      {"quoted code", "SOBS,\"01\",\"Full, time\"\n", {{"SOBS", "01"}}},
      {"comma inside quotes", "GRADE,\"A,B\",x\n", {{"GRADE", "A,B"}}},
      {"CR LF and a last line without its end",
       "SOBS,01,a\r\nSOBS,02",
       {{"SOBS", "01"}, {"SOBS", "02"}}},
      {"a line of one column", "SOBS\nSOBS,03,c\n", {{"SOBS", "03"}}},
      {"two columns only", "SOBS,04\n", {{"SOBS", "04"}}},
      {"an empty code", "SOBS,,none\n", {{"SOBS", ""}}},
  };
  vora_test::ScratchDir dir;
  for (const auto &c : cases)
    EXPECT_EQ(read_pairs(dir, c.text), c.pairs) << c.what;
}

TEST(ListFile, RefusesWhatIsNoRegularFile) {
  vora_test::ScratchDir dir;
  const auto never = [](std::string_view, std::string_view) { ADD_FAILURE() << "read"; };
  EXPECT_FALSE(vora_cli::read_list_file(dir.file("none.csv"), never));
  EXPECT_FALSE(vora_cli::read_list_file(dir.path(), never));
}

} // namespace

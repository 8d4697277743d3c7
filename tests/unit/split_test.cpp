// split_test.cpp - the comma splitter on the lines whose quotes decide where
// fields start and end: a quoted comma, quotes removed at a field's start
// and before a separator, a quoted last field, a quote inside a value, and
// the quote errors.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "vora/layout.h"
#include "vora/split.h"

namespace {

struct CsvCase {
  const char *name;
  std::string line;
  int fields;                     // the layout's field count
  int result;                     // split_csv's result
  std::vector<std::string> texts; // the texts of the fields found (result > 0)
};

const CsvCase kCsvCases[] = {
    {"plain values", "a,b,c", 3, 3, {"a", "b", "c"}},
    {"empty value", "a,,c", 3, 3, {"a", "", "c"}},
    {"more values than fields", "a,b,c,d", 3, 3, {"a", "b", "c,d"}},
    {"fewer values than fields", "a,b", 4, 2, {"a", "b"}},
    {"empty line", "", 3, 1, {""}},
    {"quoted comma", "a,\"b,c\",d", 3, 3, {"a", "b,c", "d"}},
    {"every value quoted", "\"a\",\"b\",\"c\"", 3, 3, {"a", "b", "c"}},
    {"quoted last field", "a,b,\"c\"", 3, 3, {"a", "b", "c"}},
    {"quoted last field with a comma", "a,b,\"c,d\"", 3, 3, {"a", "b", "c,d"}},
    // The closing quote of a field that the layout does not end stays when
    // no separator follows it.
    {"quoted value ends a short line", "\"a\",\"b\"", 4, 2, {"a", "b\""}},
    // A quote inside a value stays and opens a stretch in which commas do not
    // separate; its closing quote goes before the separator.
    {"quote inside a value", "a,b\"c,d\",e", 3, 3, {"a", "b\"c,d", "e"}},
    {"quoted empty value", "a,\"\",c", 3, 3, {"a", "", "c"}},
    {"doubled quote in a quoted value", "a,\"b\"\"c\",d", 3, -1, {}},
    {"quote followed by a letter", "a,\"b\"x,c", 3, -1, {}},
    {"quoted first value followed by a letter", "\"a\"b,c,d", 3, -1, {}},
};

class CommaSplit : public testing::TestWithParam<CsvCase> {};

TEST_P(CommaSplit, FindsTheFieldsAndTheirTexts) {
  const CsvCase &c = GetParam();
  std::vector<char> line(c.line.begin(), c.line.end());
  line.resize(c.line.size() + 8, '\0');
  int starts[8] = {};
  ASSERT_LE(c.fields, 8);
  const int r = vora::split_csv(starts, c.fields, line.data());
  ASSERT_EQ(r, c.result) << c.line;
  if (r < 0)
    return;
  std::vector<std::string> texts;
  for (int i = 0; i < r; ++i)
    texts.emplace_back(line.data() + starts[i]);
  EXPECT_EQ(texts, c.texts) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Split, CommaSplit, testing::ValuesIn(kCsvCases),
                         [](const testing::TestParamInfo<CsvCase> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A line that begins with a quote moves the first field's start to 1; the
// next line starts it at 0 again.
TEST(CommaSplit, FirstFieldStartIsDecidedForEveryLine) {
  int starts[2] = {};
  char quoted[] = "\"a\",b";
  ASSERT_EQ(vora::split_csv(starts, 2, quoted), 2);
  EXPECT_EQ(starts[0], 1);
  char plain[] = "a,b";
  ASSERT_EQ(vora::split_csv(starts, 2, plain), 2);
  EXPECT_EQ(starts[0], 0);
}

} // namespace

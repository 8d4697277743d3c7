// The quoting of the commands the kit prints: each word comes back from a
// POSIX shell as the bytes it was, and a word that needs no quotes stands as
// it is.
#include "cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "scratch.h"

namespace {

struct Quoting {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char *name;
  std::string word;
  std::string shown; // what shell_word gives
};

class ShellWord : public ::testing::TestWithParam<Quoting> {};

TEST_P(ShellWord, QuotesAsTheShellNeeds) {
  EXPECT_EQ(vora_cli::shell_word(GetParam().word), GetParam().shown);
}

// What bash makes of the quoted word: printf %s prints it back.
std::string through_bash(const std::string &quoted, const vora_test::ScratchDir &dir) {
  // The word goes through a script file because popen hands its command to sh, which would
  // interpret the quotes first and need not know the $'...' form.
  dir.write("word.sh", "printf %s " + quoted + "\n");
  const std::string command = "bash " + dir.path() + "/word.sh";
  std::FILE *p = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  // Appending by count keeps every byte, control bytes included.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
    out.append(buffer, n);
  EXPECT_EQ(WEXITSTATUS(::pclose(p)), 0) << quoted;
  return out;
}

// Checks the meaning where the test above checks the spelling, so a wrong expectation in the table
// cannot pass both.
TEST_P(ShellWord, BashReadsBackTheSameBytes) {
  vora_test::ScratchDir dir;
  EXPECT_EQ(through_bash(vora_cli::shell_word(GetParam().word), dir), GetParam().word);
}

// Three forms appear: bare, single quotes, and $'...' once a control or non-ASCII byte occurs.
// Inside single quotes a quote closes the string, stands escaped and reopens it, as in
// 'it'\''s.csv'. Bash reads at most two hex digits after \x, so \x01fa is byte 1 and then "fa";
// C++ has no such limit, hence the split literal.
INSTANTIATE_TEST_SUITE_P(
    Words, ShellWord,
    ::testing::Values(Quoting{"plain", "contracts-1002_v2.csv", "contracts-1002_v2.csv"},
                      Quoting{"path_and_option", "../in/c.csv", "../in/c.csv"},
                      Quoting{"switch", "-g1", "-g1"},
                      Quoting{"assignment", "a=b,c:d@e%f+g", "a=b,c:d@e%f+g"},
                      Quoting{"empty", "", "''"},
                      Quoting{"spaces_and_brackets", "HEI 1002 contracts (export).csv",
                              "'HEI 1002 contracts (export).csv'"},
                      Quoting{"quote", "it's.csv", "'it'\\''s.csv'"},
                      Quoting{"shell_characters", "a;b|c&d$e`f`*?[x]~<>", "'a;b|c&d$e`f`*?[x]~<>'"},
                      Quoting{"backslash_and_double_quote", "a\\b\"c", "'a\\b\"c'"},
                      Quoting{"latin1_byte", "caf\xe9.csv", "$'caf\\xe9.csv'"},
                      Quoting{"utf8_and_quote", "\xc3\xa9 'x'", "$'\\xc3\\xa9 \\'x\\''"},
                      Quoting{"control_bytes", "a\tb\nc\x1b[3m", "$'a\\x09b\\x0ac\\x1b[3m'"},
                      Quoting{"byte_before_hex_digit",
                              "\x01"
                              "fa",
                              "$'\\x01fa'"},
                      Quoting{"backslash_beside_byte", "\\\x7f", "$'\\\\\\x7f'"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShellCommand, JoinsQuotedWords) {
  EXPECT_EQ(vora_cli::shell_command({"vora", "fix", "my file.csv", "-o", "my file-fixed.csv"}),
            "vora fix 'my file.csv' -o 'my file-fixed.csv'");
  // No words give an empty line, unlike one empty word, which is shown as ''.
  EXPECT_EQ(vora_cli::shell_command({}), "");
}

} // namespace

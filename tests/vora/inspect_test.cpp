// inspect_test.cpp - `vora inspect`: the record, format and line ends of a
// return, each kind of fault that the programs would stop at, the command
// it proposes, and its exit status.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// Lines of a generated return, without their line feeds.
std::vector<std::string> generated(const std::string &kind, const std::string &format, int lines) {
  // The directory goes when this function returns; the return itself comes from standard output
  // and is kept in memory.
  ScratchDir dir;
  RunResult g =
      run_vora({"gen", kind, "--lines", std::to_string(lines), "--format", format}, dir.path());
  // An ASSERT cannot stand here, as it returns without a value. A failed generator is recorded and
  // the function goes on with what it printed.
  EXPECT_EQ(g.status, 0) << g.err;
  return split_lines(g.out);
}

std::string joined(const std::vector<std::string> &lines, const std::string &end = "\n") {
  // The end is put after the last line too. The case without a final line end is therefore built
  // by hand.
  std::string text;
  for (const std::string &l : lines)
    text += l + end;
  return text;
}

// Three contract lines with line 2 changed by edit.
std::string contract_with(void (*edit)(std::string &line)) {
  std::vector<std::string> lines = generated("contract", "csv", 3);
  edit(lines[1]);
  return joined(lines);
}

// One file to inspect and what must be said of it. The name becomes part of the test's name, so it
// must be unique and made of letters and digits only.
struct InspectCase {
  const char *name;
  std::string content;
  int status;
  std::vector<std::string> expected; // parts of standard output
};

// googletest finds this by the type's namespace and prints the short name in its messages instead
// of the bytes of the object. It must stay in the same namespace as InspectCase.
void PrintTo(const InspectCase &c, std::ostream *os) {
  *os << c.name;
}

// googletest calls this while it registers the tests, before the first test body runs. The
// generator must therefore work at that point, even when a filter picks other tests.
std::vector<InspectCase> cases() {
  const std::vector<std::string> contract = generated("contract", "csv", 3);
  std::vector<std::string> quoted = contract;
  // The 1 steps over the comma to the first character of the field. The field up to the next comma
  // becomes "C,0" in quotes: the line has one comma more, but must still count as 32 fields.
  const size_t contid = quoted[0].find(",C0") + 1;
  quoted[0].replace(contid, quoted[0].find(',', contid) - contid, "\"C,0\"");
  std::vector<std::string> two_institutions = contract;
  // The institution's identifier takes the four characters from offset 6. Only the third line
  // changes, hence 2 lines with the old identifier and 1 with 1002.
  two_institutions[2].replace(6, 4, "1002");
  // Status 1 goes with faults that would stop a program; CR LF ends, a missing last line end and a
  // second institution are only mentioned, with status 0. Columns count from 1, so offset 16 is
  // column 17, and the two bytes of U+00E9 are one character. ManyBadBytes puts 25 bytes in
  // columns 31 to 55: 20 are listed, the last at column 50, and "5 more" stands for the rest.
  // LongLine adds 4,100 characters so that the line passes 4,093 whatever its own length.
  return {
      {"CleanCommaContract",
       joined(contract),
       0,
       {"c.txt: 3 lines, ", "\nRecord:       contract, program 81047 (RECID 81047 on 3 lines)\n",
        "\nFormat:       comma-separated\n", "\nLine ends:    LF\n",
        "\nFields:       32 fields on 3 lines (the record has 32)\n",
        "\nNothing found that the program would stop at.\n",
        "\n  81047 c.txt\nand add the switch of the institution's country: -g1 England, -g2 "
        "Scotland,\n-g3 Wales, -g4 Northern Ireland."}},
      {"TabPerson",
       joined(generated("person", "tab", 4)),
       0,
       {"Record:       person, program 81046", "Format:       tab-separated (-tt)\n",
        "Fields:       23 fields on 4 lines (the record has 23)\n", "\n  81046 c.txt -tt\n"}},
      {"FixedContract",
       joined(generated("contract", "fixed", 2)),
       0,
       {"Format:       fixed-length (-tf)\n",
        "Lengths:      126 characters on 2 lines (the record has 126)\n", "\n  81047 c.txt -tf\n"}},
      {"QuotedComma", joined(quoted), 0, {"Fields:       32 fields on 3 lines"}},
      {"CrLf", joined(contract, "\r\n"), 0, {"Line ends:    CR LF\n"}},
      {"CrAlone", joined(contract, "\r"), 1, {"Line ends:    CR alone\n", "end a line at LF only"}},
      {"MixedEnds",
       contract[0] + "\n" + contract[1] + "\r\n" + contract[2] + "\r\n",
       1,
       {"Line ends:    mixed: LF on 1 line, CR LF on 2 lines, CR alone on 0 lines\n",
        "[line-ends] Mixed line ends", "fix: vora fix c.txt -o c-fixed.txt\n"}},
      {"NoFinalLineEnd",
       contract[0] + "\n" + contract[1],
       0,
       {"Line ends:    LF; the last line has none\n"}},
      {"ByteOrderMark",
       "\xEF\xBB\xBF" + joined(contract),
       1,
       {"[bom] Byte-order mark at the start of the file (EF BB BF)",
        "Record:       contract, program 81047 (RECID 81047 on 3 lines)",
        "    fix: vora fix c.txt -o c-fixed.txt\n"}},
      {"Utf8Character",
       contract_with([](std::string &l) { l.replace(16, 1, "\xC3\xA9"); }),
       1,
       {"[non-ascii] One character outside printable ASCII (the programs accept only 32 to 126):\n"
        "    line 2, column 17, STAFFID: \xC3\xA9 U+00E9\n",
        "    fix: vora fix c.txt -o c-fixed.txt --ascii\n"}},
      {"TabInCommaFormat",
       contract_with([](std::string &l) { l[20] = '\t'; }),
       1,
       {"One character outside printable ASCII", "    line 2, column 21, STAFFID: 0x09 (tab)\n"}},
      {"ManyBadBytes",
       contract_with([](std::string &l) { l.replace(30, 25, std::string(25, '\x7f')); }),
       1,
       {"25 characters outside", "    line 2, column 50, CONTID: 0x7F\n    ... and 5 more\n"}},
      {"NulByte",
       contract_with([](std::string &l) { l[40] = '\0'; }),
       1,
       {"1 NUL byte:\n    line 2, column 41\n"}},
      {"EmptyLine",
       contract[0] + "\n\n" + contract[1] + "\n",
       1,
       {"One line is empty:\n    line 2\n"}},
      {"LongLine",
       contract[0] + "\n" + contract[1] + std::string(4100, 'X') + "\n",
       1,
       {"1 line over 4,093 characters, which the programs read in pieces:\n    line 2\n"}},
      {"ShortLine",
       contract_with([](std::string &l) { l.erase(l.rfind(',')); }),
       1,
       {"Fields:       32 fields on 2 lines, 31 on 1 line (first at line 2) (the record has "
        "32)\n"}},
      {"UnknownRecord", "a,b,c\nd,e,f\n", 1, {"Record:       not known", "Fields:       3 fields"}},
      {"TwoInstitutions",
       joined(two_institutions),
       0,
       {"on 2 lines, 1002 on 1 line\n", "the control file is named after the identifier of line "
                                        "1"}},
      {"EmptyFile", "", 1, {"c.txt: 0 lines, 0 bytes\nThe file is empty.\n"}},
  };
}

class Inspect : public ::testing::TestWithParam<InspectCase> {};

TEST_P(Inspect, ReportsWhatTheFileHolds) {
  const InspectCase &c = GetParam();
  // The file is always c.txt, the name that the expected commands carry, so the format is not to
  // be had from the file's ending.
  ScratchDir dir;
  dir.write("c.txt", c.content);
  RunResult r = run_vora({"inspect", "c.txt"}, dir.path());
  EXPECT_EQ(r.status, c.status) << r.out;
  // Faults in the return are the result of the command and go to standard output; standard error
  // stays empty at status 1 too.
  EXPECT_EQ(r.err, "");
  // The parts may come in any order. A line feed at the start of a part ties it to the start of a
  // line.
  for (const std::string &part : c.expected)
    EXPECT_NE(r.out.find(part), std::string::npos) << "wanted: " << part << "\n" << r.out;
}

// The generator of names gives tests such as Files/Inspect.ReportsWhatTheFileHolds/CrLf, so a
// single case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Files, Inspect, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Values taken from the data reach the terminal escaped: a control sequence
// in an identifier is shown as \xNN, never sent as it stands.
TEST(InspectCommand, EscapesControlBytesOfValues) {
  std::vector<std::string> lines = generated("contract", "csv", 2);
  // Four characters replace four, so the later columns do not move. The escape byte is the second
  // of them, at offset 7, which is the column 8 expected below.
  lines[1].replace(6, 4, "1\x1b[3");
  ScratchDir dir;
  // The byte-order mark adds bytes above 126 to the first line, which must not come through in the
  // output either.
  dir.write("c.txt", "\xEF\xBB\xBF" + joined(lines));
  RunResult r = run_vora({"inspect", "c.txt"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.out;
  // The doubled backslash looks for the four visible characters \x1b, not for the byte itself.
  EXPECT_NE(r.out.find("1\\x1b[3 on 1 line"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("line 2, column 8, INSTID: 0x1B"), std::string::npos) << r.out;
  // Every byte is checked, so a value printed raw anywhere in the report fails, not only in the
  // two places above. The cast keeps bytes above 127 from being shown as negative numbers.
  for (const char c : r.out)
    EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126))
        << "byte " << int(static_cast<unsigned char>(c));
}

// The command names the file as it is seen from its own directory, where
// the program runs.
TEST(InspectCommand, NamesTheDirectoryToRunIn) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.file("returns/contract"));
  // The file lies two levels below the place where inspect runs, so the path given and the name in
  // the proposed command must differ.
  dir.write("returns/contract/c.csv", joined(generated("contract", "csv", 2)));
  RunResult r = run_vora({"inspect", "returns/contract/c.csv"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("To validate it, in returns/contract/:\n  81047 c.csv\n"), std::string::npos)
      << r.out;
}

TEST(InspectCommand, RefusedLines) {
  ScratchDir dir;
  // A directory can be opened by name but is not a return; it must be refused before any reading.
  std::filesystem::create_directory(dir.file("sub"));
  struct Refused {
    std::vector<std::string> args;
    const char *message;
  };
  for (const Refused &c : {
           Refused{{"inspect"}, "vora inspect: no file given\n"},
           Refused{{"inspect", "a", "b"}, "vora inspect: one file at a time\n"},
           Refused{{"inspect", "--lines", "a"}, "vora inspect: unknown option '--lines'\n"},
           Refused{{"inspect", "missing.csv"}, "vora inspect: cannot read missing.csv\n"},
           Refused{{"inspect", "sub"}, "vora inspect: cannot read sub: not a regular file\n"},
       }) {
    RunResult r = run_vora(c.args, dir.path());
    // A file that cannot be read gives 2, like a bad command line. Status 1 is left for a file
    // that was read and has faults.
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
}

} // namespace
} // namespace vora_test

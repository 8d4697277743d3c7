// engine_lines_test.cpp - end-to-end runs of the engine on the small test
// record: broken lines, input formats, report layouts and warning levels.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// A line that passes validation: 1001 is listed in both 81099va.csv and veldcode.csv, and AA is a
// listed CODE. A run holding only such lines ends with status 1, while status 0 means that errors
// were found or a structure error ended the run, the reverse of the shell's habit.
const char kGood[] = "81099,1001,AB12,AA,123\n";
// Stands at the top of a standard report even when no error line follows, so a clean report equals
// this text. Tests compare whole reports, so the two leading newlines matter.
const char kHeading[] = "\n\nRecord   ID               Fld Abbrev   Error  Sev.  Data\n";

class LineRun : public ::testing::Test {
protected:
  // These lists decide which values fail. 1003 and QQ are left out and give errors, while ZZ is
  // listed and still gives a warning; adding a value here would change the expected reports.
  void SetUp() override {
    dir.write("81099va.csv", "INSTID,1001,a\nINSTID,1002,b\nCODE,AA,x\nCODE,BB,y\nCODE,ZZ,z\n");
    dir.write("veldcode.csv", "V,1001,Physics\nV,1002,Chemistry\n");
    dir.write("postcode.csv", "P,AB1,Town\n");
  }
  // Rewrites data.csv and puts its name ahead of the switches, so a test can run the engine
  // several times in one directory and read the newest report after each run.
  RunResult run(const std::string &data, std::vector<std::string> args) {
    dir.write("data.csv", data);
    args.insert(args.begin(), "data.csv");
    return run_program("testrec", args, dir.path());
  }
  // The message may bring newlines of its own, and these come on top of the one that ends this
  // format. It passes through c_str(), so an expected message must not hold a NUL byte.
  static std::string structure_line(unsigned long no, const std::string &message) {
    return fmt("\n%-16s Line %08lu: Data Structure Error %s\n", "data.csv", no, message.c_str());
  }
  // The console text leaves the message out and points to the error file. The blank before its
  // newline is part of the expected text.
  static std::string structure_console(unsigned long no) {
    return fmt("\n%-16s Line %08lu: Data Structure Error, please see error file. \n", "data.csv",
               no);
  }
  std::string report() const { return dir.read("81099.err"); }
  // GoogleTest builds a new fixture object for each test, so files never carry over from one test
  // to the next, only between runs inside a test.
  ScratchDir dir;
};

TEST_F(LineRun, ZeroLengthLineEndsTheRunWithStatusZero) {
  std::string data;
  for (int k = 0; k < 6; ++k)
    data += kGood;
  RunResult r = run(data + "\n" + kGood, {});
  const std::string message = "Zero length line(ln= 00000007) in Data File.";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(report(), kHeading + structure_line(7, message));
  EXPECT_NE(r.err.find(structure_console(7)), std::string::npos);
  EXPECT_EQ(r.out.find("Complete."), std::string::npos);
  // An aborted run records the message under [Flags] beside the three version keys. The exact
  // comparison also proves that counts, checksum, arguments and timing are absent.
  EXPECT_EQ(
      dir.read("81099.INF"),
      crlf("[Flags]\nDataStructureError=" + message +
           "\n\n[Main]\nRulesVersion=0.1\nVersion=2.27\nDateWritten=2004-01-01 00:00:00\n\n"));
}

TEST_F(LineRun, WithYStructureErrorsGoOnAndDoNotCount) {
  RunResult r = run(std::string(kGood) + "\n" + kGood + "\r\n" + kGood, {"-y", "-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(report(), kHeading + structure_line(2, "Zero length line(ln= 00000002) in Data File.") +
                          structure_line(4, "Zero length line(ln= 00000004) in Data File."));
  EXPECT_NE(r.out.find("Complete. 5 lines from data.csv"), std::string::npos);
  const std::string inf = dir.read("81099.INF");
  EXPECT_NE(inf.find("DataStructureError=Zero length line(ln= 00000004) in Data File.\r\n"),
            std::string::npos);
  EXPECT_EQ(inf.find("00000002"), std::string::npos);
}

// A broken line and the structure message it gives.
struct Broken {
  // Becomes the suffix of the generated test's name, so it must be unique in the list and hold
  // only characters that GoogleTest accepts there.
  const char *name;
  std::string line;
  std::vector<std::string> args;
  std::string message;
  // The default is comma separated; a case that selects another input format has to supply a sound
  // line in that format.
  std::string good = kGood; // the sound line before and after it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Broken.
// Failures then show the case name instead of raw bytes.
void PrintTo(const Broken &b, std::ostream *os) {
  *os << b.name;
}

class BrokenLine : public LineRun, public ::testing::WithParamInterface<Broken> {};

// The broken line always stands second, so the expected number is fixed at 2 and the sound line
// before it must add nothing to the report.
TEST_P(BrokenLine, IsADataStructureError) {
  const Broken &b = GetParam();
  std::vector<std::string> args = b.args;
  args.push_back("-q");
  RunResult r = run(b.good + b.line + b.good, args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(report(), kHeading + structure_line(2, b.message));
  EXPECT_NE(r.err.find(structure_console(2)), std::string::npos);
}

// Positions count from 1: in "81099,1001\t" ten characters precede the tab, which gives 11. The
// NUL byte is shown as a blank. "\xe9" ends its literal because the following 2 would be read as
// another hex digit. The fixed line has 19 of the 20 characters that the five fields need
// (5+4+6+2+3), so only four are full.
INSTANTIATE_TEST_SUITE_P(
    Lines, BrokenLine,
    ::testing::Values(
        Broken{"TabInCommaSeparated",
               "81099,1001\t,AB12,AA,123\n",
               {},
               "\nIllegal character (\t) in Data File, Line 2 at position 11.\nProcessing "
               "terminated due to illegal character.\n"},
        Broken{"HighByte",
               "81099,1001,AB\xe9"
               "2,AA,123\n",
               {},
               "\nIllegal character (\xe9) in Data File, Line 2 at position 14.\nProcessing "
               "terminated due to illegal character.\n"},
        Broken{"LoneCarriageReturn",
               "81099,10\r01,AB12,AA,123\n",
               {},
               "\nIllegal character (\r) in Data File, Line 2 at position 9.\nProcessing "
               "terminated due to illegal character.\n"},
        Broken{"NulByte",
               std::string("81") + '\0' + "99,1001,AB12,AA,123\n",
               {},
               "\nIllegal character ( ) in Data File, Line 2 at position 3.\nProcessing "
               "terminated due to illegal character.\n"},
        Broken{"TooFewFields", "81099,1001,AB12,AA\n", {}, "Only 4 fields in Line 00000002\n"},
        Broken{"QuoteFollowedByText",
               "81099,\"1001\"x,AB12,AA,123\n",
               {},
               "Illegal character (\") in Data File\n"},
        Broken{"ShortFixedLine",
               "810991001AB12  AA12\n",
               {"-tf"},
               "Only 4 full field(s) in Line 00000002\n",
               "810991001AB12  AA123\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart of TooFewFields: also four fields, but RECID is 81199 instead of 81099. The
// missing AMOUNT then fails its own rule, 10006, and the run goes on to a normal report.
TEST_F(LineRun, ShortLineOfAnotherRecordTypeIsNoStructureError) {
  RunResult r = run("81199,1001,AB12,AA\n", {"-q"});
  EXPECT_EQ(r.status, 0);
  // The fields that the line does not reach read as empty.
  EXPECT_EQ(report(), kHeading +
                          fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 1ul,
                              "AB12", 1u, "RECID", 10001u, 99u, "", "81199", "    ", "    ") +
                          fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 1ul,
                              "AB12", 5u, "AMOUNT", 10006u, 99u, "", "", "    ", "    "));
}

TEST_F(LineRun, InputFormatsAndTerminatorsGiveTheSameRun) {
  const std::string csv = "81099,1001,AB12,ZZ,123\n\"81099\",\"1003\",\"AB12\",\"AA\",\"123\"\n";
  RunResult a = run(csv, {"-q", "-w0"});
  const std::string expected = report();
  const std::string inf = strip_timing(dir.read("81099.INF"));
  std::string crlf_csv = csv;
  // Only the first newline is replaced, so the file mixes CR LF and LF line ends.
  crlf_csv.replace(crlf_csv.find('\n'), 1, "\r\n");
  RunResult b = run(crlf_csv, {"-q", "-w0"});
  EXPECT_EQ(report(), expected);
  EXPECT_EQ(strip_timing(dir.read("81099.INF")), inf);
  // The last line has no terminator, and the tabs that are illegal in comma-separated input are
  // separators here. The information file is not compared for this run or the next, since it
  // records the arguments and these differ.
  RunResult c = run("81099\t1001\tAB12\tZZ\t123\n81099\t1003\tAB12\tAA\t123", {"-q", "-w0", "-tt"});
  EXPECT_EQ(report(), expected);
  RunResult d = run("810991001AB12  ZZ123\n810991003AB12  AA123\n", {"-q", "-w0", "-tf"});
  EXPECT_EQ(report(), expected);
  for (const RunResult *r : {&a, &b, &c, &d})
    EXPECT_EQ(r->status, 0);
  // Guards against four reports that agree only because they are empty.
  EXPECT_NE(expected.find("010005 0009"), std::string::npos);
  EXPECT_NE(expected.find("010002 0099"), std::string::npos);
}

// Pieces hold at most 4,094 characters, so 5,000 become 4,094 and 906. With the sound line that
// makes three lines.
TEST_F(LineRun, OverlongLineIsReadInPieces) {
  RunResult r = run(std::string(kGood) + std::string(5000, 'A') + "\n", {"-q", "-z"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Complete. 3 lines from data.csv"), std::string::npos);
  // A line of exactly 4,094 characters leaves its terminator as a zero-length
  // piece of its own.
  r = run(std::string(4094, 'A') + "\n", {"-q", "-z"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(report(), kHeading + structure_line(2, "Zero length line(ln= 00000002) in Data File."));
}

// The text has 19 characters, one short of a full fixed line, but the extra carriage return brings
// the length to 20. The result is a field error on AMOUNT "12" instead of the structure error of
// ShortFixedLine.
TEST_F(LineRun, CarriageReturnsBeforeTheTerminatorCountInTheLength) {
  // "\r\r\n": the terminator is the last pair; the carriage return before it
  // is cut from the text but stays in the line's length.
  RunResult r = run("810991001AB12  AA12\r\r\n", {"-q", "-tf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(report(),
            kHeading + fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 1ul,
                           "AB12", 5u, "AMOUNT", 10006u, 99u, "", "12", "    ", "    "));
  r = run(std::string(kGood) + "\r\r\n" + kGood, {"-q"});
  EXPECT_EQ(report().find("Data Structure Error"), std::string::npos);
  EXPECT_NE(r.out.find("Complete. 3 lines"), std::string::npos);
}

TEST_F(LineRun, EmptyFileAndLastLineWithoutTerminator) {
  RunResult r = run("", {"-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Complete. 0 lines from data.csv"), std::string::npos);
  // The amount 12 is wrong on purpose: its report line proves that the unterminated line was
  // validated.
  r = run("81099,1001,AB12,AA,12", {"-q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(report().find("<12>"), std::string::npos);
}

// The line holds values that would fail validation, such as 9999 and QQ, so a bare heading shows
// that -z skipped the field rules.
TEST_F(LineRun, StructureOnlyValidatesNoField) {
  RunResult r = run("81077,9999,,QQ,x\n", {"-q", "-z"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(report(), kHeading);
}

// 0x61 ^ 0x62 = 0x03, and 0x03 ^ 0x63 = 0x60, which is 96. Counting the line feed would give 106.
// The second run holds each character twice, so everything cancels to 0.
TEST_F(LineRun, ChecksumIsTheExclusiveOrOfTheNonBlankCharacters) {
  run("abc\n", {"-q", "-z"});
  EXPECT_NE(dir.read("81099.INF").find("Checksum=96\r\n"), std::string::npos);
  run("abc\nabc\n", {"-q", "-z"});
  EXPECT_NE(dir.read("81099.INF").find("Checksum=0\r\n"), std::string::npos);
}

// Report layouts of one line that breaks INSTID (error) and CODE (warning).
const char kMixed[] = "81099,1003,AB12,ZZ,123\n";

// A message is written when its severity is at least the level: ZZ has severity 9, so -w9 admits
// it and the default does not. With -h the warning is counted but not written. At -w100 even the
// error of severity 99 stays out of the report, yet it is counted and still sets status 0.
TEST_F(LineRun, WarningLevelDecidesWhatIsWrittenAndCounted) {
  RunResult r = run(kMixed, {"-q"});
  EXPECT_EQ(report(),
            kHeading + fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 1ul,
                           "AB12", 2u, "INSTID", 10002u, 99u, "", "1003", "    ", "    "));
  EXPECT_NE(r.out.find("1 Errors in 81099.err\n0 Warnings in 81099.err\n"), std::string::npos);
  r = run(kMixed, {"-q", "-w9"});
  EXPECT_NE(report().find("00000001 AB12             004 CODE     010005 0009  <ZZ>"),
            std::string::npos);
  EXPECT_NE(r.out.find("1 Warnings in"), std::string::npos);
  r = run(kMixed, {"-q", "-w9", "-h"});
  EXPECT_EQ(report().find("010005"), std::string::npos);
  EXPECT_NE(r.out.find("1 Warnings in"), std::string::npos);
  r = run(kMixed, {"-q", "-w100"});
  EXPECT_EQ(report(), kHeading);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("1 Errors in"), std::string::npos);
}

// -r drops the heading and adds a two-digit column before the field number. -h pads the data to
// 100 characters under a heading of its own, and both together give the padded line without a
// heading.
TEST_F(LineRun, RawAndDatabaseLayouts) {
  run(kMixed, {"-q", "-r"});
  EXPECT_EQ(report(), fmt("%08lu %-16s %02u %03u %-8s %06u %04u %s <%s> %s %s\n", 1ul, "AB12", 99u,
                          2u, "INSTID", 10002u, 99u, "", "1003", "    ", "    "));
  const std::string database =
      fmt("%08lu %-16s %03u %-8s %06u %04u %s <%100s>        %s        %s\n", 1ul, "AB12", 2u,
          "INSTID", 10002u, 99u, "", "1003", "    ", "    ");
  run(kMixed, {"-q", "-h"});
  EXPECT_EQ(report(), fmt("\n\n%-8s %-16s %-3s %-8s %-6s %-4s %100s\n", "Record", "ID", "Fld",
                          "Abbrev", "Error", "Sev.", "Data") +
                          database);
  run(kMixed, {"-q", "-h", "-r"});
  EXPECT_EQ(report(), database);
}

TEST_F(LineRun, ExplainShowsCatalogueMessages) {
  // The second message is 12 bytes long with a NUL after "Code ZZ"; the report must stop there and
  // not show "junk".
  dir.write("81099.bin", catalogue_bytes({{10002, "Institution not listed"},
                                          {10005, std::string("Code ZZ\0junk", 12)}}));
  RunResult r = run(kMixed, {"-q", "-x", "-w0"});
  EXPECT_EQ(r.status, 0);
  const std::string head = "Processing data file data.csv.\nLoading 2 Error Strings...Done "
                           "reading 2 strings.\n\nLoading POSTCODEs\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(report(),
            fmt("\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s  %s\n", "Record", "ID", "Fld", "Abbrev",
                "Error", "Sev.", "Error Text", "Data") +
                fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 1ul, "AB12",
                    2u, "INSTID", 10002u, 99u, "Institution not listed", "1003", "    ", "    ") +
                fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 1ul, "AB12",
                    4u, "CODE", 10005u, 9u, "Code ZZ", "ZZ", "    ", "    "));
  dir.write("81099.bin", "");
  ::remove(dir.file("81099.bin").c_str());
  // With the catalogue gone, -x cannot go on: a file that fails to open for reading is internal
  // error 4.
  r = run(kMixed, {"-q", "-x"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Can't open: 81099.bin\ntestrec- Internal Error: #4\n"), std::string::npos);
}

// With -v a field that passes is written too, with rule 0 and severity 0, whatever the warning
// level.
TEST_F(LineRun, VerboseWritesEveryValidatedField) {
  run(kGood, {"-q", "-v"});
  std::string expected = kHeading;
  const char *names[] = {"RECID", "INSTID", "STAFFID", "CODE", "AMOUNT"};
  const char *data[] = {"81099", "1001", "AB12", "AA", "123"};
  for (unsigned k = 0; k < 5; ++k)
    expected += fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 1ul, "AB12",
                    k + 1, names[k], 0u, 0u, "", data[k], "    ", "    ");
  EXPECT_EQ(report(), expected);
  dir.write("81099.bin", catalogue_bytes({}));
  run(kGood, {"-q", "-v", "-x", "-i2", "-i3", "-i4", "-i5"});
  EXPECT_NE(report().find("000000 0000 No error for 00000000" + std::string(11, ' ') + " <81099>"),
            std::string::npos);
}

// The line breaks all five fields, so a digit missing from the result means that a switch
// suppressed that field.
TEST_F(LineRun, SkipSwitchesSelectTheFields) {
  const std::string bad = "81000,1003,,QQ,1\n";
  // Returns the numbers of the fields named in the report, as digits in field order; f[2] is the
  // last digit of the three-digit number.
  auto fields_reported = [&](std::vector<std::string> args) {
    args.push_back("-q");
    run(bad, args);
    std::string r = report(), found;
    for (const char *f : {"001 RECID", "002 INSTID", "003 STAFFID", "004 CODE", "005 AMOUNT"})
      if (r.find(f) != std::string::npos)
        found += f[2];
    return found;
  };
  EXPECT_EQ(fields_reported({}), "12345");
  EXPECT_EQ(fields_reported({"-i3"}), "1245");
  // -n turns the meaning of -i round: the listed fields become the only ones validated, so -n
  // alone validates none.
  EXPECT_EQ(fields_reported({"-i3", "-n"}), "3");
  EXPECT_EQ(fields_reported({"-n"}), "");
  // -j works by rule, not by field: 10001 and 10003 are the rules that fields 1 and 3 break here.
  EXPECT_EQ(fields_reported({"-j10003", "-j10001"}), "245");
}

} // namespace
} // namespace vora_test

// engine_run_test.cpp - end-to-end runs of the engine on the small test
// record: console texts, the error report, the information file and the
// exit statuses of normal runs, bad command lines and broken lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// Goes to standard error, so even a clean run leaves this text there.
const char kBanner[] = "VORA Record Validation Program\ntestrec.\nValidation Rules Version 0.1\n"
                       "Date written: 2004-01-01 00:00:00\n";

// Goes to standard output, also under -q. The counts and byte figures follow from the three files
// that SetUp writes: one postcode, two veldcodes and five valid entries. A change to those files
// needs a change here.
const char kLoadMessages[] =
    "Loading POSTCODEs\n"
    "Finished Reading 1 POSTCODEs.\nPOSTCODEs need 7 bytes of memory. 0 Reallocations were made\n\n"
    "Loading VELDCODEs\n"
    "Finished Reading 2 VELDCODEs.\nVELDCODEs need 16 bytes of memory. 0 Reallocations were "
    "made\n\n"
    "Loading Valid Entries\n"
    "Finished Reading 5 Valid Entries.\nValid Entries need 34 bytes of memory. 0 Reallocations "
    "were made\n\n";

// The report of a run without errors equals this text exactly, leading newlines included.
const char kHeading[] = "\n\nRecord   ID               Fld Abbrev   Error  Sev.  Data\n";

// Passes validation, since 1001 and AA are in the lists that SetUp writes. The tests build their
// errors by changing single fields of it.
const char kGood[] = "81099,1001,AB12,AA,123\n";

// A working directory with the test record's reference files.
class EngineRun : public ::testing::Test {
protected:
  // 1003 and QQ must stay out of these lists, because the tests below use them as the values that
  // fail.
  void SetUp() override {
    dir.write("81099va.csv", "INSTID,1001,a\nINSTID,1002,b\nCODE,AA,x\nCODE,BB,y\nCODE,ZZ,z\n");
    dir.write("veldcode.csv", "V,1001,Physics\nV,1002,Chemistry\n");
    dir.write("postcode.csv", "P,AB1,Town\n");
  }
  // The input string becomes the program's standard input; only the test of -b passes one.
  RunResult run(const std::vector<std::string> &args, const std::string &input = "") {
    return run_program("testrec", args, dir.path(), input);
  }
  // The report line of the standard layout without a message.
  static std::string line(unsigned long no, const char *key, unsigned field, const char *name,
                          unsigned rule, unsigned sev, const char *data, const char *msg = "") {
    // The message is printed before the data although it is the last parameter. The two final
    // columns are four blanks each, so the line ends in blanks that the exact comparison needs.
    return fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", no, key, field,
               name, rule, sev, msg, data, "    ", "    ");
  }
  // Has T and R in place of the measured times, as strip_timing leaves them, so the output
  // compared with it must go through strip_timing first.
  std::string completion(unsigned long lines, unsigned long errors, unsigned long warnings,
                         const char *data = "data.csv", const char *err = "81099.err") {
    return fmt("\n\nComplete. %lu lines from %s were processed \n", lines, data) +
           "T seconds elapsed. R records/second.\n" + fmt("%lu Errors in %s\n", errors, err) +
           fmt("%lu Warnings in %s\n", warnings, err);
  }
  ScratchDir dir;
};

// Without arguments the program opens nothing: the text goes to standard error, standard output
// stays empty and the status is 255, as for a bad command line.
TEST_F(EngineRun, NoArgumentsShowsTheUsageText) {
  RunResult r = run({});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  const std::string head = "VORA Record Validation Program. \nValidation Rules Version 0.1\n"
                           "Date written: 2004-01-01 00:00:00\n";
  ASSERT_EQ(r.err.substr(0, head.size()), head);
  // Skips the one line after the head, whose content this test leaves open, and compares the rest
  // to the byte.
  const std::string rest = r.err.substr(r.err.find('\n', head.size()) + 1);
  EXPECT_EQ(rest, "Usage: testrec <filename> [switches]\n\nSwitches are:\n"
                  "\t-b\tWait for keypress before exiting\n"
                  "\t-e<n>\tMaximum number of errors (Default 1000)\n"
                  "\t-g<n>\tCountry of Institution : England(g1), Scotland(g2),\n\t\t Wales(g3), "
                  "N.Ireland(g4)\n"
                  "\t-i<nnn>\tDon't validate field <nnn>\n"
                  "\t-j<nnn>\tIgnore rule <nnn>\n"
                  "\t-n\tIgnore all fields EXCEPT those given by -i\n"
                  "\t-p<dir>\tlook for veldcode,postcode in <dir>\n"
                  "\t-q\tQuiet mode\n"
                  "\t-h\tError report in database input format\n"
                  "\t-r\tRaw Output\n"
                  "\t-tc\tInput is comma separated\n"
                  "\t-tf\tInput is fixed length\n"
                  "\t-v\tVerbose Output\n"
                  "\t-w<nn>\tSet warning level (-w0) to include warnings in error file\n"
                  "\t-x\tExplain Errors (Wide Output)\n"
                  "\t-y\tAllows Data Structure Errors in data\n");
  // Only the three reference files remain, so no report or information file was created.
  EXPECT_EQ(dir.files(), std::vector<std::string>({"81099va.csv", "postcode.csv", "veldcode.csv"}));
}

// Pins each output of a clean run to the byte, with status 1 for "no errors". Two equal lines also
// make the checksum 0.
TEST_F(EngineRun, CleanRunWritesEveryOutputExactly) {
  dir.write("data.csv", std::string(kGood) + kGood);
  RunResult r = run({"data.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(strip_timing(r.out), std::string("Processing data file data.csv.\n") + kLoadMessages +
                                     "\n00000000: .." + completion(2, 0, 0));
  EXPECT_EQ(dir.read("81099.err"), kHeading);
  // Checksum: the non-blank characters of both lines cancel out.
  EXPECT_EQ(strip_timing(dir.read("81099.INF")),
            crlf("[Args]\nnArgs=2\nArg000=testrec\nArg001=data.csv\n\n"
                 "[Time]\nSecondsElapsed=T\nSecondsPerRecord=R\n\n"
                 "[Main]\nNumberOfWarnings=0\nNumberOfRecords=2\nRulesVersion=0.1\nVersion=2.27\n"
                 "DateWritten=2004-01-01 00:00:00\nNumberOfErrors=0\nChecksum=0\n\n"));
}

TEST_F(EngineRun, ErrorsAreReportedCountedAndSetTheExitStatus) {
  dir.write("data.csv", std::string(kGood) + "81099,1003,AB12,QQ,12\n" + kGood);
  RunResult r = run({"data.csv", "-q"});
  EXPECT_EQ(r.status, 0);
  // Compared with the clean run, -q takes away the progress marks only; the loading messages and
  // the totals stay.
  EXPECT_EQ(strip_timing(r.out),
            std::string("Processing data file data.csv.\n") + kLoadMessages + completion(3, 3, 0));
  EXPECT_EQ(dir.read("81099.err"), kHeading + line(2, "AB12", 2, "INSTID", 10002, 99, "1003") +
                                       line(2, "AB12", 4, "CODE", 10004, 99, "QQ") +
                                       line(2, "AB12", 5, "AMOUNT", 10006, 99, "12"));
  EXPECT_NE(dir.read("81099.INF").find("NumberOfErrors=3\r\n"), std::string::npos);
}

// The faulty line is k = 60, the 61st. The second row starts at 50, so ten dots come before its X
// and 39 after it. Each row is labelled with the number of lines before it, and the last row holds
// the remaining 20.
TEST_F(EngineRun, ProgressMarksComeInRowsOfFifty) {
  std::string data;
  for (int k = 0; k < 120; ++k)
    data += k == 60 ? "81099,1003,AB12,AA,123\n" : kGood;
  dir.write("data.csv", data);
  RunResult r = run({"data.csv"});
  std::string dots = "\n00000000: " + std::string(50, '.') + "\n00000050: " + std::string(10, '.') +
                     "X" + std::string(39, '.') + "\n00000100: " + std::string(20, '.');
  EXPECT_NE(r.out.find(dots + "\n\nComplete. 120 lines"), std::string::npos) << r.out;
}

// Words of a bad command line and the message each gives.
struct BadSwitch {
  std::vector<std::string> args;
  std::string message;
  // The number in the "Internal Error" text. The exit status is 255 whatever this number is.
  int code;
};

// Makes GoogleTest show the command line in a failure instead of the bytes of the struct.
void PrintTo(const BadSwitch &b, std::ostream *os) {
  for (const std::string &a : b.args)
    *os << a << ' ';
}

class BadCommandLine : public EngineRun, public ::testing::WithParamInterface<BadSwitch> {};

// The expected text has no banner, so the command line is refused before the banner is printed.
// The data file is sound, which leaves the switch as the only cause.
TEST_P(BadCommandLine, EndsWithTheMessageAndInternalError) {
  dir.write("data.csv", kGood);
  dir.write("81099.INF", "[Main]\nNumberOfRecords=7\n");
  RunResult r = run(GetParam().args);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, GetParam().message + fmt("testrec- Internal Error: #%d\n", GetParam().code));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(dir.exists("81099.err"));
}

// A field number must lie between 1 and 5, the fields of the test record. "-ix" has no digits and
// reads as 0, so it gives the same message as "-i0". A second file name is error 2, the bad
// switches are error 3.
INSTANTIATE_TEST_SUITE_P(
    Switches, BadCommandLine,
    ::testing::Values(BadSwitch{{"data.csv", "-tx"}, "Unknown command line switch: -tx\n", 3},
                      BadSwitch{{"data.csv", "-t"}, "Unknown command line switch: -t\n", 3},
                      BadSwitch{{"data.csv", "-g7"}, "Unknown command line switch: -g7\n", 3},
                      BadSwitch{{"data.csv", "-g"}, "Unknown command line switch: -g\n", 3},
                      BadSwitch{{"data.csv", "-L0"}, "Unknown command line switch: -L0\n", 3},
                      BadSwitch{{"data.csv", "-k"}, "Unknown command line switch: -k\n", 3},
                      BadSwitch{{"data.csv", "-"}, "Unknown command line switch: -\n", 3},
                      BadSwitch{{"data.csv", "-i0"}, "Field number out of range 0\n", 3},
                      BadSwitch{{"data.csv", "-ix"}, "Field number out of range 0\n", 3},
                      BadSwitch{{"data.csv", "-i6"}, "Field number out of range 6\n", 3},
                      BadSwitch{
                          {"data.csv", "other.csv"}, "Too many input files: other.csv\n", 2}));

// Rules 20000 to 20063 fill the 64 places and the run still ends as clean; the 65th -j is refused.
// Its message has no newline, so the internal error follows on the same line.
TEST_F(EngineRun, SixtyFourIgnoredRulesAreAcceptedAndTheNextFails) {
  dir.write("data.csv", kGood);
  std::vector<std::string> args = {"data.csv", "-q"};
  for (int k = 0; k < 64; ++k)
    args.push_back("-j" + std::to_string(20000 + k));
  EXPECT_EQ(run(args).status, 1);
  args.push_back("-j1");
  RunResult r = run(args);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Too many rules to ignore.testrec- Internal Error: #3\n");
}

// The banner and "Processing data file" come before the failed open. The old information file is
// gone by then, so its figures cannot be taken for those of this run.
TEST_F(EngineRun, MissingDataFileFailsAndRemovesTheOldInformationFile) {
  dir.write("81099.INF", "[Main]\nNumberOfRecords=7\n");
  RunResult r = run({"missing.csv"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kBanner) + "Can't open: missing.csv\ntestrec- Internal Error: #4\n");
  EXPECT_EQ(r.out, "Processing data file missing.csv.\n");
  EXPECT_FALSE(dir.exists("81099.INF"));
}

// A switch alone counts as an argument, so the usage text is not shown; the run starts and fails
// on an empty file name.
TEST_F(EngineRun, SwitchesWithoutDataFileFailToOpenTheEmptyName) {
  RunResult r = run({"-q"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kBanner) + "Can't open: \ntestrec- Internal Error: #4\n");
}

// A directory under the report's name makes the open fail for the superuser too, whom permission
// bits would not stop. A file that cannot be created is error 5, one that cannot be read is error
// 4.
TEST_F(EngineRun, ReportThatCannotBeCreatedIsInternalErrorFive) {
  dir.write("data.csv", kGood);
  ASSERT_EQ(::system(("mkdir " + dir.file("81099.err")).c_str()), 0);
  RunResult r = run({"data.csv"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kBanner) + "Can't open: 81099.err\ntestrec- Internal Error: #5\n");
}

TEST_F(EngineRun, WaitForKeyReadsStandardInputBeforeEnding) {
  // With -b the program reads one character; with a closed input it ends.
  RunResult r = run({"missing.csv", "-b"}, "k");
  // The status and the error number are the same as without -b.
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Internal Error: #4"), std::string::npos);
}

// -g6 changes the names of the output files and the name in the totals. The data still carries
// 81099 and passes.
TEST_F(EngineRun, CountryGSixRenamesReportAndInformationFile) {
  dir.write("data.csv", kGood);
  RunResult r = run({"data.csv", "-q", "-g6"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(dir.exists("81199.err"));
  EXPECT_TRUE(dir.exists("81199.INF"));
  EXPECT_FALSE(dir.exists("81099.err"));
  EXPECT_NE(r.out.find("0 Errors in 81199.err\n"), std::string::npos);
}

// The error limit is applied between lines.
TEST_F(EngineRun, ErrorLimitStopsBeforeTheNextLine) {
  // Breaks INSTID and CODE, two errors; the next one also has a short AMOUNT, three errors.
  const std::string two_errors = "81099,1003,AB12,QQ,123\n";
  const std::string three_errors = "81099,1003,AB12,QQ,12\n";
  dir.write("data.csv", two_errors + two_errors + kGood);
  // 2 + 2 reaches the limit of 4 exactly: the third line is not read, but no message about the
  // limit appears.
  RunResult r = run({"data.csv", "-q", "-e4"});
  EXPECT_EQ(strip_timing(r.out),
            std::string("Processing data file data.csv.\n") + kLoadMessages + completion(2, 4, 0));
  dir.write("data.csv", two_errors + three_errors + kGood);
  r = run({"data.csv", "-q", "-e4"});
  EXPECT_EQ(strip_timing(r.out),
            std::string("Processing data file data.csv.\n") + kLoadMessages +
                "\nThe maximum number of errors has been exceeded.\nProcessing will be "
                "terminated.\n" +
                completion(2, 5, 0));
  // A limit of 0 means no limit, so the third line is read as well.
  r = run({"data.csv", "-q", "-e0"});
  EXPECT_NE(r.out.find("Complete. 3 lines"), std::string::npos);
}

} // namespace
} // namespace vora_test

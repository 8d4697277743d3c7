// engine_completion_test.cpp - end-to-end runs of the engine on the small
// test record: the control file and the field dump mode.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// The fields in order are the record type, INSTID, the record's ID, CODE and a three-digit amount.
// The dump tests below number INSTID as field 2 and CODE as field 4.
const char kGood[] = "81099,1001,AB12,AA,123\n";  // checksum 9
const char kMixed[] = "81099,1003,AB12,ZZ,123\n"; // INSTID error, CODE warning

// Each test gets its own fixture object with the reference files written anew, so a test may
// remove or replace them without touching the next one.
class CompletionRun : public ::testing::Test {
protected:
  void SetUp() override {
    // 1003 is absent from the INSTID entries, which makes kMixed break rule 10002. ZZ is listed
    // under CODE, so its warning comes from rule 10005 and not from a failed lookup.
    dir.write("81099va.csv", "INSTID,1001,a\nINSTID,1002,b\nCODE,AA,x\nCODE,BB,y\nCODE,ZZ,z\n");
    dir.write("veldcode.csv", "V,1001,Physics\nV,1002,Chemistry\n");
    dir.write("postcode.csv", "P,AB1,Town\n");
    dir.write("81099.bin", catalogue_bytes({{10002, "Institution not listed"},
                                            {10005, "Code ZZ is retired"},
                                            {10006, "Amount not three digits"}}));
    // The long text of rule 10002 holds commas and must stay quoted to remain one column. The long
    // texts are what the SUMMARY file shows; the ERRORS and WARNINGS files carry the short ones.
    dir.write("81099rl.csv", "Rule,Field,Severity,Short,Long\n"
                             "10002,INSTID,99,Institution not listed,\"INSTID, the institution, "
                             "is not in the list\"\n"
                             "10005,CODE,9,Code ZZ is retired,\"Code ZZ is no longer used\"\n");
  }
  // Overwrites data.csv and puts its name before the options. Files left by an earlier run in the
  // same test stay in the directory, and several tests rely on that.
  RunResult run(const std::string &data, std::vector<std::string> args) {
    dir.write("data.csv", data);
    args.insert(args.begin(), "data.csv");
    return run_program("testrec", args, dir.path());
  }
  // Returns the text from the marker to the end, marker included. A missing marker gives an empty
  // string, so the comparison fails on its own without an exception from substr.
  static std::string after(const std::string &text, const std::string &marker) {
    size_t at = text.find(marker);
    return at == std::string::npos ? "" : text.substr(at);
  }
  ScratchDir dir;
};

// With no contact details on file, all three pieces of advice are due. Email and Fax share one, as
// either of them is enough.
const char kNewControlConsole[] = "\nUpdating Control File 1001_099.ctl...\n"
                                  "    Format=csv\n    NumberOfRecords=1\n    Checksum=9\n"
                                  "    Transaction=Creat\n"
                                  "    Name=\n    Email=\n    Telephone=\n    Fax=\n"
                                  "\nNote - the following action(s) need to be taken.\n"
                                  "    Edit the control file to include a Contact Name.\n"
                                  "    Edit the control file to include a Contact Telephone #.\n"
                                  "    Edit the control file to include either a Contact Email "
                                  "or Fax #.\n";

TEST_F(CompletionRun, NewControlFileGetsEveryKeyAndTheAdvice) {
  RunResult r = run(kGood, {"-q", "-c"});
  // A run that finds no error ends in 1, and a run whose data has an error ends in 0. The failures
  // tested further down give 3 or 4.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(after(r.out, "\nUpdating"), kNewControlConsole);
  // Compares the whole file, so the order of sections and keys counts. VORAID, RecordType and
  // AutoControl are written without a line on the console. The file name joins the INSTID, 1001,
  // to _099.ctl.
  EXPECT_EQ(
      dir.read("1001_099.ctl"),
      crlf("[Institution]\nVORAID=1001\n\n[Data]\nFormat=csv\nRecordType=81099\n\n"
           "[Control]\nTransaction=Create\nChecksum=9\nNumberOfRecords=1\nAutoControl=True\n\n"
           "[Contact]\nFax=\nEmail=\nName=\nTelephone=\n\n"));
}

TEST_F(CompletionRun, ExistingControlFileKeepsItsValues) {
  // Transaction, Name and Email have values here, so the console must not list them as updated.
  // The Email also settles the "Email or Fax" advice, which leaves only the telephone number to
  // ask for.
  dir.write("1001_099.ctl", "[Control]\r\nTransaction=Amend\r\n\r\n[Contact]\r\nName=A. Clerk\r\n"
                            "Email=clerk@example.org\r\n");
  RunResult r = run(kGood, {"-q", "-c", "-tc"});
  EXPECT_EQ(after(r.out, "\nUpdating"),
            "\nUpdating Control File 1001_099.ctl...\n    Format=csv\n    NumberOfRecords=1\n"
            "    Checksum=9\n    Telephone=\n    Fax=\n"
            "\nNote - the following action(s) need to be taken.\n"
            "    Edit the control file to include a Contact Telephone #.\n");
  const std::string ctl = dir.read("1001_099.ctl");
  EXPECT_NE(ctl.find("Transaction=Amend\r\n"), std::string::npos);
  EXPECT_NE(ctl.find("Name=A. Clerk\r\n"), std::string::npos);
}

TEST_F(CompletionRun, ControlFileRewriteLeavesNoOldBytes) {
  // A value this long must survive the rewrite whole, while the comment lines around it are
  // dropped.
  const std::string long_value(1500, 'v');
  std::string old = "; institution control file\n\n# kept by hand\n[Contact]\n; a comment\n\n"
                    "Name=" +
                    long_value + "\n\n\n;trailing comment line that is long enough\n";
  dir.write("1001_099.ctl", old);
  run(kGood, {"-q", "-c"});
  const std::string ctl = dir.read("1001_099.ctl");
  EXPECT_EQ(ctl.find("comment"), std::string::npos);
  EXPECT_EQ(ctl.find("#"), std::string::npos);
  // Looking for the line end right after the value catches a cut value as well as leftover bytes.
  // The old file had bare newlines, so this also shows that the endings were converted.
  EXPECT_NE(ctl.find("Name=" + long_value + "\r\n"), std::string::npos);
  EXPECT_EQ(ctl.find("\r\n\r\n\r\n"), std::string::npos);
}

TEST_F(CompletionRun, InstitutionIdentifierMustBeAPlainName) {
  // One identifier climbs out of the directory, one is an absolute path and one holds a space.
  // Each run still completes its check of the data; only the control file is refused.
  for (const std::string id : {"../x", "/tmp", "a b"}) {
    RunResult r = run("81099," + id + ",AB12,AA,123\n", {"-q", "-c"});
    EXPECT_EQ(r.status, 0) << id; // the identifier breaks the INSTID rule
    EXPECT_NE(r.err.find("Control file not updated"), std::string::npos) << id;
    EXPECT_EQ(r.out.find("Updating Control File"), std::string::npos) << id;
    EXPECT_NE(r.out.find("Complete. 1 lines"), std::string::npos) << id;
    for (const std::string &f : dir.files())
      EXPECT_EQ(f.find(".ctl"), std::string::npos) << id << ": " << f;
  }
  // "../x" joined to "_099.ctl" would land outside the scratch directory, where the listing above
  // does not look.
  EXPECT_FALSE(dir.exists("../x_099.ctl"));
  // The empty identifier is allowed.
  RunResult r = run("81099,,AB12,AA,123\n", {"-q", "-c"});
  EXPECT_EQ(r.status, 0) << r.err; // the identifier breaks the INSTID rule
  EXPECT_TRUE(dir.exists("_099.ctl"));
}

TEST_F(CompletionRun, DumpModeWritesItsWholeFileSet) {
  RunResult r = run(std::string(kGood) + kMixed, {"-f42", "-odump.txt", "-v", "-c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The columns run together with no separator: 42 and record 2 as eleven digits each, the ID in
  // 16 places, then field, abbreviation, rule, severity and the data. Both the error and the
  // warning go to standard error.
  EXPECT_EQ(r.err, fmt("%011lu%011lu%-16s%03u%-8s%06u%04u%-40s\n", 42ul, 2ul, "AB12", 2u, "INSTID",
                       10002u, 99u, "1003") +
                       fmt("%011lu%011lu%-16s%03u%-8s%06u%04u%-40s\n", 42ul, 2ul, "AB12", 4u,
                           "CODE", 10005u, 9u, "ZZ"));
  // Each line starts with the dump number in seven digits and the record number in six: 42 and 1
  // give 0000042000001. The value in error, 1003, is replaced by $$$$, but ZZ drew only a warning
  // and is kept.
  EXPECT_EQ(dir.read("dump.txt"), "0000042000001"
                                  "81099"
                                  "1001"
                                  "AB12  "
                                  "AA"
                                  "123\n"
                                  "0000042000002"
                                  "81099"
                                  "$$$$"
                                  "AB12  "
                                  "ZZ"
                                  "123\n");
  const std::string heading = fmt("\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %s\n", "Record", "ID",
                                  "Fld", "Abbrev", "Rule", "Sev.", "Error Text", "Data");
  EXPECT_EQ(dir.read("00000042.ERRORS"),
            heading + fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 2ul,
                          "AB12", 2u, "INSTID", 10002u, 99u, "Institution not listed", "1003",
                          "    ", "    "));
  EXPECT_EQ(dir.read("00000042.WARNINGS"),
            heading + fmt("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", 2ul,
                          "AB12", 4u, "CODE", 10005u, 9u, "Code ZZ is retired", "ZZ", "    ",
                          "    "));
  EXPECT_EQ(dir.read("00000042.SUMMARY"),
            "\n\nField : 002 INSTID\n====================\n"
            "\nRule 10002 ( Error ) : Count of Records = 1\nINSTID, the institution, is not in "
            "the list\n"
            "\n\nField : 004 CODE\n====================\n"
            "\nRule 10005 (Warning) : Count of Records = 1\nCode ZZ is no longer used\n");
  // Only the two timing figures are normalised; DateWritten is compared as it stands. nArgs=6
  // counts the program name, data.csv and the four options.
  EXPECT_EQ(
      strip_timing(dir.read("00000042.INF")),
      crlf("[Main]\nExitCode=0\nChecksum=2\nNumberOfErrors=1\n"
           "DateWritten=2004-01-01 00:00:00\nRulesVersion=0.1\nNumberOfRecords=2\n"
           "NumberOfWarnings=1\n\n"
           "[Time]\nSecondsPerRecord=R\nSecondsElapsed=T\n\n"
           "[Args]\nArg005=-c\nArg003=-odump.txt\nArg001=data.csv\nArg000=testrec\nArg002=-f42\n"
           "Arg004=-v\nnArgs=6\n\n"));
  // Although -c was given, dump mode writes no control file, and no .err file either.
  for (const std::string &f : dir.files()) {
    EXPECT_EQ(f.find(".ctl"), std::string::npos) << f;
    EXPECT_EQ(f.find(".err"), std::string::npos) << f;
  }
}

TEST_F(CompletionRun, DumpNumberZeroHasNoPrefixAndCleanSummaries) {
  RunResult r = run(kGood, {"-f", "-odump.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // The fields follow each other directly, with the ID padded to six places: 81099, 1001, "AB12
  // ", AA, 123.
  EXPECT_EQ(dir.read("dump.txt"), "810991001AB12  AA123\n");
  EXPECT_EQ(dir.read("00000000.SUMMARY"), "No errors in data ");
  // 19 is the length of the notice, so this checks that the file ends with it and has no newline
  // after it.
  EXPECT_EQ(dir.read("00000000.WARNINGS").substr(dir.read("00000000.WARNINGS").size() - 19),
            "No Warnings in data");
  EXPECT_NE(dir.read("00000000.INF").find("ExitCode=1\r\n"), std::string::npos);
}

TEST_F(CompletionRun, DumpModeWarningCapAndItsNotice) {
  const std::string warn = "81099,1001,AB12,ZZ,123\n";
  run(warn + warn + warn + warn, {"-f7", "-odump.txt", "-e2"});
  const std::string w = dir.read("00000007.WARNINGS");
  auto count = [](const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(w, "010005 0009"), 2u);
  EXPECT_EQ(count(w, "\nNo of Warnings has reached 2\n "), 1u);
  // The cap limits only the rows written: with -e2 two of the four warnings are listed, but all
  // four are counted.
  EXPECT_NE(dir.read("00000007.INF").find("NumberOfWarnings=4\r\n"), std::string::npos);
  // -e0 lifts the cap: every warning is written and no notice appears.
  run(warn + warn + warn + warn, {"-f7", "-odump.txt", "-e0"});
  // This run reuses dump number 7, so exactly four rows also show that the file was started
  // afresh; appending would have given six.
  EXPECT_EQ(count(dir.read("00000007.WARNINGS"), "010005 0009"), 4u);
  EXPECT_EQ(dir.read("00000007.WARNINGS").find("No of Warnings"), std::string::npos);
}

// The steps depend on their order, because each file removed or blocked stays so for the runs
// after it.
TEST_F(CompletionRun, DumpModeFailures) {
  RunResult r = run(kGood, {"-f1", "-k"});
  EXPECT_EQ(r.status, 3);
  // The digit after the hash columns repeats the exit status, here 3 and in the runs below 4.
  EXPECT_EQ(r.err, "00000000 #############    ### ######## 3      ####   #\n");
  r = run(kGood, {"-f5"}); // no -o name: the dump file cannot be opened
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "00000000 #############    ### ######## 4      ####   #\n");
  EXPECT_NE(dir.read("00000005.INF").find("InternalError=IERR_FINPUT\r\n"), std::string::npos);
  // The last -o wins: dump.txt could be opened, but the directory nowhere does not exist.
  r = run(kGood, {"-f5", "-odump.txt", "-onowhere/dump.txt"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "00000000 #############    ### ######## 4      ####   #\n");
  ::remove(dir.file("81099.bin").c_str());
  r = run(kGood, {"-f5", "-odump.txt"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            "Can't open: 81099.bin\n00000000 #############    ### ######## 4      ####   #\n");
  ::remove(dir.file("00000005.ERRORS").c_str());
  // A directory in the file's place makes opening it fail even for the superuser. The file of the
  // earlier run has to go first, or mkdir would fail.
  ASSERT_EQ(::system(("mkdir " + dir.file("00000005.ERRORS")).c_str()), 0);
  r = run(kGood, {"-f5", "-odump.txt"});
  // 81099.bin is still missing, yet .ERRORS is what gets reported, so it is opened before the
  // catalogue. By the same reasoning the next run shows that 81099rl.csv comes before both.
  EXPECT_EQ(r.err, "Can't open: .ERRORS\n00000000 #############    ### ######## 4      ####   #\n");
  ::remove(dir.file("81099rl.csv").c_str());
  r = run(kGood, {"-f5", "-odump.txt"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            "Can't open: 81099rl.csv\n00000000 #############    ### ######## 4      ####   #\n");
}

TEST_F(CompletionRun, DumpModeStructureError) {
  // The empty second line is a fault of the file's structure and not of a field, so the report
  // carries record number 2 and hashes in place of the ID, field and rule.
  RunResult r = run(std::string(kGood) + "\n", {"-f3", "-odump.txt", "-y"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "00000002 #############    ### ######## 0     ####   #\n");
  const std::string message = "Zero length line(ln= 00000002) in Data File.";
  // Comparing from the message to the end shows that nothing follows it; what stands before it is
  // not checked. The SUMMARY file must hold the message alone.
  EXPECT_EQ(after(dir.read("00000003.ERRORS"), "\n" + message), "\n" + message + "\n");
  EXPECT_EQ(dir.read("00000003.SUMMARY"), "\n" + message + "\n");
  const std::string inf = dir.read("00000003.INF");
  EXPECT_NE(inf.find("DataStructureError=" + message + "\r\n"), std::string::npos);
  EXPECT_NE(inf.find("ExitCode=0\r\n"), std::string::npos);
}

} // namespace
} // namespace vora_test

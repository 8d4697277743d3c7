// record_kinds_test.cpp - what the engine does for record types that
// neither program has: the secondary key columns of codes ending "11" or
// "12", the headings of record types 11 and 12 that name them, and the one
// field that a code holding "021" may lack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "record_kinds.h"
#include "report.h"
#include "test_layout.h"
#include "vora/settings.h"

namespace primitives_test {
namespace {

struct KindCase {
  const char *code;
  int type;
  bool secondary;
  bool heading;
  int missing;
};

constexpr KindCase kKinds[] = {
    {"81047", 1, false, false, 0},  {"81046", 2, false, false, 0}, {"81147", 1, false, false, 0},
    {"12311", 20, true, false, 0},  {"12312", 20, true, false, 0}, {"12313", 20, false, false, 0},
    {"12321", 20, false, false, 0}, {"12211", 11, true, true, 0},  {"99999", 12, false, true, 0},
    {"81021", 3, false, false, 1},  {"02111", 11, true, true, 1},  {"0210", 13, false, false, 1},
};

TEST(RecordKinds, WhichRecordsTakeWhichPath) {
  for (const KindCase &k : kKinds) {
    vora::RecordProfile p{};
    std::strncpy(p.code, k.code, sizeof p.code - 1);
    p.record_type_no = k.type;
    EXPECT_EQ(vora::shows_secondary_keys(p), k.secondary) << k.code;
    EXPECT_EQ(vora::heading_names_secondary_keys(p), k.heading) << k.type;
    EXPECT_EQ(vora::missing_fields_allowed(p), k.missing) << k.code;
  }
}

// What a report written to a temporary file holds.
class KindReport : public ::testing::Test {
protected:
  void SetUp() override {
    bind_layout();
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
    vora::output_files().report = file_;
  }
  void TearDown() override {
    vora::output_files().report = nullptr;
    std::fclose(file_);
  }
  void as_record(const char *code, int type) {
    std::strncpy(profile.code, code, sizeof profile.code - 1);
    profile.record_type_no = type;
    profile.key_field = STAFFID;
    profile.secondary_key_fields[0] = INSTID;
    profile.secondary_key_fields[1] = CODE;
  }
  std::string written() {
    std::fflush(file_);
    std::rewind(file_);
    std::string s;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
      s.append(buf, n);
    return s;
  }
  // The end of the report line of field RECID (the run is verbose, so the
  // field's line is written although it breaks no rule).
  std::string line_end() {
    vora::run_settings().verbose = 1;
    load_with(RECID, "12311", kComma);
    vora::validate_field(RECID, rules);
    const std::string s = written();
    const size_t data = s.find("<12311>");
    return data == std::string::npos ? s : s.substr(data + 7);
  }
  FILE *file_ = nullptr;
};

TEST_F(KindReport, SecondaryKeysInTheReportLine) {
  as_record("12311", 20);
  EXPECT_EQ(line_end(), "        1234        AB1\n");
}

TEST_F(KindReport, BlanksForOtherRecords) {
  as_record("12313", 11);
  // Each secondary column: eight blanks of the layout and four of the value.
  EXPECT_EQ(line_end(), std::string(12, ' ') + std::string(12, ' ') + "\n");
}

TEST_F(KindReport, HeadingNamesTheKeysForTypesElevenAndTwelve) {
  for (const int type : {11, 12, 1}) {
    as_record("12311", type);
    std::rewind(file_);
    ASSERT_EQ(ftruncate(fileno(file_), 0), 0);
    vora::print_report_heading();
    const std::string heading = written();
    const bool named =
        heading.find("  Data           Ownstu           OwnPsd\n") != std::string::npos;
    EXPECT_EQ(named, type != 1) << type << ": " << heading;
    EXPECT_NE(heading.find("Record   ID"), std::string::npos) << type;
  }
}

} // namespace
} // namespace primitives_test

// fuzz_regressions_test.cpp - the inputs with which the fuzz targets of
// tests/fuzz found faults, kept as ordinary tests so that the faults stay
// mended in every build.
#include <string>

#include <gtest/gtest.h>

#include "line_harness.h"
#include "test_layout.h"
#include "vora/fields.h"

namespace {

using namespace primitives_test;

// A comma-separated line whose text is empty because it begins with a NUL
// (the driver lets it through with -y) has no field start of its own: its
// first field reads as the empty text, whatever an earlier line began with.
TEST(FuzzRegressions, LineBeginningWithNulShowsNothingOfAnEarlierLine) {
  bind_layout();
  for (const char *earlier : {"\"81047\",1234,05", "81047,1234,05"}) {
    vora_test::load_line(earlier, kComma);
    vora_test::load_line(std::string("\0after,the,nul", 14), kComma);
    EXPECT_EQ(vora::field_text(RECID), "") << "after " << earlier;
    EXPECT_EQ(vora::field_raw(RECID), "") << "after " << earlier;
    EXPECT_EQ(vora::field_text(INSTID), "") << "after " << earlier;
  }
}

} // namespace

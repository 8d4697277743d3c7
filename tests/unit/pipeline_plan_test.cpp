// pipeline_plan_test.cpp - how a run shares its lines out: in-line for a
// small return, never more workers than the processors leave, blocks that
// grow with the file while the blocks in flight stay within their bound.
#include <gtest/gtest.h>

#include <cstdint>

#include "worker.h"

namespace {

constexpr uint64_t kKB = 1024;
constexpr uint64_t kMB = 1024 * kKB;

struct PlanCase {
  const char *name;
  uint64_t file_bytes;
  long processors;
  long set_workers; // VORA_THREADS (0 unset)
  long set_block;   // VORA_BLOCK_BYTES (0 unset)
  int workers;
  size_t block_bytes;
  long busy = 0; // processors that other work keeps busy
};

const PlanCase kPlanCases[] = {
    // Chosen: a return under 1 MB runs in-line, whatever the machine.
    {"small return", 900 * kKB, 15, 0, 0, 1, 64 * kKB},
    {"just under the bound", kMB - 1, 64, 0, 0, 1, 64 * kKB},
    // One worker for each 256 KB, and never more than processors - 3.
    {"just over the bound", kMB, 15, 0, 0, 4, 64 * kKB},
    {"large return", 1400 * kMB, 15, 0, 0, 12, 4 * kMB / 26},
    {"medium return", 140 * kMB, 15, 0, 0, 12, 4 * kMB / 26},
    {"few processors", 140 * kMB, 5, 0, 0, 2, 4 * kMB / 6},
    {"four processors", 140 * kMB, 4, 0, 0, 1, 64 * kKB},
    {"two processors", 140 * kMB, 2, 0, 0, 1, 64 * kKB},
    {"one processor", 140 * kMB, 1, 0, 0, 1, 64 * kKB},
    {"a share smaller than the bound", 10 * kMB, 15, 0, 0, 12, 10 * kMB / (8 * 12)},
    // Chosen under outside load: no more workers than the processors left
    // free, but never fewer than half the most; blocks sized for the
    // workers taken.
    {"lightly busy", 140 * kMB, 15, 0, 0, 12, 4 * kMB / 26, 2},
    {"busy", 140 * kMB, 15, 0, 0, 8, 4 * kMB / 18, 7},
    {"half busy", 140 * kMB, 15, 0, 0, 6, 4 * kMB / 14, 9},
    {"every processor busy", 140 * kMB, 15, 0, 0, 6, 4 * kMB / 14, 15},
    {"more busy than processors", 140 * kMB, 15, 0, 0, 6, 4 * kMB / 14, 40},
    {"busy, a small share", 1280 * kKB, 15, 0, 0, 5, 64 * kKB, 12},
    {"busy, few processors", 140 * kMB, 5, 0, 0, 1, 64 * kKB, 5},
    {"busy, many processors", 140 * kMB, 64, 0, 0, 30, 4 * kMB / 62, 60},
    {"busy told wrong", 140 * kMB, 15, 0, 0, 12, 4 * kMB / 26, -5},
    // Set: the workers as set; blocks chosen, or as set.
    {"workers set on a small file", 200 * kKB, 15, 4, 0, 4, 64 * kKB},
    {"workers set on a large file", 1400 * kMB, 15, 14, 0, 14, 4 * kMB / 30},
    {"blocks set", 200 * kKB, 15, 0, 97, 12, 97},
    {"both set", 200 * kKB, 15, 3, 1, 3, 1},
    {"workers set on a busy machine", 140 * kMB, 15, 8, 0, 8, 4 * kMB / 18, 14},
    {"blocks set on a busy machine", 200 * kKB, 15, 0, 97, 12, 97, 14},
};

class PipelinePlan : public testing::TestWithParam<PlanCase> {};

TEST_P(PipelinePlan, WorkersAndBlocks) {
  const PlanCase &c = GetParam();
  const vora::Plan plan =
      vora::plan_run(c.file_bytes, c.processors, c.set_workers, c.set_block, c.busy);
  EXPECT_EQ(plan.workers, c.workers);
  EXPECT_EQ(plan.block_bytes, c.block_bytes);
  EXPECT_GE(plan.blocks, static_cast<size_t>(plan.workers) + 2);
}

INSTANTIATE_TEST_SUITE_P(Plans, PipelinePlan, testing::ValuesIn(kPlanCases),
                         [](const testing::TestParamInfo<PlanCase> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Whatever the file, the machine and its load, a chosen plan never fills
// the machine (its workers, the reader and the writer leave a processor
// free), takes no more workers than the processors that other work leaves
// free unless that is fewer than half the most, and its blocks in flight
// hold at most 4 MB (the least block aside).
TEST(PipelinePlan, ChosenPlansStayWithinTheMachineAndTheMemoryBound) {
  for (long processors : {1L, 2L, 3L, 8L, 15L, 64L, 256L}) {
    for (long busy : {0L, 1L, processors / 2, processors - 4, processors, 2 * processors}) {
      for (uint64_t bytes = 1; bytes < 64 * 1024 * kMB; bytes = bytes * 3 + 7) {
        const vora::Plan plan = vora::plan_run(bytes, processors, 0, 0, busy);
        SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(processors) +
                     " processors, " + std::to_string(busy) + " busy");
        ASSERT_GE(plan.workers, 1);
        if (plan.workers > 1) {
          EXPECT_LE(plan.workers, processors - 3);
          EXPECT_LE(plan.workers, std::max(processors - busy, (processors - 3) / 2));
        }
        if (bytes < kMB) {
          EXPECT_EQ(plan.workers, 1);
        }
        EXPECT_GE(plan.block_bytes, 64 * kKB);
        EXPECT_LE(plan.block_bytes, kMB);
        if (plan.block_bytes > 64 * kKB) {
          EXPECT_LE(plan.block_bytes * plan.blocks, 4 * kMB);
        }
      }
    }
  }
}

} // namespace

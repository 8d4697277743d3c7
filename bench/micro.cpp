// micro.cpp - nanoseconds per line for the splitters and for validating a
// line of each record type.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "contract.h"
#include "person.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/reference.h"
#include "vora/settings.h"
#include "vora/split.h"

namespace {

using namespace vora;

const char kContractCsv[] = "81047,1001,1,0310010000012,C1,1,1,1,100.0,X,A1,1,01,100.0,01,"
                            "I05,XXXXXXX,X,XX,XX,XXXX,20010101,99991231,2A,10,100.0,XX,XX,"
                            "XXXXX,XX,XX,XXXXX";
const char kPersonCsv[] = "81046,1001,0310010000012,19600101,1,2826,10,X,X,1,19900101,01,XXXX,"
                          "10,XXXX,XXXX,XX,X,99991231,XX,1,11A,9999999";

// Loads text into the line buffer as the driver would.
void put_line(const char *text) {
  char *line = line_buffer();
  const size_t n = std::strlen(text);
  std::memcpy(line, text, n + 1);
  run_counters().line_length = static_cast<int>(n);
}

// Gives every list field of the bound record the codes of the lines above,
// so that the validators take their usual path.
void fill_lists(const char *text) {
  put_line(text);
  split_line();
  const RecordSet &r = record();
  for (int i = 0; i < r.profile->field_count; ++i) {
    FLD &f = r.layout[i];
    f.valid_entries = ValidEntryList{};
    add_valid_entry(f.valid_entries, field_text(i).data());
    finish_list(f.valid_entries);
  }
}

void validate_all() {
  const RecordSet &r = record();
  for (int i = 0; i < r.profile->field_count; ++i) {
    current_field = i;
    benchmark::DoNotOptimize(r.layout[i].validator());
  }
}

// The first rule that the loaded line breaks, or 0: a benchmark of a line
// that breaks a rule would time the wrong path.
int first_broken_rule() {
  const RecordSet &r = record();
  for (int i = 0; i < r.profile->field_count; ++i) {
    current_field = i;
    if (const int rule = r.layout[i].validator())
      return rule;
  }
  return 0;
}

// Stops the benchmark when its sample line breaks a rule.
bool line_passes(benchmark::State &state, const char *text) {
  put_line(text);
  split_line();
  if (const int rule = first_broken_rule()) {
    const std::string message = "the sample line breaks rule " + std::to_string(rule);
    state.SkipWithError(message.c_str());
    return false;
  }
  return true;
}

void BM_SplitCsvContract(benchmark::State &state) {
  bind_record(contract_record());
  run_settings().input_format = InputFormat::comma;
  for (auto _ : state) {
    put_line(kContractCsv);
    benchmark::DoNotOptimize(split_line());
  }
}
BENCHMARK(BM_SplitCsvContract);

void BM_ValidateContractLine(benchmark::State &state) {
  bind_record(contract_record());
  run_settings().input_format = InputFormat::comma;
  fill_lists(kContractCsv);
  if (!line_passes(state, kContractCsv))
    return;
  for (auto _ : state) {
    put_line(kContractCsv);
    split_line();
    validate_all();
  }
}
BENCHMARK(BM_ValidateContractLine);

void BM_ValidatePersonLine(benchmark::State &state) {
  bind_record(person_record());
  run_settings().input_format = InputFormat::comma;
  fill_lists(kPersonCsv);
  if (!line_passes(state, kPersonCsv))
    return;
  for (auto _ : state) {
    put_line(kPersonCsv);
    split_line();
    validate_all();
  }
}
BENCHMARK(BM_ValidatePersonLine);

} // namespace

BENCHMARK_MAIN();

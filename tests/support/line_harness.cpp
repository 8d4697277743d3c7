// line_harness.cpp - single lines through a record's validators.
#include "line_harness.h"

#include <cstring>

#include "vora/engine.h"
#include "vora/reference.h"
#include "vora/settings.h"
#include "vora/split.h"

namespace vora_test {

using namespace vora;

// Feeds one line of text at a time through the bound record's splitter and validators, inside the
// test process. load_line fills the engine's line buffer and length and has the line split; the
// callers then name a field in current_field before calling its validator. Settings, lists and
// buffer are shared global state, so a record has to be bound before lists are set or lines
// loaded.
void bind_test_record(const RecordSet &set) {
  bind_record(set);
  reset_settings();
}

void reset_settings() {
  run_settings() = RunSettings{};
  copy_text(run_settings().program_name, "test", kSettingText);
}

namespace {

void replace_list(ValidEntryList &list, std::initializer_list<const char *> codes) {
  list = ValidEntryList{};
  for (const char *c : codes)
    add_valid_entry(list, c);
  finish_list(list);
}

} // namespace

void set_valid_entries(const char *field, std::initializer_list<const char *> codes) {
  FLD *layout = record().layout;
  // Only the first field with a matching name is changed; an unknown name leaves every list as it
  // was.
  for (int i = 0; i < record().profile->field_count; ++i) {
    if (std::strcmp(layout[i].name, field) == 0) {
      replace_list(layout[i].valid_entries, codes);
      return;
    }
  }
}

void set_subject_codes(std::initializer_list<const char *> codes) {
  replace_list(subject_codes.valid_entries, codes);
}

int load_line(const std::string &line, int format) {
  run_settings().input_format = static_cast<InputFormat>(format);
  char *buf = line_buffer();
  std::memset(buf, 0, kLineBufferSize);
  // Cutting a longer line to kLineBufferSize - 2 bytes leaves at least two zero bytes after the
  // text.
  size_t n = line.size() < kLineBufferSize - 2 ? line.size() : kLineBufferSize - 2;
  std::memcpy(buf, line.data(), n);
  run_counters().line_length = static_cast<int>(n);
  return split_line();
}

std::vector<int> rules_reported(const std::string &line, int format) {
  load_line(line, format);
  std::vector<int> rules;
  for (int i = 0; i < record().profile->field_count; ++i) {
    current_field = i;
    int r = record().layout[i].validator();
    if (r != 0)
      rules.push_back(r);
  }
  return rules;
}

int field_result(const std::string &line, int field, int format) {
  load_line(line, format);
  current_field = field;
  return record().layout[field].validator();
}

} // namespace vora_test

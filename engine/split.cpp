// split.cpp - the three line splitters and field_index.
//
// Splitting works in place: a field's text ends with a NUL where its
// separator stood, and its FLD position says where the text starts.
#include "vora/split.h"

#include <cstring>

#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/settings.h"

namespace vora {

int split_csv(FLD *layout, int n, char *line) {
  if (line[0] == '\0')
    return 1;
  int p = 0;
  bool q = false;
  int i = 1;
  layout[0].position = 0;
  for (;;) {
    if (i >= n)
      break;
    if (p == 0 && line[0] == '"') {
      line[0] = '\0';
      layout[0].position = 1;
      q = true;
    } else if (line[p] == '"') {
      if (!q) {
        q = true;
      } else {
        q = false;
        char next = line[p + 1];
        if (next != '\0' && next != ',' && next != '\n' && next != '\r')
          return -1;
      }
    }
    if (line[p] == ',' && !q) {
      if (p > 0 && line[p - 1] == '"')
        line[p - 1] = '\0';
      if (line[p + 1] == '"') {
        line[p] = '\0';
        ++p;
        line[p] = '\0';
        q = true;
      }
      line[p] = '\0';
      layout[i].position = p + 1;
      if (i == n - 1) {
        size_t rest = std::strlen(line + p + 1);
        if (rest > 0 && line[p + rest] == '"')
          line[p + rest] = '\0';
      }
      ++i;
    }
    ++p;
    if (line[p] == '\0')
      break;
  }
  return i;
}

int split_tabs(char *line) {
  FLD *layout = record().layout;
  const int n = record().profile->field_count;
  layout[0].position = 0;
  int fields = 1;
  for (int p = 0; line[p] != '\0'; ++p) {
    if (line[p] != '\t')
      continue;
    line[p] = '\0';
    if (fields < n)
      layout[fields].position = p + 1;
    ++fields;
  }
  return fields;
}

int trim_fixed(char *line, int line_length) {
  FLD *layout = record().layout;
  const int n = record().profile->field_count;
  int full = 0;
  for (; full < n; ++full) {
    const FLD &f = layout[full];
    if (f.position + f.width > line_length)
      break;
    for (int p = f.position + f.width - 1; p >= f.position; --p) {
      if (!is_space_char(static_cast<unsigned char>(line[p])))
        break;
      line[p] = '\0';
    }
  }
  return full;
}

int field_index(const char *name) {
  const FLD *layout = record().layout;
  const int n = record().profile->field_count;
  for (int i = 0; i < n; ++i) {
    if (std::strcmp(layout[i].name, name) == 0)
      return i;
  }
  return 0;
}

int split_line() {
  char *line = line_buffer();
  FLD *layout = record().layout;
  const int n = record().profile->field_count;
  const int length = run_counters().line_length;
  if (run_settings().input_format == 3)
    return trim_fixed(line, length);
  // A field that this line does not reach reads as the empty text (the NUL
  // that ends the line), never as a position left over from an earlier line.
  // The first field starts at 0 unless a leading quote moves it: a line that
  // begins with a NUL (let through by -y) leaves it there, and it reads as
  // the empty text, not as what follows the NUL from an earlier line's start.
  layout[0].position = 0;
  for (int i = 1; i < n; ++i)
    layout[i].position = length;
  if (run_settings().input_format == 2)
    return split_tabs(line);
  return split_csv(layout, n, line);
}

} // namespace vora

// line_fault.cpp - the one vocabulary of a line's structure faults: the
// sentence a run reports, its parser, the tools' words and the kind words.
#include "vora/line_fault.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vora {

namespace {

// The kind word of each fault, by the fault.
struct FaultKind {
  LineFault fault;
  std::string_view word;
};
constexpr FaultKind kFaultKinds[] = {
    {LineFault::illegal_character, "illegal-character"},
    {LineFault::empty_line, "empty-line"},
    {LineFault::quote, "quote"},
    {LineFault::short_line, "short-line"},
};

// The opening words of each sentence; the quote's must be tried before the
// illegal character's, which it begins with.
constexpr std::string_view kQuoteOpening = "Illegal character (\") in Data File";
constexpr std::string_view kIllegalOpening = "Illegal character (";
constexpr std::string_view kEmptyOpening = "Zero length line";
constexpr std::string_view kShortOpening = "Only ";

// The number that stands right after the first after in text, read as
// strtoul does; false when after is not in text or no digit follows it.
bool number_after(std::string_view text, std::string_view after, unsigned long &value) {
  const size_t at = text.find(after);
  if (at == std::string_view::npos)
    return false;
  const std::string digits(text.substr(at + after.size(), 20));
  char *end = nullptr;
  value = std::strtoul(digits.c_str(), &end, 10);
  return end != digits.c_str();
}

} // namespace

std::string_view fault_kind(LineFault fault) {
  for (const FaultKind &k : kFaultKinds) {
    if (k.fault == fault)
      return k.word;
  }
  return "other";
}

LineFault fault_of_kind(std::string_view kind) {
  for (const FaultKind &k : kFaultKinds) {
    if (k.word == kind)
      return k.fault;
  }
  return LineFault::none;
}

int write_fault_sentence(char *out, size_t room, const LineStructure &s, unsigned long line_no,
                         InputFormat format) {
  switch (s.fault) {
  case LineFault::illegal_character:
    return std::snprintf(out, room,
                         "\nIllegal character (%c) in Data File, Line %lu at position "
                         "%d.\nProcessing terminated due to illegal character.\n",
                         s.byte == 0 ? ' ' : s.byte, line_no, s.position);
  case LineFault::empty_line:
    return std::snprintf(out, room, "Zero length line(ln= %08lu) in Data File.", line_no);
  case LineFault::quote:
    return std::snprintf(out, room, "Illegal character (\") in Data File\n");
  case LineFault::short_line:
    return std::snprintf(out, room,
                         format == InputFormat::fixed ? "Only %d full field(s) in Line %08lu\n"
                                                      : "Only %d fields in Line %08lu\n",
                         s.fields, line_no);
  case LineFault::none:
    break;
  }
  if (room > 0)
    out[0] = '\0';
  return 0;
}

bool parse_fault_sentence(std::string_view text, ParsedFault &out) {
  out = ParsedFault{};
  while (!text.empty() && text.front() == '\n')
    text.remove_prefix(1);
  LineStructure &s = out.structure;
  unsigned long n = 0;
  if (text.starts_with(kEmptyOpening)) {
    s.fault = LineFault::empty_line;
    number_after(text, "(ln= ", out.line);
    out.complete = true;
    return true;
  }
  if (text.starts_with(kQuoteOpening)) {
    s.fault = LineFault::quote;
    out.complete = true;
    return true;
  }
  if (text.starts_with(kIllegalOpening)) {
    s.fault = LineFault::illegal_character;
    if (text.size() <= kIllegalOpening.size() + 1)
      return true; // no character shown
    const auto ch = static_cast<unsigned char>(text[kIllegalOpening.size()]);
    // The run shows a NUL byte as a space, which is itself legal.
    s.byte = ch == ' ' ? 0 : ch;
    if (number_after(text, " at position ", n))
      s.position = static_cast<int>(n);
    number_after(text, ", Line ", out.line);
    out.complete = true;
    return true;
  }
  if (text.starts_with(kShortOpening)) {
    s.fault = LineFault::short_line;
    out.full_fields = text.find("full field") != std::string_view::npos;
    if (number_after(text, kShortOpening, n)) {
      s.fields = static_cast<int>(n);
      out.complete = true;
    }
    number_after(text, " in Line ", out.line);
    return true;
  }
  return false;
}

int write_fault_words(char *out, size_t room, const LineStructure &s, bool full_fields) {
  switch (s.fault) {
  case LineFault::illegal_character:
    return std::snprintf(out, room, "illegal character 0x%02X at position %d",
                         static_cast<unsigned>(s.byte), s.position);
  case LineFault::empty_line:
    return std::snprintf(out, room, "zero-length line");
  case LineFault::quote:
    return std::snprintf(out, room, "a double quote out of place");
  case LineFault::short_line:
    return std::snprintf(out, room, "only %d %s", s.fields, full_fields ? "full fields" : "fields");
  case LineFault::none:
    break;
  }
  if (room > 0)
    out[0] = '\0';
  return 0;
}

} // namespace vora

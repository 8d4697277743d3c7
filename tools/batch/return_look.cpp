// return_look.cpp - the doctor's reading of a return for the batch.  See
// return_look.h.
#include "return_look.h"

#include <algorithm>

#include "batch_files.h"
#include "cli.h"
#include "doctor.h"
#include "safe_file.h"

namespace vora_batch {

bool look_at_return(const std::string &path, const vora_cli::KitRecord *expected, ReturnLook &look,
                    std::string &problem) {
  look = ReturnLook{};
  uint64_t size = 0;
  if (!vora_cli::is_regular_input(path, problem))
    return false;
  file_facts(path, size, look.mtime_ns);
  vora_doctor::InspectOptions options;
  options.lists_dir = vora_cli::kit_lists_dir();
  if (expected != nullptr)
    options.record = std::string(expected->code);
  vora_doctor::Inspection found;
  // The doctor splits with the calling thread's own scanner: returns are
  // read side by side.
  if (!vora_doctor::inspect_file(path, options, found, problem))
    return false;
  look.lines = found.lines;
  look.record = found.record;
  // The first record line's institution: of the values counted, the one
  // first seen.
  const vora_doctor::Tally *first = nullptr;
  for (const vora_doctor::Tally &t : found.institutions) {
    if (first == nullptr || t.first_line < first->first_line)
      first = &t;
  }
  if (first != nullptr)
    look.institution = first->value;
  for (const vora_doctor::Finding &f : found.findings) {
    if (f.severity == vora_doctor::Severity::note)
      continue;
    if (std::find(look.kinds.begin(), look.kinds.end(), f.kind) == look.kinds.end())
      look.kinds.push_back(f.kind);
    if (f.severity == vora_doctor::Severity::stop)
      look.sentences.push_back(f.message);
  }
  look.fix_command = found.fix_command;
  // The program reads the return as it stands only when the export's
  // separator is the format's own.
  const char own = found.format == vora_doctor::Format::tab ? '\t' : ',';
  if (found.format == vora_doctor::Format::fixed)
    look.format_switch = "-tf";
  else if (found.delimiter != own)
    look.unreadable = std::string("its fields are separated by '") +
                      vora_cli::shown_bytes(std::string_view(&found.delimiter, 1)) +
                      "', which the program does not read";
  else if (own == '\t')
    look.format_switch = "-tt";
  if (found.record == nullptr)
    look.unreadable = "no line holds the RECID of a contract (81047) or person (81046) record";
  else if (expected != nullptr && found.record != expected)
    look.unreadable = "it holds " + std::string(found.record->kind) + " records, not " +
                      std::string(expected->kind) + " records";
  else if (look.unreadable.empty() && !found.format_known)
    look.unreadable = "its lines are of no format the program reads (no separator, and not the "
                      "record's fixed length)";
  return true;
}

namespace {

// Whether a text can stand in a stamp's line as it is: printable ASCII, no
// backslash (the stamp's escape).
bool plain(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= ' ' && c <= '~' && c != '\\'; });
}

} // namespace

std::map<std::string, std::string> look_words(const ReturnLook &look) {
  std::map<std::string, std::string> words;
  if (look.record == nullptr || !look.unreadable.empty())
    return words;
  words["record"] = std::string(look.record->code);
  words["format"] = look.format_switch;
  words["institution"] = look.institution;
  words["lines"] = std::to_string(look.lines);
  std::string kinds;
  for (const std::string &k : look.kinds)
    kinds += (kinds.empty() ? "" : " ") + k;
  words["kinds"] = kinds;
  words["fix"] = look.fix_command;
  for (size_t k = 0; k < look.sentences.size(); ++k)
    words["sentence" + std::to_string(k)] = look.sentences[k];
  for (const auto &[name, word] : words) {
    if (!plain(word))
      return {};
  }
  return words;
}

bool look_of_words(const std::map<std::string, std::string> &words, ReturnLook &look) {
  for (const char *key : {"record", "format", "institution", "lines", "kinds", "fix"}) {
    if (words.count(key) == 0)
      return false;
  }
  ReturnLook back;
  back.record = vora_cli::find_kit_code(words.at("record"));
  back.format_switch = words.at("format");
  back.institution = words.at("institution");
  const std::string &lines = words.at("lines");
  if (back.record == nullptr || lines.empty() ||
      lines.find_first_not_of("0123456789") != std::string::npos || lines.size() > 18)
    return false;
  back.lines = std::stoul(lines);
  for (size_t at = 0; at < words.at("kinds").size();) {
    const std::string &kinds = words.at("kinds");
    const size_t end = std::min(kinds.find(' ', at), kinds.size());
    back.kinds.push_back(kinds.substr(at, end - at));
    at = end + 1;
  }
  back.fix_command = words.at("fix");
  for (size_t k = 0;; ++k) {
    const auto found = words.find("sentence" + std::to_string(k));
    if (found == words.end())
      break;
    back.sentences.push_back(found->second);
  }
  back.mtime_ns = look.mtime_ns;
  look = std::move(back);
  return true;
}

} // namespace vora_batch

// stamped_look.cpp - the doctor's look at a return as the stamp of its run
// keeps it.  See return_look.h.
#include <algorithm>
#include <string_view>

#include "return_look.h"

namespace vora_batch {

namespace {

// Whether a text can stand in a stamp's line as it is: printable ASCII, no
// backslash (the stamp's escape).
bool plain(std::string_view text) {
  // Bytes from 0x80 up fail whether char is signed (then they are below a space) or unsigned (then
  // above '~'). An empty text passes.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= ' ' && c <= '~' && c != '\\'; });
}

} // namespace

std::map<std::string, std::string> look_words(const ReturnLook &look) {
  std::map<std::string, std::string> words;
  // No word carries the unreadable reason, so such a look gives an empty map, which look_of_words
  // refuses.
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
  // Numbered from 0 without gaps, as the reader stops at the first number missing.
  for (size_t k = 0; k < look.sentences.size(); ++k)
    words["sentence" + std::to_string(k)] = look.sentences[k];
  // One word that cannot stand in a line drops them all, so a partial look is not kept.
  for (const auto &[name, word] : words) {
    if (!plain(word))
      return {};
  }
  return words;
}

// Builds the look aside and assigns it only at the end, so look is unchanged on failure.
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
  // Checked before std::stoul, which throws on text without digits and accepts signs and spaces;
  // 18 digits fit a 64-bit unsigned long.
  if (back.record == nullptr || lines.empty() ||
      lines.find_first_not_of("0123456789") != std::string::npos || lines.size() > 18)
    return false;
  back.lines = std::stoul(lines);
  // "a bc" gives "a" from 0 to 1, then "bc" from 2 to 4; an empty word gives no kinds.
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
  // The time is not among the words, so the one the caller already set in look is carried over.
  back.mtime_ns = look.mtime_ns;
  look = std::move(back);
  return true;
}

} // namespace vora_batch

// control.cpp - `vora control`: shows or edits a control file through the
// engine's settings store, so that its line ends, the order of its sections
// and keys and every key it does not touch come out exactly as a run of the
// programs would leave them.
//
//   vora control [FILE] [--get SECTION.KEY]... [--set SECTION.KEY=VALUE]...
//                [--wait SECONDS]
//
// FILE defaults to the one control file (*_047.ctl or *_046.ctl) of the
// current directory.  Without --get or --set the file is shown, with the
// contact details that the programs still ask for.  The options act in the
// order given; the file is rewritten once, at the end, when a --set changed
// it.  A --set holds the lock of the file's program in the file's directory
// (the lock that a run of the program takes) from the read to the rename, so
// that two edits, or an edit and a run, never lose one another's keys; it
// waits for a running program up to --wait seconds (default 5).
//
// Exit status: 0 done, 1 a file that cannot be read or written or a key that
// --get does not find, 2 a bad command line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli.h"
#include "records.h"
#include "safe_file.h"
#include "vora/ini.h"

namespace vora_cli {
namespace {

namespace fs = std::filesystem;

constexpr Command kControl = {
    "control",
    "usage: vora control [FILE] [--get SECTION.KEY]... [--set SECTION.KEY=VALUE]...\n"
    "                    [--wait SECONDS]\n",
    "Shows or edits a control file (<institution>_047.ctl or _046.ctl, which a\n"
    "run of 81047 or 81046 with -c writes) through the programs' own settings\n"
    "store: line ends, order and every other key stay as the programs keep them.\n"
    "FILE defaults to the one control file of the current directory.  Without\n"
    "options the file is shown, with the contact details still to be entered.\n"
    "\n"
    "  --get SECTION.KEY         print the value of KEY in [SECTION]\n"
    "  --set SECTION.KEY=VALUE   set it, making the section and key if need be;\n"
    "                            VALUE is printable ASCII (space to ~)\n"
    "  --wait SECONDS            how long a --set waits for a run of the program\n"
    "                            in the file's directory to end (default 5)\n"
    "\n"
    "The answer to the programs' advice \"Edit the control file to include a\n"
    "Contact Name.\" is:  vora control --set Contact.Name=\"J. Smith\"\n"
    "Names of sections and keys are matched without regard to case.\n"
    "A --set takes the lock that a run of 81047 or 81046 takes in the file's\n"
    "directory, so that an edit never crosses a run or another edit.\n"
    "Exit status: 0 done, 1 a file that cannot be read or written, a run that\n"
    "still holds the directory, or a key that --get does not find, 2 a bad\n"
    "command line.\n"};

constexpr option kOptions[] = {{"get", required_argument, nullptr, 'g'},
                               {"set", required_argument, nullptr, 's'},
                               {"wait", required_argument, nullptr, 'w'},
                               {nullptr, 0, nullptr, 0}};

constexpr int kDefaultWaitSeconds = 5;

// One --get or --set, in the order of the line.
struct Action {
  bool set;
  std::string section;
  std::string key;
  std::string value; // for a set
};

// Splits "SECTION.KEY" (and "=VALUE" for a set) into action; the empty text
// or the reason it is refused.
std::string parse_action(std::string_view text, bool set, Action &action) {
  action.set = set;
  std::string_view name = text;
  if (set) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos)
      return "--set needs SECTION.KEY=VALUE, not '" + std::string(text) + "'";
    name = text.substr(0, eq);
    action.value = text.substr(eq + 1);
    if (action.value.find_first_of("\r\n") != std::string::npos)
      return "the value of " + std::string(name) + " holds a line end; a value is one line";
    for (const char c : text) {
      if (c < ' ' || c > '~')
        return "'" + shown_bytes(text) + "' holds the byte " +
               shown_bytes(std::string_view(&c, 1)) +
               "; a control file holds printable ASCII only (space to ~)";
    }
  }
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
    return std::string(set ? "--set" : "--get") +
           " needs SECTION.KEY, such as Contact.Name, not '" + std::string(name) + "'";
  action.section = name.substr(0, dot);
  action.key = name.substr(dot + 1);
  if (action.section.find_first_of("[]\r\n") != std::string::npos)
    return "the section name '" + action.section + "' holds a bracket or a line end";
  if (action.key.front() == '[' || action.key.find_first_of("\r\n") != std::string::npos)
    return "the key name '" + action.key + "' starts with a bracket or holds a line end";
  return "";
}

// The control file of the current directory, or the empty text after a
// message on standard error.
std::string default_control_file() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(".", ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && name.size() >= 8 &&
        (name.ends_with("_047.ctl") || name.ends_with("_046.ctl")))
      found.push_back(name);
  }
  if (found.size() == 1)
    return found[0];
  std::ranges::sort(found);
  if (found.empty()) {
    std::fprintf(stderr, "vora control: no control file (*_047.ctl, *_046.ctl) in this directory; "
                         "a run of 81047 or 81046 with -c makes one, or name the file\n");
    return "";
  }
  std::string names;
  for (const std::string &n : found)
    names += (names.empty() ? "" : ", ") + n;
  std::fprintf(stderr, "vora control: %zu control files here (%s); name the one to use\n",
               found.size(), names.c_str());
  return "";
}

// The program whose control file path is, by its name (<institution>_047.ctl
// belongs to 81047), or the empty text.
std::string_view program_of(const std::string &path) {
  const std::string name = fs::path(path).filename().string();
  for (const KitRecord &r : kKitRecords) {
    if (name.ends_with("_" + std::string(r.code.substr(2)) + ".ctl"))
      return r.code;
  }
  return {};
}

// The value of key in section, or false when the file has no such key.
bool get_value(const vora::SettingsFile &file, const Action &a, std::string &value) {
  // A line end never stands in a value, so it marks a missing key.
  std::vector<char> out(256);
  for (;;) {
    const size_t n = file.get(a.section, a.key, "\n", out.data(), out.size());
    if (n + 1 < out.size()) {
      value.assign(out.data(), n);
      return value != "\n";
    }
    out.resize(out.size() * 2);
  }
}

// Shows the file and what the programs would still ask for.
void show(const std::string &path, const vora::SettingsFile &file) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Line ends as the store reads them: LF, CR LF, or a CR alone.
  std::printf("%s:\n", path.c_str());
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos)
      end = text.size();
    if (end == at)
      std::printf("\n");
    else
      std::printf("  %.*s\n", static_cast<int>(end - at), text.data() + at);
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  // The programs' own test: a contact detail that is missing or empty.
  auto empty = [&file](const char *key) {
    char value[2];
    return file.get("Contact", key, "", value, sizeof value) == 0;
  };
  std::vector<std::string> wanted;
  if (empty("Name"))
    wanted.push_back("Contact.Name");
  if (empty("Telephone"))
    wanted.push_back("Contact.Telephone");
  if (empty("Email") && empty("Fax"))
    wanted.push_back("Contact.Email (or Contact.Fax)");
  if (wanted.empty())
    return;
  std::printf("\nStill to enter, for example with vora control --set Contact.Name=\"J. Smith\":\n");
  for (const std::string &w : wanted)
    std::printf("  %s\n", w.c_str());
}

} // namespace

int control_main(int argc, char **argv) {
  OptionReader options(kControl, argc, argv, kOptions);
  std::vector<Action> actions;
  int wait_seconds = kDefaultWaitSeconds;
  while (const int code = options.next()) {
    if (code == 'w') {
      char *end = nullptr;
      const long n = std::strtol(options.value(), &end, 10);
      if (*options.value() == '\0' || *end != '\0' || n < 0 || n > 86400)
        options.fail("--wait needs a number of seconds from 0 to 86400, not '" +
                     shown_bytes(options.value()) + "'");
      wait_seconds = static_cast<int>(n);
      continue;
    }
    Action a;
    const std::string refused = parse_action(options.value(), code == 's', a);
    if (!refused.empty())
      options.fail(refused);
    actions.push_back(a);
  }
  if (options.stopped())
    return options.status();
  if (options.operand_count() > 1)
    return options.fail("one control file only, not also '" + std::string(options.operand(1)) +
                        "'");
  const std::string path =
      options.operand_count() == 1 ? options.operand(0) : default_control_file();
  if (path.empty())
    return 1;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    std::fprintf(stderr, "vora control: %s: no such file; a run with -c makes the control file\n",
                 path.c_str());
    return 1;
  }

  // A change is made under the program's lock, from the read to the rename.
  ProgramLock lock;
  const bool changes = std::ranges::any_of(actions, [](const Action &a) { return a.set; });
  if (const std::string_view code = program_of(path); changes && !code.empty()) {
    std::string problem;
    if (!lock.take(fs::path(path).parent_path().string(), code, wait_seconds * 1000, problem)) {
      std::fprintf(stderr, "vora control: %s; %s is unchanged (wait longer with --wait SECONDS)\n",
                   problem.c_str(), path.c_str());
      return 1;
    }
  }
  vora::SettingsFile file;
  const bool replaceable = file.load(path.c_str(), false);
  if (actions.empty()) {
    show(path, file);
    return 0;
  }
  int status = 0;
  bool changed = false;
  for (const Action &a : actions) {
    if (a.set) {
      file.set(a.section, a.key, a.value);
      changed = true;
      continue;
    }
    std::string value;
    if (get_value(file, a, value)) {
      std::printf("%s\n", value.c_str());
    } else {
      std::fprintf(stderr, "vora control: %s has no key %s in [%s]\n", path.c_str(), a.key.c_str(),
                   a.section.c_str());
      status = 1;
    }
  }
  if (!changed)
    return status;
  if (!replaceable || !file.save(path.c_str())) {
    std::fprintf(stderr, "vora control: cannot write %s%s; it is unchanged\n", path.c_str(),
                 replaceable ? "" : " (it is read-only)");
    return 1;
  }
  for (const Action &a : actions) {
    if (a.set)
      std::printf("%s: %s.%s=%s\n", path.c_str(), a.section.c_str(), a.key.c_str(),
                  a.value.c_str());
  }
  return status;
}

} // namespace vora_cli

// init.cpp - `vora init`: lays out a working directory with the kit's files,
// as the programs look for them.
//
//   vora init [DIR] [--record contract|person|both] [--country K] [--force]
//
//   DIR/                 veldcode.csv postcode.csv   (found by the programs through ../)
//   DIR/contract/        81047va.csv 81047.bin 81047rl.csv
//   DIR/person/          81046va.csv 81046.bin 81046rl.csv
//
// The files come from the installed kit (share/vora/kit beside the bin
// directory of vora), or in the source tree from kit/ and the build's kit/;
// VORA_KIT names another directory that holds them all.  A file that is
// already there and differs from the kit's copy is kept, unless --force.
//
// Exit status: 0 laid out, 1 the kit not found or a file that cannot be
// read or written, 2 a bad command line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch_files.h"
#include "check.h"
#include "cli.h"
#include "kit_commands.h"
#include "records.h"
#include "safe_file.h"
#include "vora/platform.h"

namespace vora_cli {
namespace {

namespace fs = std::filesystem;

constexpr Command kInit = {
    "init", "usage: vora init [DIR] [--record contract|person|both] [--country K] [--force]\n",
    "Lays out DIR (default: the current directory) as the programs look for\n"
    "their files: veldcode.csv and postcode.csv in DIR, and for each record a\n"
    "directory DIR/contract (81047va.csv, 81047.bin, 81047rl.csv) or DIR/person\n"
    "(the same for 81046) to validate its returns in.  The files are the kit's\n"
    "samples: replace the code lists with those of your coding manual.\n"
    "\n"
    "  --record R   contract (81047), person (81046) or both (the default)\n"
    "  --country K  record the institution's country for the record's\n"
    "               directories (1 England, 2 Scotland, 3 Wales, 4 Northern\n"
    "               Ireland, or the name): vora check runs there with -gK\n"
    "  --force      replace files that differ from the kit's copy; without it\n"
    "               they are kept, and named\n"
    "\n"
    "The kit is looked for in VORA_KIT, then in share/vora/kit beside the\n"
    "directory of vora, then in the source tree that vora was built from.\n"
    "In a record's directory vora init takes the lock that a run of its\n"
    "program takes there (waiting up to 5 seconds for a run to end), so no\n"
    "file is replaced under a running program.\n"
    "Exit status: 0 laid out, 1 a file or the kit that cannot be read or\n"
    "written, 2 a bad command line.\n"};

// How long vora init waits for a run of a program in its directory to end.
constexpr int kLockWaitMs = 5000;

constexpr option kOptions[] = {{"record", required_argument, nullptr, 'r'},
                               {"country", required_argument, nullptr, 'c'},
                               {"force", no_argument, nullptr, 'f'},
                               {nullptr, 0, nullptr, 0}};

// Where the kit's files are: the text files, and the catalogues that the
// build makes (the same directory once installed).
struct KitPlace {
  fs::path lists;
  fs::path built;
};

// Whether dir holds the kit's text files and catalogues.
bool holds_kit(const fs::path &lists, const fs::path &built) {
  std::error_code ec;
  return fs::is_regular_file(lists / "81047va.csv", ec) &&
         fs::is_regular_file(lists / "veldcode.csv", ec) &&
         fs::is_regular_file(built / "81047.bin", ec);
}

// The kit, or false with the places looked at in tried.
bool find_kit(KitPlace &kit, std::string &tried) {
  if (const char *env = std::getenv("VORA_KIT"); env != nullptr && *env != '\0') {
    kit = {env, env};
    if (holds_kit(kit.lists, kit.built))
      return true;
    tried = std::string(env) + " (VORA_KIT)";
    return false; // a kit asked for by name is not replaced by another one
  }
  const fs::path self = vora::platform::executable_path();
  if (!self.empty()) {
    const fs::path installed = (self.parent_path() / VORA_KIT_FROM_BIN).lexically_normal();
    if (holds_kit(installed, installed)) {
      kit = {installed, installed};
      return true;
    }
    tried = installed.string();
  }
  kit = {VORA_SOURCE_KIT, VORA_BUILD_KIT};
  if (holds_kit(kit.lists, kit.built))
    return true;
  tried += (tried.empty() ? "" : ", ") + kit.lists.string() + " with " + kit.built.string();
  return false;
}

bool read_whole(const fs::path &path, std::string &text) {
  std::string problem;
  if (!is_regular_input(path.string(), problem))
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// What became of one file.
enum class Outcome { Made, Same, Kept, Replaced, Failed };

// One file of the layout.
struct KitFile {
  std::string name; // e.g. "81047va.csv"
  bool built;       // from the build's catalogues rather than the text files
  const char *what; // for the listing
};

// Puts the kit's copy of file into dir.
Outcome place(const KitPlace &kit, const KitFile &file, const fs::path &dir, bool force,
              std::string &fault) {
  const fs::path from = (file.built ? kit.built : kit.lists) / file.name;
  const fs::path to = dir / file.name;
  std::string text;
  if (!read_whole(from, text)) {
    fault = "cannot read " + from.string();
    return Outcome::Failed;
  }
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(to, ec);
  const bool exists = fs::exists(status);
  if (exists) {
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
      fault = to.string() + " exists and is not a file";
      return Outcome::Failed;
    }
    std::string present;
    if (read_whole(to, present) && present == text)
      return Outcome::Same;
    if (!force)
      return Outcome::Kept;
  }
  // A link at the target is refused here, never written through.
  std::string problem;
  if (!write_file_safely(to.string(), text, problem)) {
    fault = "cannot write " + problem;
    return Outcome::Failed;
  }
  return exists ? Outcome::Replaced : Outcome::Made;
}

// Makes dir and the directories above it; false with fault when it cannot.
bool make_directory(const fs::path &dir, std::string &fault) {
  std::error_code ec;
  if (fs::is_directory(dir, ec))
    return true;
  if (fs::exists(dir, ec)) {
    fault = dir.string() + " exists and is not a directory";
    return false;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    fault = "cannot make the directory " + dir.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The path as the user sees it: DIR/name, or name alone for the current
// directory.
std::string shown(const fs::path &top, const fs::path &relative) {
  std::string text = (top == "." ? relative : top / relative).lexically_normal().string();
  if (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

} // namespace

bool lay_out_record_directory(const std::string &top, const KitRecord &record,
                              const std::string &dir_name, bool shared, std::string &fault) {
  KitPlace kit;
  std::string tried;
  if (!find_kit(kit, tried)) {
    fault = "the kit's files are not found; looked in " + tried;
    return false;
  }
  const std::string code(record.code);
  const std::vector<KitFile> files = {
      {code + "va.csv", false, ""}, {code + ".bin", true, ""}, {code + "rl.csv", false, ""}};
  const std::vector<KitFile> lists = {{"veldcode.csv", false, ""}, {"postcode.csv", false, ""}};
  if (shared) {
    if (!make_directory(top, fault))
      return false;
    for (const KitFile &f : lists) {
      if (place(kit, f, top, false, fault) == Outcome::Failed)
        return false;
    }
  }
  if (dir_name.empty())
    return true;
  const fs::path dir = fs::path(top) / dir_name;
  if (!make_directory(dir, fault))
    return false;
  for (const KitFile &f : files) {
    if (place(kit, f, dir, false, fault) == Outcome::Failed)
      return false;
  }
  return true;
}

int init_main(int argc, char **argv) {
  OptionReader options(kInit, argc, argv, kOptions);
  std::vector<const KitRecord *> records = {&kit_record(KitKind::contract),
                                            &kit_record(KitKind::person)};
  bool force = false;
  unsigned country = 0;
  while (const int code = options.next()) {
    if (code == 'f') {
      force = true;
      continue;
    }
    if (code == 'c') {
      const std::optional<unsigned> c = vora_batch::read_country(options.value());
      if (!c)
        options.fail("--country needs 1 to 4 (or the country's name), not '" +
                     std::string(options.value()) + "'");
      else
        country = *c;
      continue;
    }
    const std::string_view value = options.value();
    if (value == "both") {
      records = {&kit_record(KitKind::contract), &kit_record(KitKind::person)};
    } else if (const KitRecord *r = find_kit_record(value); r != nullptr) {
      records = {r};
    } else {
      options.fail("--record needs contract, person or both, not '" + std::string(value) + "'");
    }
  }
  if (options.stopped())
    return options.status();
  if (options.operand_count() > 1)
    return options.fail("one directory only, not also '" + std::string(options.operand(1)) + "'");
  const fs::path top = options.operand_count() == 1 ? fs::path(options.operand(0)) : ".";
  if (top.empty())
    return options.fail("the directory name is empty");

  KitPlace kit;
  std::string tried;
  if (!find_kit(kit, tried)) {
    std::fprintf(stderr, "vora init: the kit's files are not found; looked in %s\n", tried.c_str());
    return 1;
  }

  struct Placed {
    std::string path;
    const char *what;
    Outcome outcome;
  };
  std::vector<Placed> placed;
  std::string fault;
  auto lay_out = [&](const fs::path &relative, const std::vector<KitFile> &files) {
    const fs::path dir = shown(top, relative);
    if (!make_directory(dir, fault))
      return false;
    for (const KitFile &f : files) {
      const Outcome o = place(kit, f, dir, force, fault);
      if (o == Outcome::Failed)
        return false;
      placed.push_back({shown(top, relative / f.name), f.what, o});
    }
    return true;
  };
  // The lock of each record's program in its directory, as a run takes it,
  // held until every file is placed: no file is replaced under a running
  // program, and the valid-entries file that carries the lock is replaced
  // last.
  std::vector<ProgramLock> locks;
  for (const KitRecord *r : records) {
    std::string problem;
    locks.emplace_back();
    if (!locks.back().take(shown(top, std::string(r->kind)), r->code, kLockWaitMs, problem)) {
      std::fprintf(stderr, "vora init: %s; nothing was changed, try again when it has ended\n",
                   problem.c_str());
      return 1;
    }
  }
  bool ok = lay_out(".", {{"veldcode.csv", false, "subject codes, shared"},
                          {"postcode.csv", false, "postcodes, shared"}});
  for (const KitRecord *r : records) {
    if (!ok)
      break;
    const std::string code(r->code);
    ok = lay_out(std::string(r->kind), {{code + ".bin", true, "short messages, for -x"},
                                        {code + "rl.csv", false, "rules and long messages"},
                                        {code + "va.csv", false, "valid codes of the fields"}});
  }

  static constexpr const char *kOutcomeText[] = {"made", "same", "kept", "replaced", ""};
  const std::string source = kit.lists == kit.built
                                 ? kit.lists.string()
                                 : kit.lists.string() + " and " + kit.built.string();
  std::printf("Kit files from %s:\n", source.c_str());
  bool kept = false;
  for (const Placed &p : placed) {
    std::printf("  %-9s %-32s %s\n", kOutcomeText[static_cast<int>(p.outcome)], p.path.c_str(),
                p.what);
    kept = kept || p.outcome == Outcome::Kept;
  }
  if (!ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "vora init: %s\n", fault.c_str());
    return 1;
  }
  for (const KitRecord *r : records) {
    if (country == 0)
      break;
    const std::string dir = shown(top, std::string(r->kind));
    if (!vora_check::record_country(dir, country, fault)) {
      std::fflush(stdout);
      std::fprintf(stderr, "vora init: %s\n", fault.c_str());
      return 1;
    }
    std::printf("  %-9s %-32s %s\n", "recorded", (dir + "/.vora/country").c_str(),
                ("country " + std::to_string(country) + ", for vora check").c_str());
  }
  if (kept)
    std::printf("Files marked kept differ from the kit's copy and were left as they are;\n"
                "vora init --force replaces them.\n");
  std::printf("\nThe code lists are samples: replace them with those of your coding manual.\n"
              "Next, put a return into the record's directory and run there:\n");
  for (const KitRecord *r : records) {
    const std::string dir = shown(top, std::string(r->kind));
    std::printf("  cd %s && vora inspect RETURN && %.*s RETURN -x -c -gK\n", dir.c_str(),
                static_cast<int>(r->code.size()), r->code.data());
  }
  std::printf("with -gK the institution's country (-g1 England, -g2 Scotland, -g3 Wales,\n"
              "-g4 Northern Ireland), which switches on the country's rules.\n");
  return 0;
}

std::string kit_lists_dir() {
  KitPlace kit;
  std::string tried;
  return find_kit(kit, tried) ? kit.lists.string() : std::string();
}

std::string kit_catalogue_dir() {
  KitPlace kit;
  std::string tried;
  return find_kit(kit, tried) ? kit.built.string() : std::string();
}

} // namespace vora_cli

// country.cpp - the country recorded for a working directory: one line,
// the country's number, in .vora/country beside the run history.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "check.h"
#include "safe_file.h"
#include "vora/platform.h"

namespace vora_check {
namespace {

// An empty dir stands for the current directory: the path is then "./.vora/country", where plain
// joining would give "/.vora/country" at the root of the file system.
std::string country_path(const std::string &dir) {
  return (dir.empty() ? std::string(".") : dir) + "/.vora/country";
}

} // namespace

unsigned recorded_country(const std::string &dir) {
  const std::string path = country_path(dir);
  std::string problem;
  if (!vora_cli::is_regular_input(path, problem))
    return 0;
  std::ifstream in(path, std::ios::binary);
  // The buffer is zeroed and one byte longer than the read, so a file holding just "3" leaves '\0'
  // in text[1] and gives 3, while "12" or "5" gives 0.
  char text[8] = {};
  in.read(text, sizeof text - 1);
  const bool one_digit =
      text[0] >= '1' && text[0] <= '4' && (text[1] == '\0' || text[1] == '\n' || text[1] == '\r');
  return one_digit ? static_cast<unsigned>(text[0] - '0') : 0;
}

// The range is the caller's to keep: country is written unchecked, and recorded_country reads back
// as 0 what is not 1 to 4.
bool record_country(const std::string &dir, unsigned country, std::string &problem) {
  const std::string vora_dir = (dir.empty() ? std::string(".") : dir) + "/.vora";
  if (vora::platform::file_info(vora_dir.c_str(), false).kind ==
          vora::platform::FileKind::missing &&
      !vora::platform::make_directory(vora_dir.c_str())) {
    problem = vora_dir + ": cannot be made (" + std::strerror(errno) + ")";
    return false;
  }
  // Looked up again because the first test lets through anything already there under that name,
  // such as a plain file.
  if (vora::platform::file_info(vora_dir.c_str(), false).kind !=
      vora::platform::FileKind::directory) {
    problem = vora_dir + " is not a directory";
    return false;
  }
  return vora_cli::write_file_safely(country_path(dir), std::to_string(country) + "\n", problem);
}

} // namespace vora_check

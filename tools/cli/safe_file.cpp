// safe_file.cpp - writing a file through a unique temporary file and a
// rename, refusing targets that are not regular files.
#include "safe_file.h"

#include "vora/directory_lock.h"
#include "vora/platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vora_cli {
namespace {

// The directory part of path, "." when it has none.
std::string directory_of(const std::string &path) {
  const size_t slash = path.find_last_of(vora::platform::path_separators());
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

} // namespace

SafeFile::~SafeFile() {
  discard();
}

bool SafeFile::open(const std::string &target, std::string &problem) {
  discard();
  const vora::platform::FileKind kind = vora::platform::file_info(target.c_str(), false).kind;
  if (kind != vora::platform::FileKind::missing && kind != vora::platform::FileKind::regular) {
    problem = target + ": exists and is not a regular file";
    return false;
  }
  std::string name = directory_of(target) + "/.vora-XXXXXX";
  const int fd = vora::platform::make_temp_file(name);
  if (fd < 0) {
    problem = target + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    problem = target + ": cannot be written (" + std::strerror(errno) + ")";
    close(fd);
    unlink(name.c_str());
    return false;
  }
  target_ = target;
  temp_ = name;
  return true;
}

bool SafeFile::commit(std::string &problem) {
  if (stream_ == nullptr) {
    problem = target_ + ": cannot be written";
    return false;
  }
  const vora::platform::FileInfo old = vora::platform::file_info(target_.c_str(), false);
  const unsigned mode = old.kind == vora::platform::FileKind::regular
                            ? old.mode
                            : vora::platform::default_file_mode();
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  ok = vora::platform::set_file_mode(fileno(stream_), mode) && ok;
  const int saved = errno;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!ok) {
    problem =
        target_ + ": cannot be written completely (" + std::strerror(saved ? saved : errno) + ")";
    discard();
    return false;
  }
  // A link or a directory planted at the target since open() is refused too:
  // rename would replace a link itself, never its target, but a directory or
  // a device must stay as it is.
  const vora::platform::FileKind now = vora::platform::file_info(target_.c_str(), false).kind;
  if (now == vora::platform::FileKind::directory || now == vora::platform::FileKind::other) {
    problem = target_ + ": exists and is not a regular file";
    discard();
    return false;
  }
  switch (vora::platform::replace_file(temp_.c_str(), target_.c_str())) {
  case vora::platform::Replace::done:
    break;
  case vora::platform::Replace::in_use:
    problem = target_ + ": cannot be replaced: another program holds it open";
    discard();
    return false;
  case vora::platform::Replace::failed:
    problem = target_ + ": cannot be written (" + std::strerror(errno) + ")";
    discard();
    return false;
  }
  temp_.clear();
  return true;
}

void SafeFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

bool write_file_safely(const std::string &target, std::string_view bytes, std::string &problem) {
  SafeFile out;
  if (!out.open(target, problem))
    return false;
  if (!bytes.empty())
    std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
  return out.commit(problem);
}

bool is_regular_input(const std::string &path, std::string &problem) {
  const vora::platform::FileInfo info = vora::platform::file_info(path.c_str());
  if (info.kind == vora::platform::FileKind::missing) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  if (info.kind == vora::platform::FileKind::directory) {
    problem = path + ": is a directory";
    return false;
  }
  if (info.kind != vora::platform::FileKind::regular) {
    problem = path + ": is not a regular file";
    return false;
  }
  return true;
}

bool same_file(const std::string &a, const std::string &b) {
  return vora::platform::same_file(a.c_str(), b.c_str());
}

ProgramLock::~ProgramLock() {
  if (fd_ >= 0)
    close(fd_);
}

bool ProgramLock::take(const std::string &dir, std::string_view code, int wait_ms,
                       std::string &problem) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  const std::string path =
      (dir.empty() ? std::string(".") : dir) + "/" + std::string(code) + "va.csv";
  switch (vora::take_directory_lock(path.c_str(), wait_ms, fd_)) {
  case vora::DirectoryLock::taken:
  case vora::DirectoryLock::unguarded:
    return true;
  case vora::DirectoryLock::held:
    problem = "a run of " + std::string(code) + " holds the working directory " +
              (dir.empty() ? "." : dir);
    return false;
  case vora::DirectoryLock::not_a_file:
    problem = path + " is not a regular file";
    return false;
  }
  return false;
}

} // namespace vora_cli

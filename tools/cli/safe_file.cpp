// safe_file.cpp - writing a file through a unique temporary file and a
// rename, refusing targets that are not regular files.
#include "safe_file.h"

#include "vora/directory_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace vora_cli {
namespace {

// The directory part of path, "." when it has none.
std::string directory_of(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// The mode a new file gets: 0666 less the process's umask.
mode_t default_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The name a temporary file of this process begins with.
std::string temporary_prefix() {
  return ".vora-" + std::to_string(static_cast<long>(getpid())) + "-";
}

// Removes from dir the temporary files that commands killed before their
// rename left there: .vora-<pid>-XXXXXX of the same user whose process is
// gone.  A directory is swept once per process.
void sweep_stale_temporaries(const std::string &dir) {
#if defined(_WIN32)
  (void)dir; // no process of another can be asked after there
#else
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(dir).second)
      return;
  }
  DIR *d = opendir(dir.c_str());
  if (d == nullptr)
    return;
  const pid_t self = getpid();
  while (const dirent *entry = readdir(d)) {
    const char *name = entry->d_name;
    if (std::strncmp(name, ".vora-", 6) != 0)
      continue;
    char *end = nullptr;
    const long pid = std::strtol(name + 6, &end, 10);
    if (end == name + 6 || *end != '-' || std::strlen(end + 1) != 6 || pid <= 0 || pid == self)
      continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue; // its command still runs, or may
    struct stat st;
    if (fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    unlinkat(dirfd(d), name, 0);
  }
  closedir(d);
#endif
}

} // namespace

SafeFile::~SafeFile() {
  discard();
}

bool SafeFile::open(const std::string &target, std::string &problem) {
  discard();
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    problem = target + ": exists and is not a regular file";
    return false;
  }
  const std::string dir = directory_of(target);
  sweep_stale_temporaries(dir);
  std::string name = dir + "/" + temporary_prefix() + "XXXXXX";
  const int fd = mkstemp(name.data());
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
  finished_ = false;
  return true;
}

bool SafeFile::commit(std::string &problem) {
  return finish(problem) && publish(problem);
}

bool SafeFile::finish(std::string &problem) {
  if (stream_ == nullptr) {
    problem = target_ + ": cannot be written";
    return false;
  }
  struct stat st;
  const mode_t mode =
      lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777 : default_mode();
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  ok = fchmod(fileno(stream_), mode) == 0 && ok;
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
  if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    problem = target_ + ": exists and is not a regular file";
    discard();
    return false;
  }
  finished_ = true;
  return true;
}

bool SafeFile::publish(std::string &problem) {
  if (!finished_) {
    problem = target_ + ": cannot be written";
    discard();
    return false;
  }
  finished_ = false;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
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
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    problem = path + ": is a directory";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    problem = path + ": is not a regular file";
    return false;
  }
  return true;
}

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa;
  struct stat sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

namespace {

// path made absolute with its links and dots resolved as far as they exist;
// written as it is, made absolute, when it cannot be resolved.
std::filesystem::path resolved(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec)
    p = fs::path(path);
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec || r.empty())
    return p.lexically_normal();
  return r;
}

} // namespace

bool lies_inside(const std::string &directory, const std::string &path) {
  const std::filesystem::path dir = resolved(directory.empty() ? "." : directory);
  const std::filesystem::path file = resolved(path);
  auto d = dir.begin();
  auto f = file.begin();
  for (; d != dir.end(); ++d, ++f) {
    if (d->empty() && std::next(d) == dir.end())
      break; // the empty last part of a directory that ends in "/"
    if (f == file.end() || *d != *f)
      return false;
  }
  return f != file.end();
}

bool writes_over(const std::string &target, const std::string &input) {
  if (target.empty() || input.empty())
    return false;
  return target == input || same_file(target, input) || resolved(target) == resolved(input);
}

bool refuse_outputs_over_inputs(const std::vector<FileRole> &outputs,
                                const std::vector<FileRole> &inputs, std::string &problem) {
  for (size_t k = 0; k < outputs.size(); ++k) {
    const FileRole &out = outputs[k];
    if (out.path.empty())
      continue;
    for (const FileRole &in : inputs) {
      if (writes_over(out.path, in.path)) {
        problem = out.path + ": is " + in.what + "; give another name";
        return false;
      }
    }
    for (size_t j = 0; j < k; ++j) {
      if (writes_over(out.path, outputs[j].path)) {
        problem = out.path + ": is " + outputs[j].what + "; give " + out.what + " another name";
        return false;
      }
    }
  }
  return true;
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

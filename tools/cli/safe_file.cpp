// safe_file.cpp - writing a file through a unique temporary file and a
// rename, refusing targets that are not regular files.
#include "safe_file.h"

#include "vora/directory_lock.h"
#include "vora/platform.h"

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
  // Everything before the last separator is the directory: "out/a.csv" gives "out". A separator in
  // first place is handled apart, because the part before it is empty and would no longer mean the
  // root.
  const size_t slash = path.find_last_of(vora::platform::path_separators());
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// The name a temporary file of this process begins with.
std::string temporary_prefix() {
  // open() adds six letters to this prefix, and the sweep below takes the process id back out of
  // the name, so the two must change together.
  return ".vora-" + std::to_string(vora::platform::process_id()) + "-";
}

// Removes from dir the temporary files that commands killed before their
// rename left there: .vora-<pid>-XXXXXX of the same user whose process is
// gone.  A directory is swept once per process.
void sweep_stale_temporaries(const std::string &dir) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // insert() reports false for a directory already in the set. The mutex covers only this step;
    // the sweep itself runs with the lock released, so a slow directory does not hold up other
    // threads.
    if (!swept.insert(dir).second)
      return;
  }
  const auto sweep = [](const char *name, void *context) {
    if (std::strncmp(name, ".vora-", 6) != 0)
      return;
    char *end = nullptr;
    // For ".vora-4242-a1B2c3" strtol reads 4242 and leaves end at the second dash, with exactly
    // six characters after it. A name without digits, with another tail or with a pid of zero or
    // less is passed over. So are this process's own files, since another SafeFile may still be
    // writing one.
    const long pid = std::strtol(name + 6, &end, 10);
    if (end == name + 6 || *end != '-' || std::strlen(end + 1) != 6 || pid <= 0 ||
        pid == vora::platform::process_id())
      return;
    if (!vora::platform::process_gone(pid))
      return; // its command still runs, or may
    vora::platform::remove_own_file(static_cast<const std::string *>(context)->c_str(), name);
  };
  // The callback has no captures and gets the directory through a void pointer, which needs a
  // string that is not const; hence the copy.
  std::string where = dir;
  vora::platform::each_entry(dir.c_str(), sweep, &where);
}

} // namespace

SafeFile::~SafeFile() {
  discard();
}

bool SafeFile::open(const std::string &target, std::string &problem) {
  // A SafeFile may be opened again: whatever an earlier open() left unpublished is dropped first.
  discard();
  const vora::platform::FileKind kind = vora::platform::file_info(target.c_str(), false).kind;
  if (kind != vora::platform::FileKind::missing && kind != vora::platform::FileKind::regular) {
    problem = target + ": exists and is not a regular file";
    return false;
  }
  const std::string dir = directory_of(target);
  sweep_stale_temporaries(dir);
  // The temporary file lies in the target's own directory because a rename replaces a file in one
  // step only within one file system. make_temp_file works on name itself, which afterwards is the
  // path to unlink or rename.
  std::string name = dir + "/" + temporary_prefix() + "XXXXXX";
  const int fd = vora::platform::make_temp_file(name);
  if (fd < 0) {
    problem = target + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    // The message is built before close() and unlink(), which may change errno. Both are called by
    // hand here because no stream owns fd yet and temp_ is not set, so discard() would find
    // nothing to remove.
    problem = target + ": cannot be written (" + std::strerror(errno) + ")";
    close(fd);
    unlink(name.c_str());
    return false;
  }
  // The members are set only once everything has worked, so a failed open() leaves no stream, and
  // a later finish() reports failure.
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
  const vora::platform::FileInfo old = vora::platform::file_info(target_.c_str(), false);
  // A replaced file keeps its permissions: a target of mode 0640 is 0640 again after the rename,
  // whatever mode the temporary file was made with.
  const unsigned mode = old.kind == vora::platform::FileKind::regular
                            ? old.mode
                            : vora::platform::default_file_mode();
  // ferror() stays set after a failed write, so callers may ignore the results of their own fwrite
  // and fputs calls and still learn of the failure here.
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  // The call stands left of && so that it runs even when ok is already false. The same order in
  // the fclose line below matters more: the stream must be closed in every case.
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
  finished_ = true;
  return true;
}

bool SafeFile::publish(std::string &problem) {
  if (!finished_) {
    problem = target_ + ": cannot be written";
    discard();
    return false;
  }
  // Cleared before the rename, so one finish() allows one publish(); a second call is refused
  // above.
  finished_ = false;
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
  // After the rename the temporary name no longer exists. Forgetting it keeps the destructor from
  // unlinking that name.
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
  // An empty view may hold a null pointer, which is kept away from fwrite. The target is then
  // still replaced, by an empty file.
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

namespace {

// path made absolute with its links and dots resolved as far as they exist;
// written as it is, made absolute, when it cannot be resolved.
std::filesystem::path resolved(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec)
    p = fs::path(path);
  // weakly_canonical resolves the part of the path that exists and tidies the rest as text, so an
  // output not yet written can be compared too. The error_code forms keep these calls from
  // throwing on file system errors.
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec || r.empty())
    return p.lexically_normal();
  return r;
}

} // namespace

// Paths are compared part by part, not as text: /work/a holds /work/a/in.csv but not
// /work/ab/in.csv. The directory itself does not count as inside, since nothing of path is left
// over at the end.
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
  // Each test catches what the others miss: same_file sees two hard links to one file but needs
  // both names to exist, while the resolved paths also match names that do not exist yet.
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
    // Looking only at earlier outputs tests each pair once and decides the wording: with --csv and
    // --json both x, the message is "x: is the --csv file; give the --json file another name".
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
  // Taking a lock again first gives up the one held, even if the new one is then refused.
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  // The lock is taken on the valid-entries file: code 81047 with an empty dir gives ./81047va.csv.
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

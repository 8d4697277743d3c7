// windows.cpp - the platform layer on Windows (built with MinGW-w64).  See
// vora/platform.h, which also says where a guard differs from POSIX.
//
// Files are opened with CreateFile, whose flags say what POSIX says with
// O_NOFOLLOW and O_NONBLOCK, and handed to the C runtime as descriptors in
// binary mode.  Every stream of the process is binary from the start, as on
// POSIX: a "\n" is written as one byte, and a CR LF is read as two.
#include "vora/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace vora::platform {
namespace {

// The console's output code page before the process set it to UTF-8, or 0.
UINT saved_code_page = 0;

void restore_code_page() {
  if (saved_code_page != 0)
    SetConsoleOutputCP(saved_code_page);
}

// A Ctrl-C that ends the process puts the code page back too.
BOOL WINAPI restore_on_interrupt(DWORD) {
  restore_code_page();
  return FALSE; // and the process ends as it would
}

// The standard streams and every file opened later in binary mode; a
// console shows UTF-8 while the process writes to it.  The kit's own text
// is ASCII, but a tool quotes characters of a return ("e with acute,
// U+00E9") in UTF-8, as it writes them to a file or a pipe: in a console
// of another code page those bytes would show as other letters, so the
// console is switched to UTF-8 for the run and switched back at its end.
struct BinaryStreams {
  BinaryStreams() {
    _fmode = _O_BINARY;
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    DWORD mode = 0;
    const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
    const UINT page = console ? GetConsoleOutputCP() : 0;
    if (console && page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      saved_code_page = page;
      std::atexit(restore_code_page);
      SetConsoleCtrlHandler(restore_on_interrupt, TRUE);
    }
  }
} binary_streams;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond steps from 1601 to 1970.
constexpr int64_t kEpochSteps = 116444736000000000LL;

// errno for the last Windows error.
void set_errno_from(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
    errno = ENOENT;
    break;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    errno = EEXIST;
    break;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    errno = EACCES;
    break;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    errno = ENOSPC;
    break;
  default:
    errno = EIO;
  }
}

FileInfo info_of(HANDLE h, bool follow) {
  FileInfo info;
  const DWORD type = GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    info.kind = FileKind::other;
    return info;
  }
  BY_HANDLE_FILE_INFORMATION bh;
  if (!GetFileInformationByHandle(h, &bh))
    return info;
  if (!follow && (bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    info.kind = FileKind::link;
  else if ((bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    info.kind = FileKind::directory;
  else
    info.kind = FileKind::regular;
  info.size = (static_cast<uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow;
  const int64_t steps =
      static_cast<int64_t>((static_cast<uint64_t>(bh.ftLastWriteTime.dwHighDateTime) << 32) |
                           bh.ftLastWriteTime.dwLowDateTime);
  info.mtime_ns = (steps - kEpochSteps) * 100;
  info.device = bh.dwVolumeSerialNumber;
  info.inode = (static_cast<uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
  const bool read_only = (bh.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.mode = read_only ? 0444 : 0666;
  info.write_allowed = !read_only && info.kind != FileKind::directory;
  return info;
}

// A descriptor of the C runtime for a handle; closes the handle when none
// can be made.
int descriptor(HANDLE h, int flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0)
    CloseHandle(h);
  return fd;
}

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Opens an existing path for reading; kind says what it is.  Directories
// are opened only when allowed.
HANDLE open_existing(const char *path, bool directories, FileKind &kind) {
  kind = FileKind::missing;
  const HANDLE h =
      CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                  directories ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return h;
  }
  kind = info_of(h, true).kind;
  return h;
}

} // namespace

FileInfo file_info(const char *path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE h =
      CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return FileInfo();
  }
  FileInfo info = info_of(h, follow);
  CloseHandle(h);
  return info;
}

FileInfo file_info(int fd) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE)
    return FileInfo();
  return info_of(h, true);
}

bool same_file(const char *a, const char *b) {
  const FileInfo x = file_info(a);
  const FileInfo y = file_info(b);
  return x.kind != FileKind::missing && y.kind != FileKind::missing && x.kind != FileKind::other &&
         x.device == y.device && x.inode == y.inode;
}

std::string absolute_path(const char *path) {
  if (file_info(path).kind == FileKind::missing)
    return std::string();
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full)
    return std::string();
  return std::string(full, n);
}

int open_read(const char *path, FileKind *kind) {
  FileKind seen;
  const HANDLE h = open_existing(path, false, seen);
  if (kind != nullptr)
    *kind = seen;
  if (h == INVALID_HANDLE_VALUE)
    return -1;
  if (seen != FileKind::regular) {
    CloseHandle(h);
    return -1;
  }
  return descriptor(h, _O_RDONLY);
}

int open_lockable(const char *path, FileKind &kind) {
  const HANDLE h = open_existing(path, true, kind);
  if (h == INVALID_HANDLE_VALUE)
    return -1;
  return descriptor(h, _O_RDONLY);
}

WriteOpen open_write(const char *path, int &fd) {
  fd = -1;
  // The reparse point itself is opened, never what it points to.
  const HANDLE h = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return WriteOpen::failed;
  }
  if (info_of(h, false).kind != FileKind::regular) {
    CloseHandle(h);
    return WriteOpen::refused;
  }
  fd = descriptor(h, _O_WRONLY);
  return fd >= 0 ? WriteOpen::opened : WriteOpen::failed;
}

int make_temp_file(std::string &name_template) {
  static std::atomic<unsigned> counter{0};
  const size_t at = name_template.rfind("XXXXXX");
  if (at == std::string::npos || at + 6 != name_template.size()) {
    errno = EINVAL;
    return -1;
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = GetTickCount64() * 2654435761ULL ^
                              (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                              (counter.fetch_add(1) * 40503ULL);
    for (size_t i = 0; i < 6; ++i) {
      name_template[at + i] = kLetters[seed % 36];
      seed /= 36;
    }
    const int fd = create_new_file(name_template.c_str());
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

int create_new_file(const char *path) {
  const HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return -1;
  }
  return descriptor(h, _O_RDWR);
}

unsigned default_file_mode() {
  return 0666;
}

bool set_file_mode(int, unsigned) {
  return true;
}

bool sync_file(int fd) {
  return FlushFileBuffers(handle_of(fd)) != 0;
}

long long read_at(int fd, void *to, size_t size, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(handle_of(fd), to, want, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF)
      return 0;
    set_errno_from(GetLastError());
    return -1;
  }
  return got;
}

Replace replace_file(const char *from, const char *to) {
  // A target that another program holds open cannot be replaced until it
  // lets go: a spreadsheet that shows the file, a scanner reading it.
  for (int waited = 0;; waited += 100) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return Replace::done;
    const DWORD error = GetLastError();
    const FileInfo target = file_info(to);
    const bool busy = (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                       error == ERROR_ACCESS_DENIED) &&
                      target.kind == FileKind::regular && target.write_allowed;
    if (!busy) {
      set_errno_from(error);
      return Replace::failed;
    }
    if (waited >= 2000) {
      errno = EBUSY;
      return Replace::in_use;
    }
    Sleep(100);
  }
}

bool make_directory(const char *path, unsigned) {
  if (CreateDirectoryA(path, nullptr))
    return true;
  set_errno_from(GetLastError());
  return false;
}

bool make_temp_directory(std::string &name_template) {
  const size_t at = name_template.rfind("XXXXXX");
  if (at == std::string::npos || at + 6 != name_template.size()) {
    errno = EINVAL;
    return false;
  }
  const std::string stem = name_template;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    const int fd = make_temp_file(name); // a fresh name, taken for a moment
    if (fd < 0)
      return false;
    _close(fd);
    DeleteFileA(name.c_str());
    if (make_directory(name.c_str())) {
      name_template = name;
      return true;
    }
    if (errno != EEXIST)
      return false;
  }
  return false;
}

std::string temporary_directory() {
  char dir[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n > MAX_PATH)
    return ".";
  std::string path(dir, n);
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
    path.pop_back();
  return path;
}

// tmpfile() makes its file at the root of the drive, which a user may not
// write to: the file is made in the user's temporary directory instead, and
// is deleted when it is closed.
MemoryStream::MemoryStream() {
  char dir[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n > MAX_PATH)
    return;
  std::string name = std::string(dir) + "vora-XXXXXX";
  const int fd = make_temp_file(name);
  if (fd < 0)
    return;
  _close(fd);
  const HANDLE h =
      CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileA(name.c_str());
    return;
  }
  const int kept = descriptor(h, _O_RDWR);
  if (kept >= 0)
    stream_ = _fdopen(kept, "w+b");
}

MemoryStream::~MemoryStream() {
  if (stream_ != nullptr)
    std::fclose(stream_);
}

std::string MemoryStream::take() {
  std::string bytes;
  if (stream_ == nullptr)
    return bytes;
  std::fflush(stream_);
  std::rewind(stream_);
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream_)) > 0)
    bytes.append(buffer, n);
  std::fclose(stream_);
  stream_ = nullptr;
  return bytes;
}

void each_entry(const char *dir, void (*fn)(const char *name, void *context), void *context) {
  WIN32_FIND_DATAA found;
  const HANDLE h = FindFirstFileA((std::string(dir) + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE)
    return;
  do {
    if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
      fn(found.cFileName, context);
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

void remove_own_file(const char *dir, const char *name) {
  const std::string path = std::string(dir) + "\\" + name;
  if (file_info(path.c_str(), false).kind == FileKind::regular)
    DeleteFileA(path.c_str());
}

bool process_gone(long pid) {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr)
    return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
  const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

const void *find_last_byte(const void *bytes, int c, size_t n) {
  const auto *p = static_cast<const unsigned char *>(bytes);
  while (n > 0) {
    if (p[--n] == static_cast<unsigned char>(c))
      return p + n;
  }
  return nullptr;
}

namespace {

// The path of the file or directory open at fd, empty when it cannot be
// told.
std::string path_of(int fd) {
  char path[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(handle_of(fd), path, sizeof path, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= sizeof path)
    return std::string();
  return std::string(path, n);
}

// A byte far past the end of any file: a lock there keeps a second run
// out without stopping anyone from reading the file itself, since a
// Windows lock bars reads of the bytes it covers.
Lock lock_handle(HANDLE h) {
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7fffffff;
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return Lock::taken;
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Lock::held : Lock::none;
}

// The lock files of the directories locked by this process, by the
// directory's descriptor.
std::mutex lock_files_mutex;
std::vector<std::pair<int, HANDLE>> lock_files;

} // namespace

int open_directory(const char *path) {
  const HANDLE h = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return -1;
  }
  const FileKind kind = info_of(h, false).kind;
  if (kind != FileKind::directory) {
    CloseHandle(h);
    errno = kind == FileKind::link ? ELOOP : ENOTDIR;
    return -1;
  }
  return descriptor(h, _O_RDONLY);
}

int open_in_directory(int dir, const char *name, bool write) {
  const std::string base = path_of(dir);
  if (base.empty())
    return -1;
  const std::string path = base + "\\" + name;
  const HANDLE h = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, kShareAll,
                               nullptr, write ? OPEN_ALWAYS : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return -1;
  }
  if (info_of(h, false).kind != FileKind::regular) {
    CloseHandle(h);
    errno = ELOOP;
    return -1;
  }
  if (write && !SetEndOfFile(h)) {
    CloseHandle(h);
    return -1;
  }
  return descriptor(h, write ? _O_WRONLY : _O_RDONLY);
}

void remove_in_directory(int dir, const char *name) {
  const std::string base = path_of(dir);
  if (!base.empty())
    remove_own_file(base.c_str(), name);
}

int duplicate(int fd) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle_of(fd), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return -1;
  return descriptor(copy, _O_RDONLY);
}

Lock try_lock(int fd) {
  if (file_info(fd).kind != FileKind::directory)
    return lock_handle(handle_of(fd));
  // A directory cannot be locked itself: its lock is a file in it.
  const std::string base = path_of(fd);
  if (base.empty())
    return Lock::none;
  const HANDLE h =
      CreateFileA((base + "\\.vora-lock").c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return Lock::none;
  const Lock lock = info_of(h, false).kind == FileKind::regular ? lock_handle(h) : Lock::none;
  if (lock != Lock::taken) {
    CloseHandle(h);
    return lock;
  }
  std::lock_guard<std::mutex> guard(lock_files_mutex);
  lock_files.emplace_back(fd, h);
  return Lock::taken;
}

void close_locked(int fd) {
  {
    std::lock_guard<std::mutex> guard(lock_files_mutex);
    for (auto it = lock_files.begin(); it != lock_files.end(); ++it) {
      if (it->first == fd) {
        CloseHandle(it->second);
        lock_files.erase(it);
        break;
      }
    }
  }
  _close(fd);
}

namespace {

// One word of a command line as the C runtime of the child splits it:
// quoted when it holds a space, a tab or a quote; a quote and the
// backslashes before it are escaped.
void append_word(std::string &line, const std::string &word) {
  if (!line.empty())
    line += ' ';
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    line += word;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"')
      line.append(backslashes * 2 + 1, '\\');
    else
      line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

// An environment block for CreateProcess: the words sorted by name, each
// ended by a NUL, and one NUL more.
std::string environment_block(const std::vector<std::string> &env) {
  std::vector<std::string> sorted = env;
  std::sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
    return _stricmp(a.c_str(), b.c_str()) < 0;
  });
  std::string block;
  for (const std::string &e : sorted)
    block.append(e).push_back('\0');
  block.push_back('\0');
  return block;
}

std::string last_error_text() {
  char text[256];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, GetLastError(), 0, text, sizeof text, nullptr);
  std::string s(text, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
    s.pop_back();
  return s.empty() ? "error " + std::to_string(GetLastError()) : s;
}

} // namespace

// CreateProcess in a process group of its own (a Ctrl-C at the console is
// not passed to it), standard input from NUL, standard output and error
// into one pipe whose write end only the child holds.
bool start_child(const std::vector<std::string> &argv, const std::string &directory, bool no_link,
                 const std::vector<std::string> &env, Child &child, std::string &problem) {
  // A directory that is a reparse point (a link or junction) is not
  // entered; Windows has no directory handle for a child to start in.
  if (no_link && file_info(directory.c_str(), false).kind != FileKind::directory) {
    problem = "cannot enter " + directory + " (never through a link): not a directory";
    return false;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    problem = "cannot make a pipe: " + last_error_text();
    return false;
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nul =
      CreateFileA("NUL", GENERIC_READ, kShareAll, &inherit, OPEN_EXISTING, 0, nullptr);
  std::string line;
  for (const std::string &word : argv)
    append_word(line, word);
  std::string block = environment_block(env);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessA(argv.front().c_str(), line.data(), nullptr, nullptr, TRUE,
                     CREATE_NEW_PROCESS_GROUP, block.data(), directory.c_str(), &si, &pi);
  if (!started)
    problem = "cannot run " + argv.front() + " in " + directory + ": " + last_error_text();
  CloseHandle(write_end);
  if (nul != INVALID_HANDLE_VALUE)
    CloseHandle(nul);
  if (!started) {
    CloseHandle(read_end);
    return false;
  }
  CloseHandle(pi.hThread);
  child.id = reinterpret_cast<intptr_t>(pi.hProcess);
  child.output = descriptor(read_end, _O_RDONLY);
  return true;
}

bool start_quiet_child(const std::vector<std::string> &argv, const std::string &directory,
                       const std::vector<std::string> &env, Child &child) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE in =
      CreateFileA("NUL", GENERIC_READ, kShareAll, &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE out =
      CreateFileA("NUL", GENERIC_WRITE, kShareAll, &inherit, OPEN_EXISTING, 0, nullptr);
  std::string line;
  for (const std::string &word : argv)
    append_word(line, word);
  std::string block = environment_block(env);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(argv.front().c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      block.data(), directory.c_str(), &si, &pi);
  if (in != INVALID_HANDLE_VALUE)
    CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE)
    CloseHandle(out);
  if (!started)
    return false;
  CloseHandle(pi.hThread);
  child.id = reinterpret_cast<intptr_t>(pi.hProcess);
  child.output = -1;
  return true;
}

void wait_child(Child &child, int &status, int &signal) {
  const HANDLE h = reinterpret_cast<HANDLE>(child.id);
  WaitForSingleObject(h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  child.id = -1;
  // An exit status is a byte on POSIX; exit(-1) is 255 on both.
  status = static_cast<int>(code & 0xff);
  signal = 0;
}

bool child_ended(Child &child) {
  const HANDLE h = reinterpret_cast<HANDLE>(child.id);
  if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
    return false;
  CloseHandle(h);
  child.id = -1;
  return true;
}

void stop_child(const Child &child, bool hard) {
  const HANDLE h = reinterpret_cast<HANDLE>(child.id);
  if (hard)
    TerminateProcess(h, 255);
  else
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetProcessId(h));
}

std::string signal_name(int signal) {
  return "signal " + std::to_string(signal);
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  char *block = GetEnvironmentStringsA();
  if (block == nullptr)
    return env;
  for (const char *e = block; *e != '\0'; e += std::strlen(e) + 1)
    if (*e != '=') // the hidden per-drive directories ("=C:=C:\...")
      env.emplace_back(e);
  FreeEnvironmentStringsA(block);
  return env;
}

int wait_readable(const std::vector<int> &fds, int ms, std::vector<bool> &ready) {
  // Anonymous pipes cannot be waited on: they are looked at every few
  // milliseconds until one holds bytes or has lost its writer.
  ready.assign(fds.size(), false);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    int n = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i] < 0)
        continue;
      DWORD available = 0;
      if (!PeekNamedPipe(handle_of(fds[i]), nullptr, 0, nullptr, &available, nullptr) ||
          available > 0) {
        ready[i] = true;
        ++n;
      }
    }
    if (n > 0 || GetTickCount64() >= deadline)
      return n;
    Sleep(5);
  }
}

bool make_wake_pipe(int fds[2]) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0))
    return false;
  // A read of the empty pipe must not wait: without that the pool goes by
  // its tick alone.
  DWORD nowait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  if (!SetNamedPipeHandleState(read_end, &nowait, nullptr, nullptr)) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    return false;
  }
  fds[0] = descriptor(read_end, _O_RDONLY);
  fds[1] = descriptor(write_end, _O_WRONLY);
  return fds[0] >= 0 && fds[1] >= 0;
}

namespace {
void (*stop_handler)() = nullptr;
BOOL WINAPI on_console_event(DWORD event) {
  if (stop_handler == nullptr)
    return FALSE;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    stop_handler();
    return TRUE;
  }
  return FALSE;
}
} // namespace

void on_stop_request(void (*handler)()) {
  stop_handler = handler;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::string executable_path() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path)
    return std::string();
  return std::string(path, n);
}

const char *executable_suffix() {
  return ".exe";
}

bool can_run(const char *path) {
  return file_info(path).kind == FileKind::regular;
}

const char *path_separators() {
  return "/\\";
}

void ignore_broken_pipes() {}

bool is_terminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(fd), &mode) != 0;
}

bool local_time(std::time_t t, std::tm &out) {
  return localtime_s(&out, &t) == 0;
}

void sleep_ms(int ms) {
  Sleep(static_cast<DWORD>(ms));
}

long processor_count() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return __builtin_popcountll(static_cast<unsigned long long>(process));
  return static_cast<long>(std::thread::hardware_concurrency());
}

long processors_busy() {
  return 0;
}

long process_id() {
  return static_cast<long>(GetCurrentProcessId());
}

} // namespace vora::platform

// directory_lock.cpp - the lock of a program's working directory.
//
// The lock is an exclusive flock on the program's valid-entries file, a file
// that every run reads from its working directory and no run writes: it ends
// with the process however it ends and leaves nothing behind.  A command that
// replaces that file takes the lock on the old file first, and replaces it
// last, so that no run starts on the new file while the others change.
#include "vora/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace vora {

DirectoryLock take_directory_lock(const char *path, int wait_ms, int &fd) {
  // O_NONBLOCK: the open of a FIFO does not wait for a writer.
  fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return DirectoryLock::unguarded;
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return DirectoryLock::not_a_file;
  }
  for (int waited = 0;; waited += 20) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return DirectoryLock::taken;
    if (errno != EWOULDBLOCK || waited >= wait_ms)
      break;
    const timespec pause = {0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  fd = -1;
  return held ? DirectoryLock::held : DirectoryLock::unguarded;
}

} // namespace vora

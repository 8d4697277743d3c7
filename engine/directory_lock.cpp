// directory_lock.cpp - the lock of a program's working directory.
//
// The lock is an exclusive flock on the program's valid-entries file, a file
// that every run reads from its working directory and no run writes: it ends
// with the process however it ends and leaves nothing behind.  A command that
// replaces that file takes the lock on the old file first, and replaces it
// last, so that no run starts on the new file while the others change.
#include "vora/directory_lock.h"

#include "vora/platform.h"

#include <unistd.h>

namespace vora {

DirectoryLock take_directory_lock(const char *path, int wait_ms, int &fd) {
  // The open of a FIFO does not wait for a writer.
  platform::FileKind kind;
  fd = platform::open_lockable(path, kind);
  if (fd < 0)
    return DirectoryLock::unguarded;
  if (kind != platform::FileKind::regular && kind != platform::FileKind::directory) {
    ::close(fd);
    fd = -1;
    return DirectoryLock::not_a_file;
  }
  platform::Lock lock;
  for (int waited = 0;; waited += 20) {
    lock = platform::try_lock(fd);
    if (lock == platform::Lock::taken)
      return DirectoryLock::taken;
    if (lock != platform::Lock::held || waited >= wait_ms)
      break;
    platform::sleep_ms(20);
  }
  const bool held = lock == platform::Lock::held;
  ::close(fd);
  fd = -1;
  return held ? DirectoryLock::held : DirectoryLock::unguarded;
}

} // namespace vora

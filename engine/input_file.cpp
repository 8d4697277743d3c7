// input_file.cpp - opening a file that a run reads whole, refusing what is
// not a regular file.
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vora {

FILE *open_input_file(const char *name, const char *mode) {
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat st;
  FILE *f = nullptr;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    f = ::fdopen(fd, mode);
  if (f == nullptr)
    ::close(fd);
  return f;
}

} // namespace vora

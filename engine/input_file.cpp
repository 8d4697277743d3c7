// input_file.cpp - opening a file that a run reads whole, refusing what is
// not a regular file.
#include "input_file.h"

#include "vora/platform.h"

#include <unistd.h>

namespace vora {

FILE *open_input_file(const char *name, const char *mode) {
  const int fd = platform::open_read(name);
  if (fd < 0)
    return nullptr;
  FILE *f = ::fdopen(fd, mode);
  if (f == nullptr)
    ::close(fd);
  return f;
}

} // namespace vora

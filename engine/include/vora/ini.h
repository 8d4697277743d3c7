// ini.h - the settings file store: sectioned key=value files.
#pragma once

#include <cstddef>

namespace vora {

// Copies the value of key in section (names compared without case), or def,
// into out (at most size-1 characters, always terminated); returns its length.
size_t ini_get(const char *section, const char *key, const char *def, char *out, size_t size,
               const char *path);
// Writes key=value into section, creating file, section and key as needed;
// always returns 1.
int ini_set(const char *section, const char *key, const char *value, const char *path);

} // namespace vora

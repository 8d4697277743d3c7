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
// Whether an ini_set of this process has left its file without the new value
// (the file could not be opened or replaced, or not be written completely).
// Once true it stays true.
bool ini_write_failed();

} // namespace vora

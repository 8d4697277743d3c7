// ini.h - the settings file store: sectioned key=value files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vora {

// Copies the value of key in section (names compared without case), or def,
// into out (at most size-1 characters, always terminated); returns its length.
size_t ini_get(const char *section, const char *key, const char *def, char *out, size_t size,
               const char *path);
// Writes key=value into section, creating file, section and key as needed;
// always returns 1 (a file that cannot be replaced is left as it was).
int ini_set(const char *section, const char *key, const char *value, const char *path);

// A settings file read into memory.  get and set answer and change it exactly
// as ini_get and ini_set would answer and change the file, so that a series
// of them followed by one save leaves the bytes that the same series of
// ini_get and ini_set calls would leave, written once.
class SettingsFile {
public:
  // Reads the file at path.  A missing file reads as empty and is created
  // empty when create_missing is set (as ini_get and ini_set do).  Returns
  // whether the file may be replaced by save.
  bool load(const char *path, bool create_missing);

  // Reads the file at path as load does, but never creates it; false when
  // it cannot be opened or read (the model is then empty or partial).  The
  // way a tool reads a settings file without changing the directory.
  bool read(const char *path);

  // The value of key in section as ini_get finds it (names compared without
  // case, the occurrence that stood last in the file), or null.  Valid until
  // the model changes.
  const std::string *find(std::string_view section, std::string_view key) const;

  // Copies the value of key in section, or def, into out as ini_get does.
  size_t get(std::string_view section, std::string_view key, std::string_view def, char *out,
             size_t size) const;

  // Changes the model as one ini_set changes the file: a load reverses the
  // order of the sections and of the keys in each, the section and the key
  // are found or created first, and the value is stored with its line ends
  // flattened.
  void set(std::string_view section, std::string_view key, std::string_view value);

  // Replaces the file at path with the model, atomically: through a
  // temporary file beside it (temp, or a unique name when temp is null) that
  // is renamed over it.  A file that exists and carries no write permission
  // is not replaced.  Returns whether the file was replaced.
  bool save(const char *path, const char *temp = nullptr) const;

  // The bytes that save writes.
  std::string text() const;

private:
  // Reads the sections and keys of an open file into the model.
  void read_from(FILE *f);

  struct Key {
    std::string name;  // text of its line before the first "="
    std::string value; // text after the first "=", without the line end
  };
  struct Section {
    std::string name;      // text between "[" and the first "]"
    std::vector<Key> keys; // in the order of the file
  };

  std::vector<Section> sections_; // in the order of the file
};

} // namespace vora

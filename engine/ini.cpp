// ini.cpp - the settings file store: the information file and the control
// file, both sectioned key=value text files with CR LF line ends.
//
// Nothing is kept between calls.  Every call reads the whole file into a
// model (a list of sections, each with a list of keys), ini_get looks one key
// up in it, ini_set changes one key and writes the whole model back; the model
// is freed before the call returns.
//
// The loader puts every section and every key at the head of its list, and
// the writer writes in list order, so each rewrite reverses the order of the
// sections and of the keys within each section.  Lines that carry no key
// (text before the first section, blank lines, comments, whatever follows a
// section name's "]") are gone after a rewrite, and exactly one blank line
// follows each section.
//
// A rewrite never touches the old file in place: the new content goes to a
// temporary file in the same directory, which is then renamed over the old
// one, so a failed or interrupted write leaves the old file whole.  A file
// that is read-only is read but never replaced.
#include "vora/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace vora {

namespace {

struct IniKey {
  std::string name;       // text of its line before the first "="
  std::string value;      // text after the first "=", without the line end
  IniKey *next = nullptr; // next key of the same section
};

struct IniSection {
  std::string name;       // text between "[" and the first "]"
  IniKey *keys = nullptr; // head of the key list
  IniSection *next = nullptr;
};

// The one model and file handle of the store; both are empty between calls.
IniSection *sections = nullptr;
FILE *ini_file = nullptr;
bool write_failed = false; // an ini_set of this process left its file unchanged

// Case-insensitive comparison of two names, ASCII letters only (the "C"
// locale's notion of case).
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z')
      x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// Whether a file that exists may be replaced: it must be open to writing for
// this process, and, since a rename would bypass the file's own permissions
// (and the superuser passes every access test), it must carry at least one
// write permission bit.
bool may_replace(const char *path) {
  struct stat st;
  if (::stat(path, &st) != 0)
    return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return false;
  return ::access(path, W_OK) == 0;
}

// Opens path for the loader: for updating an existing file ("r+"), else for
// appending, which creates a missing file ("a+"), else, for a file that
// exists but may not be written, for reading only.  Sets writable to whether
// the file may afterwards be replaced.  Returns null when nothing can be
// opened (a missing directory, an unreadable file).
FILE *ini_open(const char *path, bool &writable) {
  writable = false;
  FILE *f = std::fopen(path, "r+");
  if (f == nullptr)
    f = std::fopen(path, "a+");
  if (f != nullptr) {
    writable = may_replace(path);
    return f;
  }
  return std::fopen(path, "r");
}

// Reads one line of any length into line, without its line end (a line feed,
// or a carriage return and line feed pair, which reads as one newline).  A NUL
// byte ends the line's text.  Returns false at the end of the file when
// nothing was read.
bool read_line(FILE *f, std::string &line) {
  line.clear();
  bool any = false;
  bool cut = false; // a NUL byte was seen: the rest of the line is ignored
  for (;;) {
    int c = std::getc(f);
    if (c == EOF)
      return any;
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r' && !cut)
        line.pop_back();
      return true;
    }
    if (c == '\0')
      cut = true;
    if (!cut)
      line.push_back(static_cast<char>(c));
  }
}

// Releases every key, every section and their texts; empties the model.
void ini_free() {
  while (sections != nullptr) {
    IniSection *s = sections;
    sections = s->next;
    while (s->keys != nullptr) {
      IniKey *k = s->keys;
      s->keys = k->next;
      delete k;
    }
    delete s;
  }
}

// Builds the model from the file at path (creating it empty when it is
// missing).  Returns whether the file may be replaced by a later save.
bool ini_load(const char *path) {
  ini_free();
  bool writable = false;
  ini_file = ini_open(path, writable);
  if (ini_file == nullptr)
    return false;
  std::string line;
  while (read_line(ini_file, line)) {
    if (!line.empty() && line[0] == '[') {
      size_t close = line.find(']');
      if (close != std::string::npos) {
        IniSection *s = new IniSection;
        s->name = line.substr(1, close - 1);
        s->next = sections;
        sections = s;
        continue;
      }
    }
    if (sections == nullptr)
      continue; // before the first section
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue; // blank line, comment, or anything else without a key
    IniKey *k = new IniKey;
    k->name = line.substr(0, eq);
    k->value = line.substr(eq + 1);
    k->next = sections->keys;
    sections->keys = k;
  }
  std::fclose(ini_file);
  ini_file = nullptr;
  return writable;
}

// Writes text and reports whether all of it went out.
bool put(FILE *f, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

// Writes the model, in model order, to f: each section line, its keys, then
// one blank line; every line ends with CR LF.
bool write_model(FILE *f) {
  for (const IniSection *s = sections; s != nullptr; s = s->next) {
    if (!put(f, "[") || !put(f, s->name) || !put(f, "]\r\n"))
      return false;
    for (const IniKey *k = s->keys; k != nullptr; k = k->next) {
      if (!put(f, k->name) || !put(f, "=") || !put(f, k->value) || !put(f, "\r\n"))
        return false;
    }
    if (!put(f, "\r\n"))
      return false;
  }
  return true;
}

// Replaces the content of path with the model, atomically: the model goes to
// a temporary file beside path, which takes over the old file's permissions
// and is then renamed over it.  On any failure the temporary file is removed
// and the old file stays as it was.  A process that is stopped midway thus
// leaves either the old or the new file, never a part of one.  The file is
// not synced to the disk before the rename: a run writes some twenty keys,
// and a sync for each would cost more than the whole validation.  Returns
// whether the file was replaced.
bool ini_save(const char *path) {
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return false;
  struct stat st;
  if (::stat(path, &st) == 0)
    ::fchmod(fd, st.st_mode & 07777);
  ini_file = ::fdopen(fd, "wb");
  if (ini_file == nullptr) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  bool ok = write_model(ini_file);
  ok = std::fflush(ini_file) == 0 && ok;
  ok = std::fclose(ini_file) == 0 && ok;
  ini_file = nullptr;
  if (ok && std::rename(temp.c_str(), path) == 0)
    return true;
  ::unlink(temp.c_str());
  return false;
}

// The section of the model named name (first in the model, that is the one
// that stood last in the file), or null.
IniSection *find_section(std::string_view name) {
  for (IniSection *s = sections; s != nullptr; s = s->next) {
    if (same_name(s->name, name))
      return s;
  }
  return nullptr;
}

// The key of section s named name (the one that stood last in the section),
// or null.
IniKey *find_key(IniSection *s, std::string_view name) {
  for (IniKey *k = s->keys; k != nullptr; k = k->next) {
    if (same_name(k->name, name))
      return k;
  }
  return nullptr;
}

// The value as it goes into the file: line ends (CR, LF or a CR LF pair) at
// its start and end are dropped and each one inside becomes one space, so
// that the value stays on its key's line.
std::string flatten(std::string_view value) {
  auto is_end = [](char c) { return c == '\r' || c == '\n'; };
  size_t first = 0;
  size_t last = value.size();
  while (first < last && is_end(value[first]))
    ++first;
  while (last > first && is_end(value[last - 1]))
    --last;
  std::string out;
  out.reserve(last - first);
  for (size_t i = first; i < last; ++i) {
    if (!is_end(value[i])) {
      out.push_back(value[i]);
      continue;
    }
    if (value[i] == '\r' && value[i + 1] == '\n')
      ++i; // one CR LF pair is one line end
    out.push_back(' ');
  }
  return out;
}

} // namespace

size_t ini_get(const char *section, const char *key, const char *def, char *out, size_t size,
               const char *path) {
  ini_load(path);
  const char *text = def != nullptr ? def : "";
  if (IniSection *s = find_section(section)) {
    if (IniKey *k = find_key(s, key))
      text = k->value.c_str();
  }
  size_t length = 0;
  if (size > 0) {
    length = std::strlen(text);
    if (length > size - 1)
      length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
  }
  ini_free();
  return length;
}

int ini_set(const char *section, const char *key, const char *value, const char *path) {
  bool writable = ini_load(path);
  if (!writable) {
    ini_free();
    write_failed = true;
    return 1;
  }
  IniSection *s = find_section(section);
  if (s == nullptr) {
    s = new IniSection;
    s->name = section;
    s->next = sections;
    sections = s;
  }
  IniKey *k = find_key(s, key);
  if (k == nullptr) {
    k = new IniKey;
    k->name = key;
    k->next = s->keys;
    s->keys = k;
  }
  k->value = flatten(value);
  if (!ini_save(path))
    write_failed = true;
  ini_free();
  return 1;
}

bool ini_write_failed() {
  return write_failed;
}

} // namespace vora

// ini.cpp - the settings file store: the information file and the control
// file, both sectioned key=value text files with CR LF line ends.
//
// Nothing is kept between calls.  Every call reads the whole file into a
// model local to the call (a SettingsFile: its sections, each with its keys),
// ini_get looks one key up in it, ini_set changes one key and writes the whole
// model back.
//
// A write reads the sections and the keys within each in the reverse of
// their order in the file, puts a new section or key first, and writes in
// that order, so each rewrite reverses the order of the sections and of the
// keys within each section.  Lines that carry no key (text before the first
// section, blank lines, comments, whatever follows a section name's "]") are
// gone after a rewrite, and exactly one blank line follows each section.  A
// line ends at a line feed, a carriage return and line feed pair, or a
// carriage return alone; every line written ends with CR LF.
//
// A rewrite never touches the old file in place: the new content goes to a
// temporary file in the same directory, is synced to the disk and is then
// renamed over the old one, so a failed or interrupted write leaves the old
// file whole.  A file that is read-only is read but never replaced.
#include "vora/ini.h"

#include "vora/platform.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vora {

namespace {

// Case-insensitive comparison of two names, ASCII letters only (the "C"
// locale's notion of case).
bool same_name(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::ranges::equal(a, b, [&](char x, char y) {
    return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
  });
}

// Whether a file that exists may be replaced: it must be open to writing for
// this process, and, since a rename would bypass the file's own permissions
// (and the superuser passes every access test), it must carry at least one
// write permission bit.
bool may_replace(const char *path) {
  const platform::FileInfo info = platform::file_info(path);
  return info.kind != platform::FileKind::missing && info.write_allowed;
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

// Reads one line of any length into line, without its line end: a line
// feed, a carriage return and line feed pair, or a carriage return alone (an
// editor's line end).  A NUL byte ends the line's text.  Returns false at the
// end of the file when nothing was read.
bool read_line(FILE *f, std::string &line) {
  line.clear();
  bool any = false;
  bool cut = false; // a NUL byte was seen: the rest of the line is ignored
  for (;;) {
    const int c = std::getc(f);
    if (c == EOF)
      return any;
    any = true;
    if (c == '\n')
      return true;
    if (c == '\r') {
      const int next = std::getc(f);
      if (next != '\n' && next != EOF)
        std::ungetc(next, f);
      return true;
    }
    if (c == '\0')
      cut = true;
    if (!cut)
      line.push_back(static_cast<char>(c));
  }
}

// Stores value in out as it goes into the file: line ends (CR, LF or a CR LF
// pair) at its start and end are dropped and each one inside becomes one
// space, so that the value stays on its key's line.  Reuses out's storage.
void flatten_into(std::string &out, std::string_view value) {
  auto is_end = [](char c) { return c == '\r' || c == '\n'; };
  size_t first = 0;
  size_t last = value.size();
  while (first < last && is_end(value[first]))
    ++first;
  while (last > first && is_end(value[last - 1]))
    --last;
  out.clear();
  for (size_t i = first; i < last; ++i) {
    if (!is_end(value[i])) {
      out.push_back(value[i]);
      continue;
    }
    if (value[i] == '\r' && value[i + 1] == '\n')
      ++i; // one CR LF pair is one line end
    out.push_back(' ');
  }
}

// Writes text and reports whether all of it went out.
bool put(FILE *f, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

// The element of a range whose name matches, searched from its end (the
// occurrence that stood last in the file), or null.
template <typename T> const T *find_last(const std::vector<T> &items, std::string_view name) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (same_name(it->name, name))
      return &*it;
  }
  return nullptr;
}

} // namespace

bool SettingsFile::load(const char *path, bool create_missing) {
  sections_.clear();
  bool writable = false;
  FILE *f = nullptr;
  if (create_missing) {
    f = ini_open(path, writable);
  } else {
    f = std::fopen(path, "r");
    writable = f != nullptr ? may_replace(path) : ::access(path, F_OK) != 0;
  }
  if (f == nullptr)
    return writable;
  read_from(f);
  std::fclose(f);
  return writable;
}

bool SettingsFile::read(const char *path) {
  sections_.clear();
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr)
    return false;
  read_from(f);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

void SettingsFile::read_from(FILE *f) {
  std::string line;
  while (read_line(f, line)) {
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      if (close != std::string::npos) {
        sections_.push_back({line.substr(1, close - 1), {}});
        continue;
      }
    }
    if (sections_.empty())
      continue; // before the first section
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue; // blank line, comment, or anything else without a key
    sections_.back().keys.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
}

const std::string *SettingsFile::find(std::string_view section, std::string_view key) const {
  const Section *s = find_last(sections_, section);
  if (s == nullptr)
    return nullptr;
  const Key *k = find_last(s->keys, key);
  return k != nullptr ? &k->value : nullptr;
}

size_t SettingsFile::get(std::string_view section, std::string_view key, std::string_view def,
                         char *out, size_t size) const {
  const std::string *value = find(section, key);
  const std::string_view text = value != nullptr ? std::string_view(*value) : def;
  if (size == 0)
    return 0;
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return length;
}

void SettingsFile::set(std::string_view section, std::string_view key, std::string_view value) {
  // What a load gives: the sections and keys in the reverse of file order.
  std::ranges::reverse(sections_);
  for (Section &s : sections_)
    std::ranges::reverse(s.keys);
  auto s =
      std::ranges::find_if(sections_, [&](const Section &x) { return same_name(x.name, section); });
  if (s == sections_.end())
    s = sections_.insert(sections_.begin(), Section{std::string(section), {}});
  auto k = std::ranges::find_if(s->keys, [&](const Key &x) { return same_name(x.name, key); });
  if (k == s->keys.end())
    k = s->keys.insert(s->keys.begin(), Key{std::string(key), {}});
  flatten_into(k->value, value);
}

std::string SettingsFile::text() const {
  std::string out;
  for (const Section &s : sections_) {
    out.append("[").append(s.name).append("]\r\n");
    for (const Key &k : s.keys)
      out.append(k.name).append("=").append(k.value).append("\r\n");
    out.append("\r\n");
  }
  return out;
}

// The model goes to a temporary file beside path, which takes over the old
// file's permissions and is then renamed over it.  On any failure the
// temporary file is removed and the old file stays as it was, so a process
// stopped midway leaves either the old or the new file, never a part of one.
bool SettingsFile::save(const char *path, const char *temp) const {
  const platform::FileInfo old = platform::file_info(path);
  const bool exists = old.kind != platform::FileKind::missing;
  if (exists && !may_replace(path))
    return false;
  std::string temp_name = temp != nullptr ? temp : std::string(path) + ".XXXXXX";
  int fd = -1;
  if (temp != nullptr) {
    ::unlink(temp_name.c_str()); // one left by a run that was killed
    fd = platform::create_new_file(temp_name.c_str());
  } else {
    fd = platform::make_temp_file(temp_name);
  }
  if (fd < 0)
    return false;
  if (exists)
    platform::set_file_mode(fd, old.mode);
  FILE *f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    ::close(fd);
    ::unlink(temp_name.c_str());
    return false;
  }
  const std::string bytes = text();
  bool ok = put(f, bytes);
  ok = std::fflush(f) == 0 && ok;
  ok = platform::sync_file(fd) && ok; // on the disk before it takes the old file's place
  ok = std::fclose(f) == 0 && ok;
  if (ok && platform::replace_file(temp_name.c_str(), path) == platform::Replace::done)
    return true;
  ::unlink(temp_name.c_str());
  return false;
}

size_t ini_get(const char *section, const char *key, const char *def, char *out, size_t size,
               const char *path) {
  SettingsFile file;
  file.load(path, true);
  return file.get(section, key, def != nullptr ? def : "", out, size);
}

int ini_set(const char *section, const char *key, const char *value, const char *path) {
  SettingsFile file;
  if (file.load(path, true)) {
    file.set(section, key, value);
    file.save(path);
  }
  return 1;
}

} // namespace vora

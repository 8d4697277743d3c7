// json_writer.cpp - JSON strings of bytes, and the streaming writer.
#include "json_writer.h"

#include <cstdio>
#include <cstring>

namespace vora_cli {

namespace {

// Whether a byte stands for itself in a JSON string: printable ASCII but
// the quote and the backslash (and, in the page, <, > and &).
struct PlainBytes {
  bool plain[2][256] = {};
  constexpr PlainBytes() {
    for (int b = 0x20; b < 0x7f; ++b) {
      const bool special = b == '"' || b == '\\';
      plain[0][b] = !special;
      plain[1][b] = !special && b != '<' && b != '>' && b != '&';
    }
  }
};
constexpr PlainBytes kPlain;

} // namespace

namespace {

// Room for the text that the appends make in a buffer of the stack: a byte
// takes six characters at most (\u00XX).
constexpr size_t kRoom = 16384;
constexpr size_t bound(std::string_view bytes) {
  return bytes.size() * 6 + 2;
}

// Writes bytes as the text of a JSON string, with its quotes, at to (with
// room for bound(bytes)); returns the end.
char *write_string(char *to, std::string_view bytes, bool html_safe) {
  static const char hex[] = "0123456789abcdef";
  const bool *plain = kPlain.plain[html_safe ? 1 : 0];
  *to++ = '"';
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (plain[b]) {
      *to++ = c;
      continue;
    }
    if (b >= 0x80) { // two bytes of UTF-8
      *to++ = static_cast<char>(0xc0 | (b >> 6));
      *to++ = static_cast<char>(0x80 | (b & 0x3f));
      continue;
    }
    *to++ = '\\';
    switch (b) {
    case '"':
      *to++ = '"';
      continue;
    case '\\':
      *to++ = '\\';
      continue;
    case '\n':
      *to++ = 'n';
      continue;
    case '\r':
      *to++ = 'r';
      continue;
    case '\t':
      *to++ = 't';
      continue;
    default:
      break;
    }
    *to++ = 'u';
    *to++ = '0';
    *to++ = '0';
    *to++ = hex[b >> 4];
    *to++ = hex[b & 15];
  }
  *to++ = '"';
  return to;
}

} // namespace

void append_json_string(std::string &out, std::string_view bytes, bool html_safe) {
  if (bound(bytes) <= kRoom) {
    char text[kRoom];
    out.append(text, static_cast<size_t>(write_string(text, bytes, html_safe) - text));
    return;
  }
  const size_t at = out.size();
  out.resize(at + bound(bytes));
  out.resize(static_cast<size_t>(write_string(out.data() + at, bytes, html_safe) - out.data()));
}

void append_json_strings(std::string &out, std::span<const std::string_view> items,
                         bool html_safe) {
  // The array is made in the buffer of the stack when it surely fits, and
  // appended at once.
  size_t room = 2;
  for (const std::string_view item : items)
    room += bound(item) + 1;
  if (room > kRoom) {
    out += '[';
    for (size_t k = 0; k < items.size(); ++k) {
      if (k > 0)
        out += ',';
      append_json_string(out, items[k], html_safe);
    }
    out += ']';
    return;
  }
  char text[kRoom];
  char *to = text;
  *to++ = '[';
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0)
      *to++ = ',';
    to = write_string(to, items[k], html_safe);
  }
  *to++ = ']';
  out.append(text, static_cast<size_t>(to - text));
}

void JsonWriter::put(std::string_view text) {
  constexpr size_t kLarge = size_t{1} << 16;
  if (text.size() >= kLarge) {
    // Written as it stands, with no copy.
    flush();
    std::fwrite(text.data(), 1, text.size(), out_);
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= 1 << 16)
    flush();
}

void JsonWriter::flush() {
  if (!buffer_.empty())
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
  buffer_.clear();
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back())
      put(",");
    first_.back() = false;
  }
}

void JsonWriter::begin_object() {
  before_value();
  put("{");
  first_.push_back(true);
}

void JsonWriter::end_object() {
  first_.pop_back();
  put("}");
}

void JsonWriter::begin_array() {
  before_value();
  put("[");
  first_.push_back(true);
}

void JsonWriter::end_array() {
  first_.pop_back();
  put("]");
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(buffer_, name, html_safe_);
  put(":");
  after_key_ = true;
}

void JsonWriter::string(std::string_view bytes) {
  before_value();
  append_json_string(buffer_, bytes, html_safe_);
  put("");
}

void JsonWriter::number(unsigned long long value) {
  before_value();
  char text[24];
  put(std::string_view(text, static_cast<size_t>(std::snprintf(text, sizeof text, "%llu", value))));
}

void JsonWriter::number(long long value) {
  before_value();
  char text[24];
  put(std::string_view(text, static_cast<size_t>(std::snprintf(text, sizeof text, "%lld", value))));
}

void JsonWriter::boolean(bool value) {
  before_value();
  put(value ? "true" : "false");
}

void JsonWriter::null() {
  before_value();
  put("null");
}

void JsonWriter::raw_value(std::string_view json) {
  before_value();
  put(json);
}

void JsonWriter::raw_value(std::span<const std::string_view> parts) {
  before_value();
  for (const std::string_view part : parts)
    put(part);
}

void JsonWriter::newline() {
  put("\n");
}

} // namespace vora_cli

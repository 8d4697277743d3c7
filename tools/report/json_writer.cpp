// json_writer.cpp - JSON strings of bytes, and the streaming writer.
#include "json_writer.h"

#include <cstdio>
#include <cstring>

namespace vora_report {

namespace {

// Whether a byte stands for itself in a JSON string: printable ASCII but
// the quote and the backslash (and, in the page, <, > and &).
struct PlainBytes {
  // The first index is the html_safe flag, the second the byte. Entries left false (0x00 to 0x1f,
  // and 0x7f upwards) make append_json_string rewrite that byte.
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

// Copies each run of plain bytes whole, then rewrites the one byte that ended it, until the input
// is used up. Input is taken byte by byte as Latin-1, so text that is already UTF-8 would be
// encoded a second time.
void append_json_string(std::string &out, std::string_view bytes, bool html_safe) {
  static const char hex[] = "0123456789abcdef";
  const bool *plain = kPlain.plain[html_safe ? 1 : 0];
  size_t p = 0;
  while (p < bytes.size() && plain[static_cast<unsigned char>(bytes[p])])
    ++p;
  // Most values are short and plain: one append with their quotes.
  constexpr size_t kShort = 62;
  // An empty value also takes this path and gives two quotes. At 62 bytes the text and its quotes
  // fill the 64-byte array exactly.
  if (p == bytes.size() && p <= kShort) {
    char text[kShort + 2];
    text[0] = '"';
    std::memcpy(text + 1, bytes.data(), p);
    text[p + 1] = '"';
    out.append(text, p + 2);
    return;
  }
  out += '"';
  out.append(bytes.data(), p);
  while (p < bytes.size()) {
    size_t q = p;
    while (q < bytes.size() && plain[static_cast<unsigned char>(bytes[q])])
      ++q;
    out.append(bytes.data() + p, q - p);
    if (q == bytes.size())
      break;
    const unsigned char b = static_cast<unsigned char>(bytes[q]);
    // Step past the special byte before the switch, because its cases use continue to go back to
    // the outer loop.
    p = q + 1;
    switch (b) {
    case '"':
      out += "\\\"";
      continue;
    case '\\':
      out += "\\\\";
      continue;
    case '\n':
      out += "\\n";
      continue;
    case '\r':
      out += "\\r";
      continue;
    case '\t':
      out += "\\t";
      continue;
    default:
      break;
    }
    // Latin-1 to two bytes of UTF-8: 0xe9 gives 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
    if (b >= 0x80) {
      const char two[2] = {static_cast<char>(0xc0 | (b >> 6)),
                           static_cast<char>(0x80 | (b & 0x3f))};
      out.append(two, 2);
    } else {
      const char six[6] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
      out.append(six, 6);
    }
  }
  out += '"';
}

// Gathers small pieces in buffer_ and writes them out once 64 KiB have collected. A text of that
// size or more goes straight to the file, but only after the buffer, or the output would be out of
// order.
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

// Writes the comma due before a key or an array element. first_ holds one flag per open container,
// true until its first member; at the top level it is empty and no comma is written. The value
// after a key takes none, since key() has already dealt with it.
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
  // Pushed only after before_value(), which has to see the flag of the enclosing container, not
  // the new one.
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

// The key takes the member's comma, then after_key_ tells the next before_value() to skip its own.
// Exactly one value must follow.
void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(buffer_, name, html_safe_);
  put(":");
  after_key_ = true;
}

void JsonWriter::string(std::string_view bytes) {
  before_value();
  append_json_string(buffer_, bytes, html_safe_);
  // The string went into buffer_ directly; the empty put() only runs the size check that may flush
  // it.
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

// The parts together form one value, so before_value() runs once and no commas go between them.
void JsonWriter::raw_value(std::span<const std::string_view> parts) {
  before_value();
  for (const std::string_view part : parts)
    put(part);
}

// Leaves the comma state alone, so a line break between two members puts the comma at the start of
// the next line, which JSON allows.
void JsonWriter::newline() {
  put("\n");
}

} // namespace vora_report

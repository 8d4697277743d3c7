// json_writer.cpp - JSON strings of bytes, and the streaming writer.
#include "json_writer.h"

namespace vora_report {

void append_json_string(std::string &out, std::string_view bytes, bool html_safe) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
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
    const bool escape = b < 0x20 || b == 0x7f || (html_safe && (b == '<' || b == '>' || b == '&'));
    if (escape) {
      out += "\\u00";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else if (b >= 0x80) {
      out += static_cast<char>(0xc0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3f));
    } else {
      out += static_cast<char>(b);
    }
  }
  out += '"';
}

void JsonWriter::put(std::string_view text) {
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
  std::string text;
  append_json_string(text, name, html_safe_);
  text += ':';
  put(text);
  after_key_ = true;
}

void JsonWriter::string(std::string_view bytes) {
  before_value();
  std::string text;
  append_json_string(text, bytes, html_safe_);
  put(text);
}

void JsonWriter::number(unsigned long long value) {
  before_value();
  put(std::to_string(value));
}

void JsonWriter::number(long long value) {
  before_value();
  put(std::to_string(value));
}

void JsonWriter::boolean(bool value) {
  before_value();
  put(value ? "true" : "false");
}

void JsonWriter::null() {
  before_value();
  put("null");
}

void JsonWriter::newline() {
  put("\n");
}

} // namespace vora_report

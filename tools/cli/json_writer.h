// json_writer.h - a streaming JSON writer for the outputs of the tools.
//
// Values of a run are bytes, not always ASCII (the programs let any byte
// through with -y).  A string is written with each byte as the Unicode code
// point of the same number (byte 0xE9 is U+00E9, encoded in UTF-8 as C3 A9),
// so the document is valid UTF-8 and every byte can be recovered: a reader
// takes the code points of a string as the bytes.  Control characters,
// DEL, the quote and the backslash are escaped; in the HTML data island the
// characters <, > and & are written as \u003c, \u003e and \u0026 as well, so
// that no value can end the script element.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vora_cli {

// Appends bytes as the text of a JSON string, with its quotes.
void append_json_string(std::string &out, std::string_view bytes, bool html_safe);

// Appends a JSON array of the items, each written as append_json_string
// writes it.
void append_json_strings(std::string &out, std::span<const std::string_view> items, bool html_safe);

// Writes one JSON document as it goes; commas between members and elements
// are its business.
class JsonWriter {
public:
  JsonWriter(std::FILE *out, bool html_safe) : out_(out), html_safe_(html_safe) {}
  ~JsonWriter() { flush(); }
  JsonWriter(const JsonWriter &) = delete;
  JsonWriter &operator=(const JsonWriter &) = delete;

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next member of the open object.
  void key(std::string_view name);
  void string(std::string_view bytes);
  void number(unsigned long long value);
  void number(long long value);
  void number(int value) { number(static_cast<long long>(value)); }
  void number(unsigned value) { number(static_cast<unsigned long long>(value)); }
  void number(unsigned long value) { number(static_cast<unsigned long long>(value)); }
  void boolean(bool value);
  void null();
  // A value given as JSON text, written as it stands.
  void raw_value(std::string_view json);
  // The same for a value given in parts, written one after the other.
  void raw_value(std::span<const std::string_view> parts);
  // Writes a line end (between top-level members, for a reader's eye).
  void newline();
  void flush();

private:
  void before_value();
  void put(std::string_view text);

  std::FILE *out_;
  bool html_safe_;
  std::vector<bool> first_; // per open container: no element written yet
  bool after_key_ = false;
  std::string buffer_;
};

} // namespace vora_cli

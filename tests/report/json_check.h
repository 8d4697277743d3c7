// json_check.h - a strict reader of JSON documents for the report tests:
// it refuses anything that is not JSON (and not UTF-8), and gives strings
// back as their code points, one byte each, which is how the report's
// writer encodes bytes.  A code point above 255 is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace report_test {

// Turns a JSON text into a tree of Json values that tests can search by name. JsonParser walks the
// text once by recursive descent: value() looks at the first byte and calls itself for members and
// items, and the helpers it uses move the one cursor p_. A step that fails records the reason
// through fail() and returns false, which its caller passes straight up. Nothing resets the cursor
// or the error, so a parser is good for one call of parse().
struct Json {
  enum Kind { null, boolean, number, string, array, object } kind = null;
  bool flag = false;
  double value = 0;
  std::string text; // string: one byte per code point
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The first of duplicate names wins. An absent name gives a shared null value, so chained
  // lookups such as doc["a"]["b"] work on a document without "a"; has() tells an absent member
  // from one that is null.
  const Json &operator[](std::string_view name) const {
    for (const auto &[k, v] : members) {
      if (k == name)
        return v;
    }
    static const Json missing;
    return missing;
  }
  bool has(std::string_view name) const {
    for (const auto &m : members) {
      if (m.first == name)
        return true;
    }
    return false;
  }
};

class JsonParser {
public:
  explicit JsonParser(std::string_view text) : s_(text) {}

  // Parses the whole text; false (with error()) unless it is one document.
  bool parse(Json &out) {
    if (!value(out))
      return false;
    // White space after the document is fine, but anything else left over fails: {} x parses its
    // object and then stops here.
    space();
    if (p_ != s_.size())
      return fail("text after the document");
    return true;
  }
  const std::string &error() const { return error_; }

private:
  // Keeps the first reason only. The offset is where the cursor stood, which is one past the
  // offending byte when that byte was already taken.
  bool fail(const char *what) {
    if (error_.empty())
      error_ = std::string(what) + " at byte " + std::to_string(p_);
    return false;
  }
  void space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t'))
      ++p_;
  }
  bool literal(std::string_view word) {
    if (s_.substr(p_, word.size()) != word)
      return fail("bad literal");
    p_ += word.size();
    return true;
  }
  bool hex4(uint32_t &v) {
    // One check covers the four reads below. Each digit shifts the earlier ones up four bits: 00e9
    // gives 14, then 14 * 16 + 9 = 233.
    if (p_ + 4 > s_.size())
      return fail("short \\u");
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[p_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return fail("bad hex digit");
    }
    return true;
  }
  bool string(std::string &out) {
    if (p_ >= s_.size() || s_[p_] != '"')
      return fail("no string");
    ++p_;
    out.clear();
    for (;;) {
      if (p_ >= s_.size())
        return fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s_[p_++]);
      uint32_t cp = 0;
      if (c == '"')
        return true;
      if (c < 0x20)
        return fail("raw control character in a string");
      if (c == '\\') {
        if (p_ >= s_.size())
          return fail("lone backslash");
        const char e = s_[p_++];
        switch (e) {
        case '"':
          cp = '"';
          break;
        case '\\':
          cp = '\\';
          break;
        case '/':
          cp = '/';
          break;
        case 'b':
          cp = 8;
          break;
        case 'f':
          cp = 12;
          break;
        case 'n':
          cp = 10;
          break;
        case 'r':
          cp = 13;
          break;
        case 't':
          cp = 9;
          break;
        case 'u':
          if (!hex4(cp))
            return false;
          break;
        default:
          return fail("bad escape");
        }
      } else if (c < 0x80) {
        cp = c;
      } else if ((c & 0xe0) == 0xc0) {
        // Lead bytes 0xc0 and 0xc1 could only encode values below 0x80 in overlong form, so they
        // are refused. The pair c3 a9 gives 3 * 64 + 41 = 233.
        if (p_ >= s_.size() || (static_cast<unsigned char>(s_[p_]) & 0xc0) != 0x80 || c < 0xc2)
          return fail("bad UTF-8");
        cp = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(s_[p_++]) & 0x3fu);
      } else {
        return fail("a code point above U+07FF");
      }
      if (cp > 255)
        return fail("a code point above U+00FF");
      out += static_cast<char>(cp);
    }
  }
  // Expects a fresh out, since members and items are appended without clearing; after a failure it
  // can hold a partly read value.
  bool value(Json &out) {
    space();
    if (p_ >= s_.size())
      return fail("no value");
    const char c = s_[p_];
    if (c == '{') {
      out.kind = Json::object;
      ++p_;
      space();
      if (p_ < s_.size() && s_[p_] == '}') {
        ++p_;
        return true;
      }
      // A comma leads back to reading a name, so {"a":1,} fails with "no string" at the brace.
      for (;;) {
        space();
        std::string name;
        if (!string(name))
          return false;
        space();
        if (p_ >= s_.size() || s_[p_++] != ':')
          return fail("no colon");
        Json v;
        if (!value(v))
          return false;
        out.members.emplace_back(std::move(name), std::move(v));
        space();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        if (p_ < s_.size() && s_[p_] == '}') {
          ++p_;
          return true;
        }
        return fail("no comma or closing brace");
      }
    }
    if (c == '[') {
      out.kind = Json::array;
      ++p_;
      space();
      if (p_ < s_.size() && s_[p_] == ']') {
        ++p_;
        return true;
      }
      for (;;) {
        Json v;
        if (!value(v))
          return false;
        out.items.push_back(std::move(v));
        space();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        if (p_ < s_.size() && s_[p_] == ']') {
          ++p_;
          return true;
        }
        return fail("no comma or closing bracket");
      }
    }
    if (c == '"') {
      out.kind = Json::string;
      return string(out.text);
    }
    if (c == 't' || c == 'f') {
      out.kind = Json::boolean;
      out.flag = c == 't';
      return literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      out.kind = Json::null;
      return literal("null");
    }
    const size_t start = p_;
    if (p_ < s_.size() && s_[p_] == '-')
      ++p_;
    while (p_ < s_.size() && ((s_[p_] >= '0' && s_[p_] <= '9') || s_[p_] == '.' || s_[p_] == 'e' ||
                              s_[p_] == 'E' || s_[p_] == '+' || s_[p_] == '-'))
      ++p_;
    // A byte that starts no value, such as the ] after the comma in [1,], leaves the cursor
    // unmoved and fails here.
    if (p_ == start)
      return fail("unexpected character");
    out.kind = Json::number;
    out.value = std::stod(std::string(s_.substr(start, p_ - start)));
    return true;
  }

  // Only a view: the caller's text must stay alive until parse() returns.
  std::string_view s_;
  size_t p_ = 0;
  std::string error_;
};

} // namespace report_test

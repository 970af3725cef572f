#include "base/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "base/utf8.h"

namespace marvolin {

namespace {

// Printable ASCII that a JSON string holds as it is: not '"', '\\', '<', '>' or '&'.
constexpr auto plainJsonChar = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  JsonWriter w;
  w.string(s);
  out += w.take();
}

void JsonWriter::grow(std::size_t n) {
  // The new room is left uninitialised: it is written before `len_` ever covers it.
  out_.resize_and_overwrite(std::max({out_.size() * 2, len_ + n, std::size_t{256}}),
                            [](char*, std::size_t size) { return size; });
}

void JsonWriter::put(std::string_view s) {
  std::memcpy(room(s.size()), s.data(), s.size());
  len_ += s.size();
}

std::string JsonWriter::take() {
  out_.resize(len_);
  len_ = 0;
  needComma_ = false;
  return std::move(out_);
}

void JsonWriter::quoted(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  put('"');
  for (std::size_t i = 0; i < s.size();) {
    // Characters that need no escape are copied in runs: large documents are mostly such text.
    std::size_t run = i;
    while (run < s.size() && plainJsonChar[static_cast<unsigned char>(s[run])]) ++run;
    put(s.substr(i, run - i));
    if ((i = run) == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // Re-encoding keeps valid text as it is and turns stray bytes into U+FFFD, so every
      // document written here parses again (the reader refuses invalid UTF-8).
      std::string encoded;
      appendUtf8(encoded, decodeUtf8(s, i));
      put(encoded);
      continue;
    }
    ++i;
    switch (c) {
      case '"': put("\\\""); break;
      case '\\': put("\\\\"); break;
      case '\n': put("\\n"); break;
      case '\r': put("\\r"); break;
      case '\t': put("\\t"); break;
      default: {
        // Control characters and the three HTML-significant ones ('"' and '\\' are handled above).
        const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        put(std::string_view(esc, sizeof esc));
      }
    }
  }
  put('"');
}

void JsonWriter::beginObject() {
  separate();
  put('{');
  needComma_ = false;
}

void JsonWriter::endObject() {
  put('}');
  needComma_ = true;
}

void JsonWriter::beginArray() {
  separate();
  put('[');
  needComma_ = false;
}

void JsonWriter::endArray() {
  put(']');
  needComma_ = true;
}

void JsonWriter::key(std::string_view k) {
  separate();
  quoted(k);
  put(':');
  needComma_ = false;
}

void JsonWriter::plainKey(std::string_view k) {
  separate();
  char* p = room(k.size() + 3);
  *p++ = '"';
  std::memcpy(p, k.data(), k.size());
  p += k.size();
  *p++ = '"';
  *p = ':';
  len_ += k.size() + 3;
  needComma_ = false;
}

void JsonWriter::string(std::string_view s) {
  separate();
  quoted(s);
}

void JsonWriter::number(std::int64_t n) {
  separate();
  char* p = room(20);
  len_ += static_cast<std::size_t>(std::to_chars(p, p + 20, n).ptr - p);
}

void JsonWriter::boolean(bool b) {
  separate();
  put(b ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::null() {
  separate();
  put("null");
}

}  // namespace marvolin

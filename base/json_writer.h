// A small JSON writer for records: fields come out in the order they are written, map keys
// sorted, and "<", ">", "&" escaped as \u003c, \u003e, \u0026 so a document can sit inside HTML.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_string.h"

namespace marvolin {

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view k);
  // A key that is known to need no escape, such as a record's own field name.
  void plainKey(std::string_view k);

  void string(std::string_view s);
  void number(std::int64_t n);
  void boolean(bool b);
  void null();

  // Makes room for `bytes` more, for a document whose size is known roughly in advance.
  void reserve(std::size_t bytes) { room(bytes); }
  std::string take();
  // What was written since the start or the last `dropWritten`, for a caller that passes a large
  // document on in pieces; the writer goes on with the same document after it.
  std::string_view written() const { return {out_.data(), len_}; }
  void dropWritten() { len_ = 0; }

 private:
  // The document is written into `out_` beyond its logical end `len_`, so that each token costs
  // one capacity check and a copy instead of a string append per character.
  char* room(std::size_t n) {
    if (out_.size() - len_ < n) grow(n);
    return out_.data() + len_;
  }
  void grow(std::size_t n);
  void put(char c) {
    *room(1) = c;
    ++len_;
  }
  void put(std::string_view s);
  void separate() {
    if (needComma_) put(',');
    needComma_ = true;
  }
  void quoted(std::string_view s);

  std::string out_;
  std::size_t len_ = 0;
  bool needComma_ = false;
};

// writeValue overloads turn one value into JSON; records add their own (found by argument lookup).
inline void writeValue(JsonWriter& w, std::string_view s) { w.string(s); }
inline void writeValue(JsonWriter& w, const std::string& s) { w.string(s); }
inline void writeValue(JsonWriter& w, const char* s) { w.string(s); }
inline void writeValue(JsonWriter& w, const SharedString& s) { w.string(s.str()); }
inline void writeValue(JsonWriter& w, std::int64_t n) { w.number(n); }
inline void writeValue(JsonWriter& w, int n) { w.number(n); }
inline void writeValue(JsonWriter& w, bool b) { w.boolean(b); }

// Lists and maps: empty ones are written as null, the form of an absent list.
template <class T>
void writeValue(JsonWriter& w, const std::vector<T>& list) {
  if (list.empty()) return w.null();
  w.beginArray();
  for (const auto& item : list) writeValue(w, item);
  w.endArray();
}
template <class T>
void writeValue(JsonWriter& w, const std::map<std::string, T>& map) {  // std::map iterates sorted
  if (map.empty()) return w.null();
  w.beginObject();
  for (const auto& [k, v] : map) {
    w.key(k);
    writeValue(w, v);
  }
  w.endObject();
}

// Writes each field of a record that a describe(visitor, record) function lists.
class FieldWriter {
 public:
  explicit FieldWriter(JsonWriter& w) : w_(w) {}
  template <class T>
  void operator()(std::string_view name, const T& field) {
    w_.plainKey(name);  // field names are identifiers of the program itself
    writeValue(w_, field);
  }

 private:
  JsonWriter& w_;
};

// writeValue for any record that has a describe function.
template <class R>
  requires requires(FieldWriter& f, const R& r) { describe(f, r); }
void writeValue(JsonWriter& w, const R& record) {
  w.beginObject();
  describe(FieldWriter(w), record);
  w.endObject();
}

// Appends `s` as a quoted JSON string to `out`, with the escapes above; bytes that are not
// valid UTF-8 are written as U+FFFD.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace marvolin

// Reading JSON into records: keys match fields without regard to letter case, unknown keys are
// ignored, and a value of the wrong type is an error (the document is then not taken).
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/shared_string.h"

namespace marvolin {

// Parses one JSON document, its values allocated from `storage` (the default heap unless given);
// the error carries the parser's own text.
Result<boost::json::value> parseJson(std::string_view text, boost::json::storage_ptr storage = {});

// The member of `obj` whose key equals `name` ignoring case (an exact match wins), or nullptr.
const boost::json::value* findKey(const boost::json::object& obj, std::string_view name);

Result<> readValue(const boost::json::value& v, std::string& out);
Result<> readValue(const boost::json::value& v, SharedString& out);
Result<> readValue(const boost::json::value& v, std::int64_t& out);
Result<> readValue(const boost::json::value& v, int& out);
Result<> readValue(const boost::json::value& v, bool& out);

template <class T>
Result<> readValue(const boost::json::value& v, std::vector<T>& out) {
  out.clear();
  if (v.is_null()) return {};
  if (!v.is_array()) return fail("json: cannot read a list from this value");
  for (const auto& item : v.get_array()) {
    T t{};
    if (auto r = readValue(item, t); !r) return r;
    out.push_back(std::move(t));
  }
  return {};
}

template <class T>
Result<> readValue(const boost::json::value& v, std::map<std::string, T>& out) {
  out.clear();
  if (v.is_null()) return {};
  if (!v.is_object()) return fail("json: cannot read a map from this value");
  for (const auto& kv : v.get_object()) {
    T t{};
    if (auto r = readValue(kv.value(), t); !r) return r;
    out[std::string(kv.key())] = std::move(t);
  }
  return {};
}

// Reads the fields that a describe(visitor, record) function lists from one JSON object.
class FieldReader {
 public:
  explicit FieldReader(const boost::json::object& obj) : obj_(obj) {}
  template <class T>
  void operator()(std::string_view name, T& field) {
    if (!result_) return;
    const boost::json::value* v = findKey(obj_, name);
    if (!v || v->is_null()) return;  // null leaves the field as it is
    if (auto r = readValue(*v, field); !r)
      result_ = fail("json: cannot read field \"" + std::string(name) + "\": " + r.error().text());
  }
  Result<> result() const { return result_; }

 private:
  const boost::json::object& obj_;
  Result<> result_;
};

// readValue for any record that has a describe function.
template <class R>
  requires requires(FieldReader& f, R& r) { describe(f, r); }
Result<> readValue(const boost::json::value& v, R& out) {
  if (!v.is_object()) return fail("json: cannot read an object from this value");
  FieldReader reader(v.get_object());
  describe(reader, out);
  return reader.result();
}

}  // namespace marvolin

/*
 * Turns JSON text into a value tree and single values into fields. The readValue overloads here
 * check the type before they write, so a mismatch leaves `out` as it was, and nothing is converted
 * between types: "5" in quotes is no number and 1 is no boolean.
 */
#include "base/json_reader.h"

#include <algorithm>
#include <climits>

#include <boost/json/parse.hpp>
#include <boost/json/system_error.hpp>

#include "base/text.h"

namespace marvolin {

Result<boost::json::value> parseJson(std::string_view text, boost::json::storage_ptr storage) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec, std::move(storage));
  // Text left over after the first document also sets `ec`, so "{} x" fails as a whole.
  if (ec) return fail("json: " + ec.message());
  return v;
}

const boost::json::value* findKey(const boost::json::object& obj, std::string_view name) {
  if (auto it = obj.find(name); it != obj.end()) return &it->value();
  // Reached only without an exact match; if "Dir" and "DIR" both stand for "dir", the first in the
  // object's order wins.
  for (const auto& kv : obj)
    if (equalFold(kv.key(), name)) return &kv.value();
  return nullptr;
}

Result<> readValue(const boost::json::value& v, std::string& out) {
  if (!v.is_string()) return fail("json: expected a string");
  out = std::string(v.get_string());
  return {};
}

Result<> readValue(const boost::json::value& v, SharedString& out) {
  if (!v.is_string()) return fail("json: expected a string");
  out = std::string_view(v.get_string());
  return {};
}

Result<> readValue(const boost::json::value& v, std::int64_t& out) {
  if (v.is_int64()) {
    out = v.get_int64();
    return {};
  }
  // An unsigned value is taken only if it fits: 9223372036854775808 is one too large and fails, as
  // do fractions such as 1.5.
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    out = static_cast<std::int64_t>(v.get_uint64());
    return {};
  }
  return fail("json: expected a whole number");
}

// 3000000000 becomes 2147483647, but a number that the 64-bit overload refuses is still an error.
Result<> readValue(const boost::json::value& v, int& out) {
  std::int64_t n = 0;
  if (auto r = readValue(v, n); !r) return r;
  // Out-of-range numbers saturate, so range checks on the field still see them as too large or small.
  out = static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX));
  return {};
}

Result<> readValue(const boost::json::value& v, bool& out) {
  if (!v.is_bool()) return fail("json: expected true or false");
  out = v.get_bool();
  return {};
}

}  // namespace marvolin

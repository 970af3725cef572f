/*
 * Takes version texts from responses and checks later responses against them; a leading quote
 * marks a text as an entity tag, anything else as a modification stamp.
 */
#include "transfer/validators.h"

#include "transfer/http_date.h"

namespace marvolin {

std::string tag(const Response& r) {
  std::string etag = r.header("ETag");
  // A weak tag such as W/"a" fails here, as it starts with W.
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') return etag;
  return "";
}

std::string stamp(const Response& r) {
  if (std::string t = tag(r); !t.empty()) return t;
  std::string modified = r.header("Last-Modified");
  return parseHttpDate(modified) ? modified : "";
}

bool sameVersion(const Response& r, const std::string& validator) {
  if (validator.empty()) return true;
  if (validator.front() == '"') {
    std::string t = tag(r);
    // A response without the header cannot disprove the version, so it passes.
    return t.empty() || t == validator;
  }
  std::string modified = r.header("Last-Modified");
  return modified.empty() || modified == validator;
}

bool matches(const Response& r, std::int64_t from, std::int64_t to, std::int64_t size) {
  if (r.status != 206) return false;
  // The header's last byte is inclusive: from 0 to 100 of 500 gives "bytes 0-99/500".
  std::string want =
      "bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + "/" + std::to_string(size);
  if (r.header("Content-Range") != want) return false;
  return r.length < 0 || r.length == to - from;
}

}  // namespace marvolin

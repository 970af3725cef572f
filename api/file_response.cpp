#include "api/file_response.h"

#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "base/number.h"
#include "base/text.h"
#include "transfer/http_date.h"

namespace marvolin {

namespace {

struct ByteRange {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

// The outcome of reading a "Range" header against a file of `size` bytes.
struct RangeRequest {
  bool valid = true;
  bool overlaps = true;
  std::vector<ByteRange> ranges;
};

// An HTTP date header in Unix seconds; none when it is absent or does not parse.
std::optional<std::int64_t> dateHeader(const HttpRequest& req, std::string_view name) {
  auto t = parseHttpDate(req.header(name));
  if (!t) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
}

std::optional<std::int64_t> wholeNumber(std::string_view s) {
  auto n = parseNumber<std::int64_t>(s);
  if (!n || *n < 0) return std::nullopt;
  return n;
}

// "bytes=a-b, c-, -n": ranges that start past the end are dropped; none left is no overlap.
RangeRequest parseRanges(std::string_view header, std::int64_t size) {
  RangeRequest out;
  constexpr std::string_view unit = "bytes=";
  if (!header.starts_with(unit)) return {false};
  bool dropped = false;
  for (auto part : split(header.substr(unit.size()), ',')) {
    part = trimSpace(part);
    if (part.empty()) continue;
    auto dash = part.find('-');
    if (dash == std::string_view::npos) return {false};
    auto first = trimSpace(part.substr(0, dash));
    auto last = trimSpace(part.substr(dash + 1));
    ByteRange r;
    if (first.empty()) {  // the final `last` bytes
      auto n = wholeNumber(last);
      if (!n) return {false};
      if (*n == 0) {
        dropped = true;
        continue;
      }
      r.start = size - std::min(*n, size);
      r.length = size - r.start;
    } else {
      auto from = wholeNumber(first);
      if (!from) return {false};
      if (*from >= size) {
        dropped = true;
        continue;
      }
      r.start = *from;
      std::int64_t end = size - 1;
      if (!last.empty()) {
        auto to = wholeNumber(last);
        if (!to || *to < r.start) return {false};
        end = std::min(*to, size - 1);
      }
      r.length = end - r.start + 1;
    }
    out.ranges.push_back(r);
  }
  out.overlaps = !(dropped && out.ranges.empty());
  return out;
}

// Judges the conditional headers; answers 304 or 412 itself and then returns false.
bool preconditionsHold(const HttpRequest& req, HttpResponse& res, std::int64_t modified) {
  std::string ifMatch = req.header("If-Match");
  auto ifUnmodified = dateHeader(req, "If-Unmodified-Since");
  // The file has no entity tag, so only the wildcard matches.
  if ((!ifMatch.empty() && trimSpace(ifMatch) != "*") ||
      (ifMatch.empty() && ifUnmodified && modified > *ifUnmodified)) {
    res.status = 412;
    return false;
  }
  std::string ifNoneMatch = req.header("If-None-Match");
  auto ifModified = dateHeader(req, "If-Modified-Since");
  if ((!ifNoneMatch.empty() && trimSpace(ifNoneMatch) == "*") ||
      (ifNoneMatch.empty() && ifModified && modified <= *ifModified)) {
    res.status = 304;
    return false;
  }
  return true;
}

// "If-Range" with the file's own date keeps the range; any other value asks for the whole file.
bool rangeStillWanted(const HttpRequest& req, std::int64_t modified) {
  if (!req.hasHeader("If-Range")) return true;
  auto date = dateHeader(req, "If-Range");
  return date && *date == modified;
}

}  // namespace

std::string httpDate(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[40];
  std::size_t n = std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return std::string(buf, n);
}

void serveContent(const HttpRequest& req, HttpResponse& res, FileFacts file) {
  res.set("Last-Modified", httpDate(file.modified));
  if (!preconditionsHold(req, res, file.modified)) return;
  res.set("Accept-Ranges", "bytes");
  ByteRange chosen{0, file.size};
  std::string range = req.header("Range");
  if (!range.empty() && rangeStillWanted(req, file.modified)) {
    RangeRequest asked = parseRanges(range, file.size);
    if (!asked.valid || !asked.overlaps) {
      res.set("Content-Range", "bytes */" + std::to_string(file.size));
      res.text(416, asked.valid ? "invalid range: failed to overlap" : "invalid range");
      return;
    }
    // One range is answered as asked; several are answered with the whole file, which a
    // server may always do.
    if (asked.ranges.size() == 1) {
      chosen = asked.ranges.front();
      res.status = 206;
      res.set("Content-Range", "bytes " + std::to_string(chosen.start) + "-" +
                                   std::to_string(chosen.start + chosen.length - 1) + "/" +
                                   std::to_string(file.size));
    }
  }
  if (res.status != 206) res.status = 200;
  res.set("Content-Length", std::to_string(chosen.length));
  res.file = std::move(file.file);
  res.fileOffset = chosen.start;
  res.fileLength = chosen.length;
}

}  // namespace marvolin

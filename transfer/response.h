// What the request layer hands back: a response head and a body that is read in pieces. Kept free
// of libcurl so that callers compile without it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace marvolin {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// The first value of the field `name` in `fields` (compared without regard to case), or "".
std::string fieldValue(const HttpFields& fields, std::string_view name);

// The whole resource's size in a "Content-Range" value ("bytes A-B/SIZE"); none when the size is
// unknown ("*") or the value has no "/".
std::optional<std::int64_t> rangeTotal(std::string_view contentRange);

// The outcome of one look at a body: `n` bytes at `data`, then possibly the end of the stream or an
// error after them.
struct ReadResult {
  std::size_t n = 0;
  bool end = false;            // the stream ended cleanly after these bytes
  Error err;                   // a failure after these bytes; empty when there is none
  const char* data = nullptr;  // where the body keeps the bytes, until they are consumed

  bool failed() const { return !err.empty(); }
};

// A response body. Destroying it closes it. Its bytes are written from where the body received
// them, without a copy into a buffer of the reader's.
class Body {
 public:
  virtual ~Body() = default;
  // The next bytes of the body, where the body keeps them: at least `least` of them unless the
  // body ended or failed, they fill half its buffer or its buffer wraps around before them, or
  // they stopped coming for a moment. They stay in place until `consume` gives back the first `n` of them;
  // the next look comes after that.
  virtual ReadResult view(std::size_t least) = 0;
  virtual void consume(std::size_t n) = 0;
  // Ends the request's use of its connection; the result is that of the close itself.
  virtual Result<> close() = 0;
};

// One GET request. Header names keep their spelling; `set` replaces a header of the same name.
struct OutgoingRequest {
  std::string url;
  HttpFields headers;
  // Body bytes the request may hold received but unread, in the socket and in its buffers: set
  // while a speed limit holds, so that what arrives stays near what the limit lets through. 0 is
  // no bound of its own.
  std::int64_t receiveWindow = 0;
  // Over a new connection, never one from the cache.
  bool freshConnection = false;

  void set(std::string_view name, std::string value);
  std::string header(std::string_view name) const;
};

struct Response {
  int status = 0;
  std::string protocol;      // from the status line, for example "HTTP/1.1"
  HttpFields headers;        // in the order received
  std::int64_t length = -1;  // body length; -1 when unknown
  std::string url;           // the address that gave this answer
  std::unique_ptr<Body> body;

  std::string header(std::string_view name) const;  // fieldValue of `headers`
};

}  // namespace marvolin

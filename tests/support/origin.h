// The project's own HTTP/1.1 origin for tests and benchmarks: a small threaded server on 127.0.0.1
// whose routes can be told to misbehave the ways real servers do (no ranges, weak or missing
// validators, throttling, a validator that changes, resets, stalls, "busy" answers, redirects,
// short bodies), and that remembers every request it saw.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/listener.h"

namespace marvolin::test {

enum class Validator { strong, weak, lastModified, none };

// How one path answers. The defaults are a well-behaved file server.
struct Route {
  std::string body;  // the content, unless `file` is set
  std::string file;  // serve this file from disk instead of `body`
  bool ranges = true;
  Validator validator = Validator::strong;
  std::string etag = "\"v1\"";                                  // strong form; weak adds W/
  std::string lastModified = "Tue, 15 Nov 1994 08:12:31 GMT";   // sent for strong, weak, lastModified
  std::string contentType = "application/octet-stream";
  std::string disposition;            // "Content-Disposition" value, when not empty
  std::int64_t throttle = 0;          // bytes per second for each answer, from its start; 0 is unthrottled
  // Bytes per second for each connection as a token bucket that holds no burst: time a connection
  // spends idle or reading slowly earns it nothing, whatever its requests. 0 is unpaced.
  std::int64_t pace = 0;
  std::int64_t changeTagAfter = -1;   // once this many body bytes were served, the ETag is `changedTag`
  std::string changedTag = "\"v2\"";
  bool ifRange = true;                // false: ranges are served whatever "If-Range" says
  int fullAfter = -1;                 // after this many requests, Range is ignored (200 with all)
  std::int64_t resetAfter = -1;       // reset the connection after this many body bytes of an answer
  std::int64_t stallAfter = -1;       // go silent after this many body bytes of an answer
  int faultTimes = -1;                // how many answers reset or stall; -1 is every one
  int busy = 0;                       // answer with this status (429 or 503) ...
  int busyTimes = -1;                 // ... this many times (-1: always)
  std::string retryAfter;             // "Retry-After" of a busy answer, when not empty
  std::string location;               // answer 302 with this "Location" instead of content
  std::int64_t shortBy = 0;           // announce the full length but send this many bytes fewer
  int headDelayMs = 0;                // wait this long after a request before answering it
  int sendBuffer = 0;                 // SO_SNDBUF of the connection from this answer on; 0: the system's
};

// One request as the origin saw it.
struct Seen {
  std::string path;
  std::string range;    // "Range" header, "" when absent
  std::string ifRange;  // "If-Range" header, "" when absent
  std::map<std::string, std::string> headers;  // every header, names in lower case
};

class Origin {
 public:
  // Listens on `host` (an IPv4 address) at `port` (0 picks a free one) and serves until destroyed.
  explicit Origin(int port = 0, const std::string& host = "127.0.0.1");
  ~Origin();
  Origin(const Origin&) = delete;
  Origin& operator=(const Origin&) = delete;

  int port() const { return listener_.port(); }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path) const;
  // The same address under another host name, for tests of name resolution.
  std::string urlAt(std::string_view host, std::string_view path) const;

  void serve(const std::string& path, Route route);
  // `prefix`/N answers 302 to `prefix`/N-1 ... and `prefix`/1 to `target`: a chain of N redirects.
  void redirectChain(const std::string& prefix, int hops, const std::string& target);

  int requests(std::string_view path) const;
  // Body bytes of `path` handed to the network so far (with a small `sendBuffer`, close to what
  // has reached the client).
  std::int64_t served(std::string_view path) const;
  std::vector<Seen> seen(std::string_view path) const;
  std::size_t connections() const { return listener_.accepted(); }  // connections accepted so far
  int answering() const { return answering_; }  // connections in the middle of an answer

  // Stops listening and ends every connection; also done by the destructor.
  void stop();

 private:
  struct RouteState;
  struct Answer;
  // Answers requests on `fd` one after another until it closes or an answer ends it.
  void serveConnection(int fd);
  // Reads the next request head from `fd` (`buffer` keeps what came after it); false when the
  // connection ended or sent a head too large.
  static bool readHead(int fd, std::string& buffer, std::string& head);
  // The answer to one request head, from its route's switches and counters; takes mu_.
  Answer decide(std::string_view head, std::shared_ptr<RouteState>& st, std::string& piece);
  Answer statsAnswer(std::string& piece) const;  // request counts of every route; mu_ held
  static Answer routeAnswer(RouteState& st, const std::string& method, const std::string& rangeHeader,
                            const std::string& ifRange);  // mu_ held
  // Sends `a`, its body from `st` (or `piece`); false when the connection must close afterwards.
  // `paceNext` is the connection's token bucket: when it may send its next piece.
  bool sendAnswer(int fd, const Answer& a, RouteState* st, std::string& piece,
                  std::chrono::steady_clock::time_point& paceNext);

  std::string host_;
  mutable std::mutex mu_;  // guards everything below
  std::map<std::string, std::shared_ptr<RouteState>> routes_;
  std::vector<Seen> seen_;
  std::atomic<int> answering_{0};
  Listener listener_;  // last: it is stopped before the routes go
};

}  // namespace marvolin::test

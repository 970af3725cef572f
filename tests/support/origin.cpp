#include "tests/support/origin.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace marvolin::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct Request {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// Parses "GET /path HTTP/1.1" and its header lines; nullopt for anything malformed.
std::optional<Request> parseHead(std::string_view head) {
  Request r;
  auto eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  auto sp1 = line.find(' ');
  auto sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
  r.method = std::string(line.substr(0, sp1));
  std::string target(line.substr(sp1 + 1, sp2 - sp1 - 1));
  r.path = target.substr(0, target.find('?'));
  while (eol != std::string_view::npos) {
    head.remove_prefix(eol + 2);
    eol = head.find("\r\n");
    std::string_view h = head.substr(0, eol);
    if (h.empty()) break;
    auto colon = h.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    r.headers[lower(trim(h.substr(0, colon)))] = std::string(trim(h.substr(colon + 1)));
  }
  return r;
}

// A single "bytes=a-b", "bytes=a-" or "bytes=-n" range against `size`; nullopt when the header is
// not one simple range (the answer is then the whole content), {-1,-1} when unsatisfiable.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRange(const std::string& value, std::int64_t size) {
  if (value.rfind("bytes=", 0) != 0 || value.find(',') != std::string::npos) return std::nullopt;
  std::string rangeSet = value.substr(6);
  auto dash = rangeSet.find('-');
  if (dash == std::string::npos) return std::nullopt;
  std::string a = rangeSet.substr(0, dash), b = rangeSet.substr(dash + 1);
  try {
    if (a.empty()) {
      if (b.empty()) return std::nullopt;
      std::int64_t n = std::stoll(b);
      if (n <= 0) return std::make_pair(std::int64_t{-1}, std::int64_t{-1});
      return std::make_pair(std::max<std::int64_t>(0, size - n), size - 1);
    }
    std::int64_t from = std::stoll(a);
    std::int64_t to = b.empty() ? size - 1 : std::min<std::int64_t>(std::stoll(b), size - 1);
    if (from >= size || to < from) return std::make_pair(std::int64_t{-1}, std::int64_t{-1});
    return std::make_pair(from, to);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void resetConnection(int fd) {
  linger lg{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  ::shutdown(fd, SHUT_RDWR);
}

}  // namespace

struct Origin::RouteState {
  Route route;
  int requests = 0;
  std::int64_t served = 0;  // body bytes sent so far
  int fileFd = -1;
  ~RouteState() {
    if (fileFd >= 0) ::close(fileFd);
  }
  std::int64_t size() const {
    if (fileFd < 0) return static_cast<std::int64_t>(route.body.size());
    struct stat st{};
    return ::fstat(fileFd, &st) == 0 ? st.st_size : 0;
  }
  // Copies content bytes [offset, offset+len) into `out`.
  bool read(std::int64_t offset, std::size_t len, std::string& out) const {
    out.resize(len);
    if (fileFd < 0) {
      std::memcpy(out.data(), route.body.data() + offset, len);
      return true;
    }
    std::size_t got = 0;
    while (got < len) {
      ssize_t n = ::pread(fileFd, out.data() + got, len - got, offset + static_cast<std::int64_t>(got));
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
};

Origin::Origin(int port, const std::string& host) : host_(host), listener_("test origin", host, port) {
  listener_.start([this](int fd) { serveConnection(fd); });
}

Origin::~Origin() { stop(); }

std::string Origin::url(std::string_view path) const { return urlAt(host_, path); }

std::string Origin::urlAt(std::string_view host, std::string_view path) const {
  return "http://" + std::string(host) + ":" + std::to_string(listener_.port()) + std::string(path);
}

void Origin::serve(const std::string& path, Route route) {
  auto st = std::make_shared<RouteState>();
  if (!route.file.empty()) {
    st->fileFd = ::open(route.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (st->fileFd < 0) throw std::runtime_error("test origin cannot open " + route.file);
  }
  st->route = std::move(route);
  std::lock_guard lk(mu_);
  routes_[path] = st;
}

void Origin::redirectChain(const std::string& prefix, int hops, const std::string& target) {
  for (int i = hops; i >= 1; --i) {
    Route r;
    r.location = i == 1 ? target : prefix + "/" + std::to_string(i - 1);
    serve(prefix + "/" + std::to_string(i), r);
  }
}

int Origin::requests(std::string_view path) const {
  std::lock_guard lk(mu_);
  auto it = routes_.find(std::string(path));
  return it == routes_.end() ? 0 : it->second->requests;
}

std::int64_t Origin::served(std::string_view path) const {
  std::lock_guard lk(mu_);
  auto it = routes_.find(std::string(path));
  return it == routes_.end() ? 0 : it->second->served;
}

std::vector<Seen> Origin::seen(std::string_view path) const {
  std::lock_guard lk(mu_);
  std::vector<Seen> out;
  for (const auto& s : seen_)
    if (s.path == path) out.push_back(s);
  return out;
}

void Origin::stop() { listener_.stop(); }

namespace {

std::string statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

// What one answer sends, decided under the origin's lock from the route and its counters.
struct Origin::Answer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::int64_t from = 0;      // first content byte sent; -1 when the body is the answer's own text
  std::int64_t length = 0;    // announced body length
  std::int64_t send = 0;      // body bytes actually sent
  std::int64_t resetAt = -1;  // reset after this many body bytes
  std::int64_t stallAt = -1;  // go silent after this many body bytes
  std::int64_t throttle = 0;
  std::int64_t pace = 0;
  int headDelayMs = 0;
  int sendBuffer = 0;
  bool close = false;  // close the connection after the answer
};

bool Origin::readHead(int fd, std::string& buffer, std::string& head) {
  char chunk[16384];
  auto end = buffer.find("\r\n\r\n");
  while (end == std::string::npos) {
    if (buffer.size() > 65536) {
      resetConnection(fd);
      return false;
    }
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    end = buffer.find("\r\n\r\n");
  }
  head = buffer.substr(0, end + 2);
  buffer.erase(0, end + 4);
  return true;
}

Origin::Answer Origin::statsAnswer(std::string& piece) const {
  std::ostringstream out;
  out << "{";
  bool first = true;
  for (const auto& [path, rs] : routes_) {
    out << (first ? "" : ",") << "\"" << path << "\":" << rs->requests;
    first = false;
  }
  out << "}\n";
  Answer a;
  a.headers.push_back({"Content-Type", "application/json"});
  piece = out.str();
  a.length = a.send = static_cast<std::int64_t>(piece.size());
  a.from = -1;  // the body is `piece` itself
  return a;
}

Origin::Answer Origin::routeAnswer(RouteState& st, const std::string& method, const std::string& rangeHeader,
                                   const std::string& ifRange) {
  Answer a;
  const Route& r = st.route;
  int nth = ++st.requests;
  if (!r.location.empty()) {
    a.status = 302;
    a.headers.push_back({"Location", r.location});
    return a;
  }
  if (r.busy && (r.busyTimes < 0 || nth <= r.busyTimes)) {
    a.status = r.busy;
    if (!r.retryAfter.empty()) a.headers.push_back({"Retry-After", r.retryAfter});
    return a;
  }
  std::int64_t size = st.size();
  std::string tag = (r.changeTagAfter >= 0 && st.served >= r.changeTagAfter) ? r.changedTag : r.etag;
  if (r.validator == Validator::strong) a.headers.push_back({"ETag", tag});
  if (r.validator == Validator::weak) a.headers.push_back({"ETag", "W/" + tag});
  if (r.validator != Validator::none) a.headers.push_back({"Last-Modified", r.lastModified});
  a.headers.push_back({"Content-Type", r.contentType});
  if (!r.disposition.empty()) a.headers.push_back({"Content-Disposition", r.disposition});
  bool ranged = r.ranges && (r.fullAfter < 0 || nth <= r.fullAfter);
  if (ranged) a.headers.push_back({"Accept-Ranges", "bytes"});
  bool sameVersion = !r.ifRange || ifRange.empty() || (r.validator == Validator::strong && ifRange == tag) ||
                     (r.validator != Validator::none && ifRange == r.lastModified);
  auto range = ranged && sameVersion ? parseRange(rangeHeader, size) : std::nullopt;
  a.length = size;
  if (range && range->first < 0) {
    a.status = 416;
    a.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
    a.length = 0;
  } else if (range) {
    a.status = 206;
    a.from = range->first;
    a.length = range->second - range->first + 1;
    a.headers.push_back({"Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                              std::to_string(range->second) + "/" + std::to_string(size)});
  }
  a.send = std::max<std::int64_t>(0, a.length - r.shortBy);
  if (r.shortBy > 0) a.close = true;
  if (r.faultTimes < 0 || nth <= r.faultTimes) {
    a.resetAt = r.resetAfter;
    a.stallAt = r.stallAfter;
  }
  a.throttle = r.throttle;
  a.pace = r.pace;
  a.headDelayMs = r.headDelayMs;
  a.sendBuffer = r.sendBuffer;
  if (method == "HEAD") a.send = 0;
  return a;
}

Origin::Answer Origin::decide(std::string_view head, std::shared_ptr<RouteState>& st, std::string& piece) {
  std::lock_guard lk(mu_);
  auto req = parseHead(head);
  if (!req) {
    Answer bad;
    bad.status = 400;
    bad.close = true;
    return bad;
  }
  seen_.push_back(Seen{req->path, req->header("range"), req->header("if-range"), req->headers});
  Answer a;
  if (req->path == "/_stats") {
    a = statsAnswer(piece);
  } else if (auto it = routes_.find(req->path); it == routes_.end()) {
    a.status = 404;
  } else {
    st = it->second;
    a = routeAnswer(*st, req->method, req->header("range"), req->header("if-range"));
  }
  if (lower(req->header("connection")) == "close") a.close = true;
  return a;
}

bool Origin::sendAnswer(int fd, const Answer& a, RouteState* st, std::string& piece,
                        SteadyClock::time_point& paceNext) {
  for (auto due = SteadyClock::now() + std::chrono::milliseconds(a.headDelayMs);
       !listener_.stopping() && SteadyClock::now() < due;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (a.sendBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &a.sendBuffer, sizeof a.sendBuffer);
  std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + statusText(a.status) + "\r\n";
  for (const auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
  head += "Content-Length: " + std::to_string(a.length) + "\r\n";
  if (a.close) head += "Connection: close\r\n";
  head += "\r\n";
  bool ok = sendAll(fd, head);
  if (ok && a.from < 0) ok = sendAll(fd, piece);
  std::int64_t sent = 0;
  auto started = SteadyClock::now();
  while (ok && a.from >= 0 && sent < a.send) {
    std::int64_t want = std::min<std::int64_t>(a.send - sent, 65536);
    for (std::int64_t rate : {a.throttle, a.pace})
      if (rate > 0) want = std::min<std::int64_t>(want, std::max<std::int64_t>(1024, rate / 20));
    // With a small send buffer the count of bytes served follows what the client took in.
    if (a.sendBuffer > 0) want = std::min<std::int64_t>(want, a.sendBuffer);
    for (std::int64_t fault : {a.resetAt, a.stallAt})
      if (fault >= sent && fault < sent + want) want = fault - sent;
    if (want > 0 && a.pace > 0) {
      paceNext = std::max(paceNext, SteadyClock::now());
      std::this_thread::sleep_until(paceNext);
      paceNext += std::chrono::microseconds(want * 1000000 / a.pace);
    }
    if (want > 0) {
      ok = st->read(a.from + sent, static_cast<std::size_t>(want), piece) && sendAll(fd, piece);
      if (!ok) break;
      sent += want;
      std::lock_guard lk(mu_);
      st->served += want;
    }
    if (sent == a.resetAt) {
      resetConnection(fd);
      ok = false;
    } else if (sent == a.stallAt) {
      // Silent until the client gives up or the origin stops.
      while (!listener_.stopping()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) break;
      }
      ok = false;
    } else if (a.throttle > 0) {
      auto due = started + std::chrono::microseconds(sent * 1000000 / a.throttle);
      std::this_thread::sleep_until(due);
    }
    if (listener_.stopping()) ok = false;
  }
  return ok && !a.close && a.send >= a.length;
}

void Origin::serveConnection(int fd) {
  std::string buffer, head, piece;
  auto paceNext = SteadyClock::now();
  while (readHead(fd, buffer, head)) {
    std::shared_ptr<RouteState> st;
    Answer a = decide(head, st, piece);
    ++answering_;
    bool kept = sendAnswer(fd, a, st.get(), piece, paceNext);
    --answering_;
    if (!kept) {
      ::shutdown(fd, SHUT_WR);
      break;
    }
  }
  listener_.close(fd);
}

}  // namespace marvolin::test

// The request and response that the HTTP server hands to a handler. Kept free of Beast so that
// handlers and their tests compile without the heavy server headers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace marvolin {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request body that the handler reads as it arrives instead of receiving it whole.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // Up to `max` bytes of the body into `out`; 0 once the body has ended. Fails when no byte
  // came within `wait`, the connection broke or the stream was interrupted.
  virtual Result<std::size_t> read(char* out, std::size_t max, std::chrono::seconds wait) = 0;
  // Ends a read in progress, and every later one, from any thread; the answer can still be sent.
  virtual void interrupt() = 0;
};

// The text of a 404 answer, from every handler.
inline constexpr std::string_view pageNotFound = "404 page not found";

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // percent-decoded path, without the query
  std::string query;   // raw query, without "?"
  HeaderList headers;
  std::string body;
  bool bodyTooLarge = false;  // the body passed the handler's limit and was not read
  std::string remoteAddr;     // peer IP address
  bool network = false;       // marked as coming from the network, not the local user
  // Set instead of `body` when the handler streams this body.
  BodyStream* bodyStream = nullptr;

  // The first header of that name (compared without regard to case), or "".
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  std::size_t headerCount(std::string_view name) const;  // headers of that name, compared as above
};

// An open file descriptor, closed when its owner goes: an answer holds the very file its route
// checked, whatever happens to the path afterwards, and never leaks it when left unsent.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct HttpResponse {
  int status = 200;
  HeaderList headers;
  std::string body;
  // When open, the body is `fileLength` bytes of this file from `fileOffset`, streamed after the
  // headers, without any engine lock held.
  FileHandle file;
  std::int64_t fileOffset = 0;
  std::int64_t fileLength = 0;

  void set(std::string_view name, std::string value);  // replaces a header of that name
  // A plain-text error answer: the message and a newline.
  void text(int code, std::string_view message);
  // A JSON answer: the value and a newline, with status 200 unless told otherwise.
  void json(std::string value, int code = 200);
  void noContent() { status = 204; }
};

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // The largest body this request may carry, judged from its head (method, path, headers).
  virtual std::size_t bodyLimit(const HttpRequest& head) const = 0;
  // True when this request's body is to be read by the handler as it arrives, without a cap or
  // the request time limit.
  virtual bool streamsBody(const HttpRequest&) const { return false; }
  // Whom the request counts against for the requests one client may have in progress at once:
  // the connection's peer unless a proxy the handler trusts names the client behind it.
  virtual std::string clientAddress(const HttpRequest& head) const { return head.remoteAddr; }
  virtual void serve(HttpRequest& request, HttpResponse& response) = 0;
};

}  // namespace marvolin

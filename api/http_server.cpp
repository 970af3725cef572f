#include "api/http_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/descriptors.h"
#include "platform/reading.h"
#include "platform/socket.h"

namespace marvolin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t headerLimit = 64 * 1024;
constexpr std::size_t fileChunk = 256 * 1024;
constexpr std::size_t drainLimit = 1024 * 1024;             // unread body discarded before closing
constexpr auto drainTime = std::chrono::milliseconds(500);  // ... for at most this long

std::string errorText(const error_code& ec) {
  std::string text = ec.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

constexpr int reactorThreads = 2;
constexpr std::size_t fewestConnections = 8;  // the cap never goes below this, however few descriptors
constexpr auto acceptBackoff = std::chrono::milliseconds(100);
constexpr auto acceptAfterEviction = std::chrono::milliseconds(20);

// Accept failures that pass once the process has file descriptors or memory again.
bool temporary(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec == asio::error::connection_aborted;
}

bool outOfDescriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system;
}

// The one reactor of every listener and connection in the process: their sockets and timers wait
// here, on a few threads, so a connection costs one descriptor and no reactor of its own. It lives
// until the process ends, so a connection that a shutdown abandoned can still finish its I/O.
asio::io_context& reactor() {
  static asio::io_context* const ioc = [] {
    auto* context = new asio::io_context;
    // Kept for good, so that run() never runs out of work; held by a static, so that a leak
    // check at exit sees it is still in use.
    static auto* const guard = new auto(asio::make_work_guard(*context));
    (void)guard;
    for (int i = 0; i < reactorThreads; ++i)
      std::thread([context] {
        for (;;) {
          try {
            context->run();
            return;
          } catch (...) {  // a failing completion handler must not end the reactor for everyone
          }
        }
      }).detach();
    return context;
  }();
  return *ioc;
}

// Waits on the calling thread for one operation that completes on the reactor.
class Completion {
 public:
  void finish(error_code ec, std::size_t n) {
    std::lock_guard lk(mu_);
    ec_ = ec;
    n_ = n;
    done_ = true;
    cv_.notify_one();
  }
  std::pair<error_code, std::size_t> wait() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return done_; });
    return {ec_, n_};
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  error_code ec_;
  std::size_t n_ = 0;
};

// One client connection. Its socket lives on the shared reactor behind a strand of its own; the
// connection's thread starts each operation on that strand and waits for it, so the time limits
// are plain timers and another thread can cut the connection off by posting to the strand.
struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}

  beast::tcp_stream stream;
  beast::flat_buffer buffer;  // what was read beyond the request being answered
  bool own = false;  // the peer is the computer's own 127.0.0.1; set before the connection is shared
  // Guarded by Shared::mu.
  bool busy = false;     // a whole request head is in: the request is being answered
  bool evicted = false;  // cut off to make room for a newer connection
  bool queued = false;   // in Shared::idle, at idleAt
  std::list<Connection*>::iterator idleAt;
  std::string client;  // whom the request in progress counts against; "" when it counts for no one

  // Runs one asynchronous operation to its end; the calling thread waits for it.
  template <class Start>
  std::pair<error_code, std::size_t> run(Start&& start) {
    auto completion = std::make_shared<Completion>();
    asio::dispatch(stream.get_executor(), [&start, completion] {
      start([completion](error_code ec, std::size_t n) { completion->finish(ec, n); });
    });
    return completion->wait();
  }

  // Runs `step` on the connection's strand, where every other use of the socket happens.
  template <class Step>
  void onStrand(Step&& step) {
    run([&](auto done) {
      step();
      done(error_code(), 0);
    });
  }

  // Safe from any thread: the socket is closed on the connection's own strand.
  void cutOff() {
    asio::post(stream.get_executor(), [self = shared_from_this()] {
      error_code ignored;
      self->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      self->stream.socket().close(ignored);
    });
  }
};

using ConnectionPtr = std::shared_ptr<Connection>;

// Tells a client that waits with its body to send it; true when that failed.
bool sendContinue(Connection& conn) {
  static const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
  return static_cast<bool>(
      conn.run([&](auto done) { asio::async_write(conn.stream, asio::buffer(proceed), done); }).first);
}

// A body read by the handler as it arrives, each read with a time limit of its own.
class StreamedBody final : public BodyStream {
 public:
  StreamedBody(Connection& conn, beast::flat_buffer& buffer, http::request_parser<http::string_body>&& head,
               bool expectsContinue)
      : conn_(conn), buffer_(buffer), parser_(std::move(head)), expectsContinue_(expectsContinue) {
    parser_.body_limit(boost::none);
  }

  Result<std::size_t> read(char* out, std::size_t max, std::chrono::seconds wait) override {
    if (parser_.is_done()) return 0;
    if (interrupted_) return fail("the upload was interrupted");
    if (std::exchange(expectsContinue_, false) && sendContinue(conn_)) {
      broken_ = true;
      return fail("the connection was lost");
    }
    auto& body = parser_.get().body();
    body.data = out;
    body.size = max;
    auto deadline = Clock::now() + wait;
    for (;;) {  // a read may bring only framing, such as a chunk header
      auto [ec, late] = readSome(deadline);
      if (ec == http::error::need_buffer) ec = {};
      if (interrupted_) ec = asio::error::operation_aborted;
      if (ec) {
        broken_ = true;
        return fail(late ? "no data came in time" : ec.message());
      }
      std::size_t got = max - body.size;
      if (got > 0 || parser_.is_done()) return got;
    }
  }

  void interrupt() override {
    interrupted_ = true;
    asio::post(conn_.stream.get_executor(), [conn = conn_.shared_from_this()] { conn->stream.cancel(); });
  }

  // The whole body was read and nothing can cut into the next request on the connection.
  bool complete() const { return parser_.is_done() && !broken_ && !interrupted_; }

 private:
  // One read of the body, given up when nothing came before `deadline`. Unlike the stream's own
  // time limit, giving up leaves the connection open, so that the handler can still answer.
  std::pair<error_code, bool> readSome(Clock::time_point deadline) {
    asio::steady_timer timer(conn_.stream.get_executor());
    bool late = false;
    error_code result;
    auto [ec, n] = conn_.run([&](auto done) {
      // Both the timer and the read end on the strand; the wait ends when the second has.
      auto finishOne = [&, done, left = std::make_shared<int>(2)] {
        if (--*left == 0) done(result, 0);
      };
      conn_.stream.expires_never();
      timer.expires_at(deadline);
      timer.async_wait([&, finishOne](error_code waited) {
        if (!waited) {
          late = true;
          error_code ignored;
          conn_.stream.socket().cancel(ignored);
        }
        finishOne();
      });
      http::async_read_some(conn_.stream, buffer_, parser_, [&, finishOne](error_code read, std::size_t) {
        result = read;
        timer.cancel();
        finishOne();
      });
    });
    return {ec, late};
  }

  Connection& conn_;
  beast::flat_buffer& buffer_;
  http::request_parser<http::buffer_body> parser_;
  bool expectsContinue_;
  bool broken_ = false;
  std::atomic<bool> interrupted_{false};
};

// What the server and its connection threads share. Each thread holds it, so threads that a
// shutdown abandons still find their handler alive.
struct Shared {
  std::shared_ptr<HttpHandler> handler;
  HttpLimits limits;
  std::size_t cap = 0;  // connections at most; the oldest idle one makes room for a newcomer
  std::mutex mu;
  std::condition_variable cv;
  bool closing = false;
  std::set<ConnectionPtr> connections;

  // mu held for all of these. Every connection is counted from `add` to `remove` unless cut
  // off; one that waits for its next request is in `idle`, the longest waiting first, so that
  // making room costs the same however many connections there are.
  void add(const ConnectionPtr& c) {
    connections.insert(c);
    count(*c, +1);
    markIdle(*c);
  }
  void remove(const ConnectionPtr& c) {
    unqueue(*c);
    release(*c);
    if (connections.erase(c) && !c->evicted) count(*c, -1);
  }
  void markIdle(Connection& c) {
    c.busy = false;
    release(c);
    unqueue(c);
    if (c.evicted) return;
    c.idleAt = idle_.insert(idle_.end(), &c);
    c.queued = true;
  }
  void markBusy(Connection& c) {
    c.busy = true;
    unqueue(c);
  }
  // Counts the request in progress on `c` against `client`; false when that client already has
  // as many in progress as it may. Only a connection from the computer itself goes uncounted: a
  // client address may come from a header (the phone service's proxy), and a header naming
  // 127.0.0.1 is counted like any other name.
  bool claim(Connection& c, const std::string& client) {
    if (c.own && client == loopbackPeer) return true;
    std::size_t& n = busyByClient_[client];
    if (n >= limits.busyPerClient) return false;
    ++n;
    c.client = client;
    return true;
  }
  // Makes room for a newcomer: true when there is room, if need be after cutting off the
  // connection that has waited longest for a request. Network peers never take the connections
  // kept for the computer's own peer, nor make room by cutting off one of its connections.
  bool makeRoom(bool own) {
    bool full = live_ >= cap || (!own && networkLive_ + std::min(limits.keptForLoopback, cap / 4) >= cap);
    return !full || evictOldestIdle(own);
  }
  // Cuts off the connection that has waited longest for a request, of any peer or only of
  // network peers; false when there is none.
  bool evictOldestIdle(bool anyPeer) {
    auto it = std::find_if(idle_.begin(), idle_.end(), [&](const Connection* c) { return anyPeer || !c->own; });
    if (it == idle_.end()) return false;
    Connection& victim = **it;
    unqueue(victim);
    victim.evicted = true;
    count(victim, -1);
    victim.cutOff();
    return true;
  }

  static constexpr const char* loopbackPeer = "127.0.0.1";

 private:
  void unqueue(Connection& c) {
    if (!c.queued) return;
    idle_.erase(c.idleAt);
    c.queued = false;
  }
  void release(Connection& c) {
    if (c.client.empty()) return;
    auto it = busyByClient_.find(c.client);
    if (it != busyByClient_.end() && --it->second == 0) busyByClient_.erase(it);
    c.client.clear();
  }
  void count(const Connection& c, int step) {
    live_ += step;
    if (!c.own) networkLive_ += step;
  }

  std::size_t live_ = 0;
  std::size_t networkLive_ = 0;
  std::list<Connection*> idle_;
  std::map<std::string, std::size_t> busyByClient_;
};

class ConnectionServer {
 public:
  ConnectionServer(Shared& shared, Connection& conn)
      : shared_(shared), conn_(conn), stream_(conn.stream), buffer_(conn.buffer) {}

  // Answers the first request, whose head the reactor read (`ec`: how that ended) from
  // `acceptedAt` on, then the requests that follow on the connection.
  void serve(http::request_parser<http::string_body>& first, error_code ec, Clock::time_point acceptedAt) {
    if (!answer(first, ec, acceptedAt)) return;
    for (;;) {
      if (!waitForRequest(Clock::now() + shared_.limits.idle)) return;
      auto begun = Clock::now();
      http::request_parser<http::string_body> parser;
      startParser(parser);
      conn_.onStrand([&] { stream_.expires_at(headDeadline(shared_.limits, begun)); });
      auto [read, n] = conn_.run([&](auto done) { http::async_read_header(stream_, buffer_, parser, done); });
      if (!read) {
        std::lock_guard lk(shared_.mu);
        if (conn_.evicted) return;
        shared_.markBusy(conn_);  // from here on the request is answered, never cut off to make room
      }
      if (!answer(parser, read, begun)) return;
    }
  }

  static void startParser(http::request_parser<http::string_body>& parser) {
    parser.header_limit(headerLimit);
    parser.body_limit(boost::none);  // judged once the handler has seen the head
  }
  static Clock::time_point headDeadline(const HttpLimits& limits, Clock::time_point begun) {
    return begun + std::min(limits.headers, limits.request);
  }
  // True when a head that could not be read is still answered (with 400 or 431).
  static bool answersFailure(const error_code& ec) {
    return ec == http::error::header_limit || malformed(ec);
  }

 private:
  // Waits until the next request's first byte is in, or the deadline passes, or shutdown begins.
  bool waitForRequest(Clock::time_point deadline) {
    {
      std::lock_guard lk(shared_.mu);
      if (shared_.closing) return false;
      shared_.markIdle(conn_);
    }
    if (buffer_.size() == 0) {
      conn_.onStrand([&] { stream_.expires_at(deadline); });
      auto [ec, n] = conn_.run([&](auto done) { stream_.async_read_some(buffer_.prepare(4096), done); });
      if (ec) return false;
      buffer_.commit(n);
    }
    return true;
  }

  static bool malformed(const error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
  }

  // Answers one request begun at `begun`, whose head `parser` holds unless reading it failed
  // (`ec`); false when the connection is to end.
  bool answer(http::request_parser<http::string_body>& parser, error_code ec, Clock::time_point begun) {
    if (ec) return refuseUnreadable(ec);
    auto requestDeadline = begun + shared_.limits.request;
    HttpRequest request;
    if (!describeHead(parser.get(), request)) return refuse(400, "400 Bad Request");
    bool admitted;
    {
      std::lock_guard lk(shared_.mu);
      admitted = shared_.claim(conn_, shared_.handler->clientAddress(request));
    }
    // Its body, if any, is left unread: the refusal may be lost with it, which costs a client that
    // holds that many requests open nothing it needs.
    if (!admitted) return refuse(503, "503 Too many requests at once from your address", false);
    bool keep = parser.get().keep_alive();
    std::optional<StreamedBody> streamed;
    if (!parser.is_done() && shared_.handler->streamsBody(request)) {
      streamed.emplace(conn_, buffer_, std::move(parser),
                       equalFold(request.header("Expect"), "100-continue"));
      request.bodyStream = &*streamed;
    } else if (!parser.is_done() && !readBody(parser, request, requestDeadline)) {
      return false;
    }

    HttpResponse response;
    try {
      shared_.handler->serve(request, response);
    } catch (...) {
      return false;  // a handler fault ends this connection, never the process
    }
    bool unread = request.bodyTooLarge || (streamed && !streamed->complete());
    keep = keep && !unread;
    {
      std::lock_guard lk(shared_.mu);
      keep = keep && !shared_.closing;
    }
    conn_.onStrand([&] { stream_.expires_never(); });  // writing an answer has no time limit
    if (!write(response, request.method == "HEAD", keep)) return false;
    if (!keep) closeGracefully(unread);
    return keep;
  }

  // False for a request that names its target or its host ambiguously: a target in absolute
  // form ("http://other.example/api/state") or two "Host" headers, where handlers that judge
  // the host could see one value and a proxy in between another.
  bool describeHead(const http::request<http::string_body>& head, HttpRequest& out) {
    out.method = std::string(head.method_string());
    out.target = std::string(head.target());
    if (!out.target.starts_with('/') || head.count(http::field::host) > 1) return false;
    auto target = boost::urls::parse_origin_form(out.target);
    if (!target) return false;
    out.path = target->path();
    out.query = std::string(target->encoded_query());
    for (const auto& field : head) out.headers.emplace_back(field.name_string(), field.value());
    conn_.onStrand([&] {
      error_code ec;
      auto peer = stream_.socket().remote_endpoint(ec);
      if (!ec) out.remoteAddr = peer.address().to_string();
    });
    return true;
  }

  // Reads the body within the handler's cap; false when the connection failed or timed out.
  bool readBody(http::request_parser<http::string_body>& parser, HttpRequest& request,
                Clock::time_point deadline) {
    std::uint64_t cap = shared_.handler->bodyLimit(request);
    if (auto length = parser.content_length(); length && *length > cap) {
      request.bodyTooLarge = true;
      return true;
    }
    parser.body_limit(cap);
    if (equalFold(request.header("Expect"), "100-continue") && sendContinue(conn_)) return false;
    // A client that keeps a request open by sending its body slowly would hold a busy connection:
    // each byte buys it 1/bodyRate s more after the first bodyStart.
    const auto begun = Clock::now();
    const auto perByte = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
                         static_cast<Clock::rep>(std::max<std::size_t>(shared_.limits.bodyRate, 1));
    while (!parser.is_done()) {
      auto got = static_cast<Clock::rep>(parser.get().body().size());
      conn_.onStrand([&] { stream_.expires_at(std::min(deadline, begun + shared_.limits.bodyStart + perByte * got)); });
      auto [ec, n] = conn_.run([&](auto done) { http::async_read_some(stream_, buffer_, parser, done); });
      if (ec == http::error::body_limit) {
        request.bodyTooLarge = true;
        return true;
      }
      if (ec && ec != http::error::need_buffer) return false;
    }
    request.body = std::move(parser.get().body());
    return true;
  }

  // Malformed requests get a short answer; time-outs and closed connections get none.
  bool refuseUnreadable(const error_code& ec) {
    if (ec == http::error::header_limit) return refuse(431, "431 Request Header Fields Too Large");
    if (malformed(ec)) return refuse(400, "400 Bad Request");
    return false;
  }

  bool refuse(int status, std::string_view text, bool drain = true) {
    HttpResponse response;
    response.text(status, text);
    conn_.onStrand([&] { stream_.expires_never(); });
    if (write(response, false, false)) closeGracefully(drain);
    return false;
  }

  bool write(HttpResponse& response, bool headOnly, bool keep) {
    bool streamed = static_cast<bool>(response.file);
    http::response_header<> head;
    head.result(static_cast<unsigned>(response.status));
    head.version(11);
    for (const auto& [name, value] : response.headers) head.insert(name, value);
    bool bodyless = response.status == 204 || response.status == 304 || response.status < 200;
    std::uint64_t length = streamed ? static_cast<std::uint64_t>(response.fileLength) : response.body.size();

    if (headOnly || streamed || bodyless) {
      http::response<http::empty_body> msg(std::move(head));
      if (!bodyless) msg.content_length(length);
      msg.keep_alive(keep);
      if (conn_.run([&](auto done) { http::async_write(stream_, msg, done); }).first) return false;
      return headOnly || !streamed || copyFile(response.file, response.fileOffset, length);
    }
    http::response<http::string_body> msg(std::move(head));
    msg.body() = std::move(response.body);
    msg.prepare_payload();
    msg.keep_alive(keep);
    return !conn_.run([&](auto done) { http::async_write(stream_, msg, done); }).first;
  }

  // Sends `length` bytes of `file` from `offset`. False when the connection is to end: the file
  // may have shrunk since the answer promised its length, and only closing the connection tells
  // the client that the body it got is short.
  bool copyFile(const FileHandle& file, std::int64_t offset, std::uint64_t length) {
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(length, fileChunk)));
    while (length > 0) {
      auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk.size()));
      auto got = readAt(file.fd(), offset, chunk.data(), want);
      if (!got || *got == 0) return false;
      std::size_t n = *got;
      if (conn_.run([&](auto done) { asio::async_write(stream_, asio::buffer(chunk.data(), n), done); })
              .first)
        return false;
      offset += static_cast<std::int64_t>(n);
      length -= n;
    }
    return true;
  }

  // Ends the connection so that the answer arrives: closing with unread request bytes would make
  // the system reset the connection and drop what was sent.
  void closeGracefully(bool unreadInput) {
    conn_.onStrand([&] {
      error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      stream_.expires_after(drainTime);
    });
    if (unreadInput) {
      std::size_t drained = 0;
      std::vector<char> sink(16384);
      while (drained < drainLimit) {
        auto [ec, n] = conn_.run([&](auto done) { stream_.async_read_some(asio::buffer(sink), done); });
        if (ec) break;
        drained += n;
      }
    }
    conn_.onStrand([&] {
      error_code ignored;
      stream_.socket().close(ignored);
    });
  }

  Shared& shared_;
  Connection& conn_;
  beast::tcp_stream& stream_;
  beast::flat_buffer& buffer_;
};

}  // namespace

// One listening socket and the connections it accepted. Completion handlers hold it, so it
// outlives the server object until the last of them has run.
struct Listener : std::enable_shared_from_this<Listener> {
  asio::strand<asio::io_context::executor_type> strand = asio::make_strand(reactor());
  tcp::acceptor acceptor{strand};
  asio::steady_timer retry{strand};
  int port = 0;
  std::string address;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::function<void(const Error&)> onFailure;

  void acceptNext() {
    acceptor.async_accept(asio::make_strand(reactor()),
                          [self = shared_from_this()](error_code ec, tcp::socket socket) {
                            self->accepted(ec, std::move(socket));
                          });
  }

  void accepted(const error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec && temporary(ec)) {
      // Out of descriptors: the connection that waited longest for a request gives its own up,
      // so the next one in the backlog, perhaps the dashboard's, gets in soon.
      bool freed = false;
      if (outOfDescriptors(ec)) {
        std::lock_guard lk(shared->mu);
        freed = shared->evictOldestIdle(true);
      }
      retry.expires_after(freed ? acceptAfterEviction : acceptBackoff);
      retry.async_wait([self = shared_from_this()](error_code waited) {
        if (!waited) self->acceptNext();
      });
      return;
    }
    if (ec) {
      if (onFailure) onFailure(Error("accept tcp " + address + ": " + errorText(ec)));
      return;
    }
    try {
      launch(std::make_shared<Connection>(std::move(socket)));
    } catch (...) {  // no memory or no thread for it: this connection is dropped, the server goes on
    }
    acceptNext();
  }

  // Takes the connection in: at the cap (for a network peer, short of the connections kept for
  // 127.0.0.1), the oldest idle connection is cut off to make room; when none is idle the
  // newcomer is turned away.
  void launch(const ConnectionPtr& conn) {
    error_code ec;
    auto peer = conn->stream.socket().remote_endpoint(ec);
    conn->own = !ec && peer.address() == asio::ip::make_address_v4(Shared::loopbackPeer);
    {
      std::lock_guard lk(shared->mu);
      if (shared->closing) return;  // the socket closes with `conn`
      if (!shared->makeRoom(conn->own)) return;
      shared->add(conn);
    }
    readFirstHead(shared, conn);
  }

  // The first request's head is read on the reactor, and only a connection that brought one (or
  // one to refuse) gets a thread: a client that never finishes its head holds nothing but its
  // socket, and taking it in or cutting it off costs no thread.
  static void readFirstHead(const std::shared_ptr<Shared>& shared, const ConnectionPtr& conn) {
    auto parser = std::make_shared<http::request_parser<http::string_body>>();
    ConnectionServer::startParser(*parser);
    auto acceptedAt = Clock::now();
    asio::dispatch(conn->stream.get_executor(), [shared, conn, parser, acceptedAt] {
      conn->stream.expires_at(ConnectionServer::headDeadline(shared->limits, acceptedAt));
      http::async_read_header(
          conn->stream, conn->buffer, *parser,
          [shared, conn, parser, acceptedAt](error_code ec, std::size_t) {
            bool answered;
            {
              std::lock_guard lk(shared->mu);
              answered = !conn->evicted && (!ec || ConnectionServer::answersFailure(ec));
              if (answered) shared->markBusy(*conn);  // from here on the request is answered, never cut off
            }
            if (!answered) return end(*shared, conn);
            serveOnThread(shared, conn, parser, ec, acceptedAt);
          });
    });
  }

  static void serveOnThread(const std::shared_ptr<Shared>& shared, const ConnectionPtr& conn,
                            const std::shared_ptr<http::request_parser<http::string_body>>& first,
                            error_code ec, Clock::time_point acceptedAt) {
    try {
      std::thread([shared, conn, first, ec, acceptedAt] {
        ConnectionServer(*shared, *conn).serve(*first, ec, acceptedAt);
        conn->onStrand([&] { end(*shared, conn); });
      }).detach();
    } catch (...) {  // no thread for it: this connection is dropped, the server goes on
      end(*shared, conn);
    }
  }

  // Closes the connection's socket and lets it go; on the connection's strand.
  static void end(Shared& shared, const ConnectionPtr& conn) {
    error_code ignored;
    conn->stream.socket().close(ignored);
    std::lock_guard lk(shared.mu);
    shared.remove(conn);
    shared.cv.notify_all();
  }

  // Closes the listening socket on its strand and waits until that is done.
  void stopAccepting() {
    std::promise<void> closed;
    asio::post(strand, [this, &closed] {
      error_code ignored;
      acceptor.close(ignored);
      retry.cancel();
      closed.set_value();
    });
    closed.get_future().wait();
  }
};

struct HttpServer::Impl {
  std::shared_ptr<Listener> listener;
  bool stopped = false;
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() { shutdown(Clock::duration::zero()); }

Result<std::unique_ptr<HttpServer>> HttpServer::listen(const std::string& host, int port) {
  std::string address = host + ":" + std::to_string(port);
  auto failed = [&](std::string_view step, const error_code& ec) {
    return fail("listen tcp " + address + ": " + std::string(step) + ": " + errorText(ec));
  };
  error_code ec;
  auto ip = asio::ip::make_address_v4(host, ec);
  if (ec) return failed("address", ec);
  if (port < 0 || port > 65535) return failed("address", asio::error::invalid_argument);
  auto impl = std::make_unique<Impl>();
  try {
    impl->listener = std::make_shared<Listener>();
  } catch (const boost::system::system_error& err) {  // no reactor: out of descriptors or threads
    return failed("socket", err.code());
  } catch (const std::system_error& err) {
    return fail("listen tcp " + address + ": socket: " + err.what());
  }
  Listener& l = *impl->listener;
  tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  l.acceptor.open(endpoint.protocol(), ec);
  if (ec) return failed("socket", ec);
  prepareListener(static_cast<int>(l.acceptor.native_handle()));
  l.acceptor.bind(endpoint, ec);
  if (ec) return failed("bind", ec);
  l.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return failed("listen", ec);
  l.port = l.acceptor.local_endpoint().port();
  l.address = host + ":" + std::to_string(l.port);
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

int HttpServer::port() const { return impl_->listener->port; }

void HttpServer::start(std::shared_ptr<HttpHandler> handler, std::function<void(const Error&)> onFailure,
                       HttpLimits limits) {
  Listener& l = *impl_->listener;
  l.shared->handler = std::move(handler);
  l.shared->limits = limits;
  // Each connection holds one descriptor: a quarter of the process's budget at most, so that
  // downloads keep their files, sockets and pipes whatever the listeners are flooded with.
  l.shared->cap = std::max(fewestConnections, std::min(limits.connections, descriptorLimit() / 4));
  l.onFailure = std::move(onFailure);
  asio::post(l.strand, [listener = impl_->listener] { listener->acceptNext(); });
}

bool HttpServer::shutdown(Clock::duration limit) {
  if (!impl_->stopped) impl_->listener->stopAccepting();
  impl_->stopped = true;
  Shared& shared = *impl_->listener->shared;
  std::unique_lock lk(shared.mu);
  shared.closing = true;
  for (const auto& conn : shared.connections)
    if (!conn->busy) conn->cutOff();
  bool drained = shared.cv.wait_for(lk, limit, [&] { return shared.connections.empty(); });
  for (const auto& conn : shared.connections) conn->cutOff();
  return drained;
}

}  // namespace marvolin

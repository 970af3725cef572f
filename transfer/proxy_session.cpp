/*
 * Takes one client connection through its stages: start reads the head, judge refuses or accepts
 * it, connect dials on another thread, and connected resumes on the io_context with the result.
 * From there relay copies in both directions, though a forwarded request first has its answer head
 * rewritten by answerHead. Handlers hold a shared pointer to the session, so it lives while an
 * operation or the dial is pending. Once the dial has succeeded, a failure ends in close, with no
 * refusal sent.
 */
#include "transfer/proxy_session.h"

#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/socket.h"
#include "transfer/net_errors.h"
#include "transfer/proxy_response.h"

namespace marvolin {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// A tool sends its request head at once; a connection that does not is someone else's.
constexpr auto kHeadTime = std::chrono::seconds(15);
const char* const kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";

}  // namespace

ProxySession::ProxySession(ProxyRun& run, tcp::socket client)
    : run_(run), client_(std::move(client)), origin_(run.io), headTimer_(run.io) {}

void ProxySession::start() {
  headTimer_.expires_after(kHeadTime);
  // A cancelled wait also calls its handler, but with an error, so only a timer that really ran
  // out closes the session.
  headTimer_.async_wait([self = shared_from_this()](const error_code& ec) {
    if (!ec) self->close();
  });
  // The read may bring more than the head; `n` counts only up to the empty line. A buffer that
  // reaches kProxyHeadLimit without one ends in not_found, which judge answers with 431.
  asio::async_read_until(client_, asio::dynamic_buffer(inbound_, kProxyHeadLimit), "\r\n\r\n",
                         [self = shared_from_this()](const error_code& ec, std::size_t n) { self->judge(ec, n); });
}

// Can run more than once: closing the sockets makes their pending operations finish with an error,
// and those handlers call it again. Hence errors are ignored here.
void ProxySession::close() {
  closed_ = true;
  error_code ignored;
  headTimer_.cancel();
  for (Socket* s : {&client_, &origin_}) {
    s->shutdown(tcp::socket::shutdown_both, ignored);
    s->close(ignored);
  }
}

void ProxySession::judge(const error_code& ec, std::size_t headLength) {
  headTimer_.cancel();
  // The timer may have closed the session while this completion was already queued.
  if (closed_) return;
  if (ec == asio::error::not_found) return refuse({431, "Request Header Fields Too Large"});
  if (ec) return close();
  ProxyVerdict verdict = judgeProxyRequest(std::string_view(inbound_).substr(0, headLength), run_.token);
  // What stays in inbound_ came after the head, and connected sends it on to the origin.
  inbound_.erase(0, headLength);
  if (auto* refusal = std::get_if<ProxyRefusal>(&verdict)) return refuse(*refusal);
  connect(std::move(std::get<ProxyTarget>(verdict)));
}

void ProxySession::refuse(const ProxyRefusal& refusal) {
  auto answer = std::make_shared<std::string>(refusalAnswer(refusal));
  asio::async_write(client_, asio::buffer(*answer),
                    [self = shared_from_this(), answer](const error_code&, std::size_t) { self->close(); });
}

void ProxySession::connect(ProxyTarget target) {
  tunnel_ = target.tunnel;
  // The proxy's thread runs until this dial has handed its result back.
  auto work = asio::make_work_guard(run_.io);
  try {
    std::thread([self = shared_from_this(), target = std::move(target), policy = run_.policy, ctx = run_.ctx,
                 work = std::move(work)]() mutable {
      Result<Connection> dialed = dial(ctx, target.host, target.port, policy);
      asio::post(self->run_.io, [self, dialed = std::move(dialed), target = std::move(target)]() mutable {
        self->connected(std::move(dialed), target);
      });
      // The session is let go before the work guard, because its sockets and timer belong to the
      // io_context which that guard keeps running.
      self.reset();
      work.reset();
    }).detach();
  } catch (const std::system_error&) {
    // The thread could not be started, so no result will be posted.
    refuse({502, "Bad Gateway"});
  }
}

void ProxySession::connected(Result<Connection> dialed, const ProxyTarget& target) {
  if (!dialed) {
    // A name that does not resolve is the link's own fault; anything else means that no address
    // the policy admits could be reached.
    if (!ofKind(dialed.error(), ErrorKind::lookup) && !run_.ctx.stopped()) run_.refused = true;
    if (closed_) return;
    return refuse({502, "Bad Gateway"});
  }
  error_code ec;
  origin_.assign(dialed->ip.find(':') == std::string::npos ? tcp::v4() : tcp::v6(), dialed->fd, ec);
  // After a failed assign origin_ does not own the descriptor, and close() would not reach it.
  if (ec) closeSocket(dialed->fd);
  if (ec || closed_ || run_.ctx.stopped()) return close();

  auto toClient = std::make_shared<std::string>(target.tunnel ? kEstablished : "");
  // Both strings are shared with the handlers because asio does not copy the buffers, which must
  // last until the writes finish.
  auto toOrigin = std::make_shared<std::string>(target.head + inbound_);
  inbound_.clear();
  asio::async_write(client_, asio::buffer(*toClient), [self = shared_from_this(), toClient, toOrigin](
                                                          const error_code& ec, std::size_t) {
    if (ec) return self->close();
    asio::async_write(self->origin_, asio::buffer(*toOrigin), [self, toOrigin](const error_code& ec, std::size_t) {
      if (ec) return self->close();
      // Starts before the answer head is read, since the origin may need the rest of the request
      // body before it answers.
      self->relay(self->client_, self->origin_, std::make_shared<Buffer>(), false);
      if (self->tunnel_) return self->relay(self->origin_, self->client_, std::make_shared<Buffer>(), true);
      self->answerHead();
    });
  });
}

// Runs once for each head: after "100 Continue" it calls itself again, and the 200 that follows
// starts the relay.
void ProxySession::answerHead() {
  asio::async_read_until(
      origin_, asio::dynamic_buffer(answer_, kProxyHeadLimit), "\r\n\r\n",
      [self = shared_from_this()](const error_code& ec, std::size_t headLength) {
        if (ec) return self->close();
        std::string_view head = std::string_view(self->answer_).substr(0, headLength);
        auto passed = closingResponseHead(head);
        if (!passed) return self->close();
        bool interim = interimResponse(head);
        // An interim head leaves the rest in answer_, where the next read_until looks first.
        self->answer_.erase(0, headLength);
        // After the final head, what came with it is the start of the body.
        if (!interim) passed->append(std::exchange(self->answer_, {}));
        auto out = std::make_shared<std::string>(std::move(*passed));
        asio::async_write(self->client_, asio::buffer(*out), [self, out, interim](const error_code& ec, std::size_t) {
          if (ec) return self->close();
          if (interim) return self->answerHead();
          self->relay(self->origin_, self->client_, std::make_shared<Buffer>(), true);
        });
      });
}

// The next read waits for the write to finish, so a slow receiver holds back the sender and one
// buffer per direction is enough. The socket references stay valid because `self` keeps their
// owner alive.
void ProxySession::relay(Socket& from, Socket& to, std::shared_ptr<Buffer> buffer, bool fromOrigin) {
  from.async_read_some(asio::buffer(*buffer), [self = shared_from_this(), &from, &to, buffer, fromOrigin](
                                                  const error_code& ec, std::size_t n) {
    if (ec == asio::error::eof) return self->ended(to, fromOrigin);
    if (ec) return self->close();
    asio::async_write(to, asio::buffer(buffer->data(), n),
                      [self, &from, &to, buffer, fromOrigin](const error_code& ec, std::size_t) {
                        if (ec) return self->close();
                        self->relay(from, to, buffer, fromOrigin);
                      });
  });
}

void ProxySession::ended(Socket& to, bool fromOrigin) {
  // A forwarded request ends with the origin's answer: the client asks again for its next one.
  if (fromOrigin && !tunnel_) return close();
  error_code ignored;
  // Only the sending side is shut, so the opposite direction can still finish. In a tunnel open_
  // goes from 2 to 1 at the first end, and the second closes the session.
  to.shutdown(tcp::socket::shutdown_send, ignored);
  if (--open_ == 0) close();
}

}  // namespace marvolin

// One connection to the tools' proxy: its request head read and judged, the target dialed
// through the dial policy on a thread of its own (a lookup and a connection attempt block), then
// bytes relayed both ways until the connection ends. Everything but the dial happens on the
// proxy's one thread.
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <list>
#include <memory>
#include <string>

#include "base/context.h"
#include "transfer/dial.h"
#include "transfer/proxy_request.h"

namespace marvolin {

class ProxySession;

// What the sessions of one proxy share; it outlives them all (the proxy's thread ends after them).
struct ProxyRun {
  boost::asio::io_context io;
  DialPolicy policy;
  Context ctx;        // stops with the job's run; every dial runs under it
  std::string token;  // the credentials every request must carry
  std::atomic<bool> refused{false};  // a dial found no address it may reach, or none answered
  std::list<std::weak_ptr<ProxySession>> sessions;  // on the proxy's thread only
};

class ProxySession : public std::enable_shared_from_this<ProxySession> {
 public:
  ProxySession(ProxyRun& run, boost::asio::ip::tcp::socket client);
  // Reads the request head; the session then keeps itself alive through its pending operations.
  void start();
  // Ends both connections at once.
  void close();

 private:
  using Socket = boost::asio::ip::tcp::socket;
  using Buffer = std::array<char, 64 * 1024>;
  // The head is in (or the read failed): refuse it, or dial its target.
  void judge(const boost::system::error_code& ec, std::size_t headLength);
  // Answers with the refusal and closes.
  void refuse(const ProxyRefusal& refusal);
  // Dials on a thread of its own and hands the result back to the proxy's thread.
  void connect(ProxyTarget target);
  // Sends the answer to CONNECT, or the forwarded head with what followed it, then relays.
  void connected(Result<Connection> dialed, const ProxyTarget& target);
  // A forwarded request: passes the origin's answer head on with "Connection: close", then relays.
  void answerHead();
  // Copies what `from` sends to `to` until `from` ends.
  void relay(Socket& from, Socket& to, std::shared_ptr<Buffer> buffer, bool fromOrigin);
  // One direction reached its end: the other side hears no more from it.
  void ended(Socket& to, bool fromOrigin);

  ProxyRun& run_;
  Socket client_, origin_;
  boost::asio::steady_timer headTimer_;
  std::string inbound_;  // the request head and whatever came after it
  std::string answer_;   // a forwarded request: the origin's answer head and whatever came after it
  bool tunnel_ = false;
  bool closed_ = false;  // ended by close(); a dial that comes back later is dropped
  int open_ = 2;  // directions still relaying
};

}  // namespace marvolin

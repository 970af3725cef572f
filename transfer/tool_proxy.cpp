/*
 * Runs an accept loop on a thread of its own. Opening binds the loopback listener, queues the
 * first accept and only then starts the thread; after that, each accept handler queues the next
 * one, directly or after a pause. Stopping the run's context posts the shutdown to that same
 * thread, so the listener and the session list need no lock.
 */
#include "transfer/tool_proxy.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "platform/random.h"
#include "platform/socket.h"
#include "transfer/proxy_session.h"

namespace marvolin {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Connections open at once: yt-dlp's fragments and aria2c's web seeds use a few dozen at most.
constexpr std::size_t kMaxSessions = 256;
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

}  // namespace

struct ToolProxy::Impl {
  ProxyRun run;
  tcp::acceptor acceptor{run.io};
  asio::steady_timer backoff{run.io};
  std::string secret;
  int port = 0;
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](const error_code& ec, tcp::socket socket) {
      // After closeAll the aborted accept still gets here; queueing another would keep the
      // thread's loop from running out of work.
      if (!acceptor.is_open()) return;
      if (ec) {  // out of descriptors, for example: try again shortly rather than spin
        backoff.expires_after(kAcceptBackoff);
        backoff.async_wait([this](const error_code& waited) {
          if (!waited) accept();
        });
        return;
      }
      // Dropping ended sessions first makes the limit count live ones only. With 256 live, the
      // next connection is accepted and closed at once, as its socket goes out of scope.
      run.sessions.remove_if([](const auto& s) { return s.expired(); });
      if (run.sessions.size() < kMaxSessions) {
        auto session = std::make_shared<ProxySession>(run, std::move(socket));
        run.sessions.push_back(session);
        session->start();
      }
      accept();
    });
  }

  // On the proxy's thread: nothing new is accepted and every connection ends.
  void closeAll() {
    error_code ignored;
    acceptor.close(ignored);
    backoff.cancel();
    for (auto& weak : run.sessions)
      if (auto session = weak.lock()) session->close();
    run.sessions.clear();
  }
};

Result<std::unique_ptr<ToolProxy>> ToolProxy::open(const Context& ctx, const DialPolicy& policy) {
  auto impl = std::make_unique<Impl>();
  impl->run.policy = policy;
  impl->run.ctx = ctx.child();
  impl->secret = random(24);
  impl->run.token = basicToken(user, impl->secret);
  error_code ec;
  tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  impl->acceptor.open(loopback.protocol(), ec);
  if (!ec) prepareListener(static_cast<int>(impl->acceptor.native_handle()));
  if (!ec) impl->acceptor.bind(loopback, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen tcp 127.0.0.1:0: " + ec.message());
  // Binding to port 0 lets the system choose, so the real port is known only now.
  impl->port = impl->acceptor.local_endpoint(ec).port();
  impl->accept();
  Impl* raw = impl.get();
  // The raw pointer stays valid when the unique_ptr moves into the ToolProxy, since the Impl
  // itself stays where it is.
  impl->run.ctx.onStop([raw] { asio::post(raw->run.io, [raw] { raw->closeAll(); }); });
  impl->thread = std::thread([raw] {
    // An exception from a handler leaves the io_context able to run again; a normal return means
    // that no work is left.
    for (;;) {
      try {
        raw->run.io.run();
        return;
      } catch (...) {  // one failing connection must not take the others with it
      }
    }
  });
  return std::unique_ptr<ToolProxy>(new ToolProxy(std::move(impl)));
}

ToolProxy::ToolProxy(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ToolProxy::~ToolProxy() {
  // The stop must come before the join: a pending accept would otherwise keep the thread running.
  impl_->run.ctx.stop();
  impl_->thread.join();
}

std::string ToolProxy::address() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
const std::string& ToolProxy::secret() const { return impl_->secret; }
std::string ToolProxy::url() const {
  return std::string("http://") + user + ":" + impl_->secret + "@127.0.0.1:" + std::to_string(impl_->port);
}
bool ToolProxy::refused() const { return impl_->run.refused; }

}  // namespace marvolin

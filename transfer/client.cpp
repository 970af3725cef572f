#include "transfer/client.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <map>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "model/names.h"
#include "platform/system.h"
#include "transfer/curl_loop.h"
#include "transfer/curl_loops.h"
#include "transfer/host_gate.h"
#include "transfer/http3/dial_quic.h"
#include "transfer/net_errors.h"
#include "transfer/redirects.h"
#include "transfer/trusted_roots.h"

namespace marvolin {

namespace {

// A QUIC connection unused this long is not used again. Servers drop idle QUIC connections
// without a word the client would see (quic-go, in caddy among others, after 30 s): a request on
// such a connection waits its whole head wait for an answer that never comes.
constexpr long kQuicIdleSeconds = 20;

// The body of a response that came through the transfer thread.
class CurlBody : public Body {
 public:
  explicit CurlBody(std::shared_ptr<Transfer> t) : t_(std::move(t)) {}
  ~CurlBody() override { t_->abort(); }
  ReadResult view(std::size_t least) override { return t_->view(least); }
  void consume(std::size_t n) override { t_->consume(n); }
  Result<> close() override {
    t_->abort();
    return {};
  }

 private:
  std::shared_ptr<Transfer> t_;
};

constexpr std::int64_t kLargestWindow = 16777216;  // beyond this a receive window bounds nothing

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Target {
  std::string host;  // without brackets
  int port = 0;
  std::string pinHost;  // the host as libcurl names it in a resolve entry; "" for address literals
};

Result<Target> targetOf(const std::string& url) {
  auto u = boost::urls::parse_uri(url);
  if (!u) return fail("parse " + url + ": " + u.error().message());
  std::string scheme = toLower(u->scheme());
  if (scheme != "http" && scheme != "https") return fail("unsupported protocol scheme \"" + scheme + "\"");
  Target t;
  t.host = u->host_address();
  if (t.host.empty()) return fail("no host in request URL");
  t.port = u->has_port() ? u->port_number() : (scheme == "https" ? 443 : 80);
  if (u->host_type() == boost::urls::host_type::name) t.pinHost = toLower(t.host);
  return t;
}

}  // namespace

struct HttpClient::Impl {
  explicit Impl(ClientOptions o)
      : options(std::move(o)),
        gate(options.limits.hostConnections),
        loops(loopSettings(options), options.loops ? options.loops : loopCount(options.http3, std::thread::hardware_concurrency())) {}

  static LoopSettings loopSettings(const ClientOptions& o) {
    LoopSettings s;
    s.handshakeMillis = std::chrono::duration_cast<std::chrono::milliseconds>(o.limits.handshake).count();
    RootFiles roots = rootFiles(o.caFile);
    s.caFile = roots.file;
    s.caFolder = roots.withFolder;
    if (o.http3) {
      s.http3 = true;
      s.idleSeconds = kQuicIdleSeconds;
    }
    return s;
  }

  // Opens the way to `t` for one new connection: a TCP connection from the dial policy, or the
  // addresses a QUIC connection may use. Returns the socket (-1 for QUIC) and keeps the pin.
  Result<int> dialFor(const Context& ctx, const Target& t, const DialPolicy& policy);

  Result<Response> once(const Context& ctx, const OutgoingRequest& request);
  std::string pinFor(const Target& t);
  void rememberPin(const Target& t, const std::vector<std::string>& ips);

  ClientOptions options;
  HostGate gate;  // outlives the loops, whose end hands back the passes of unfinished transfers
  CurlLoops loops;
  std::mutex mu;
  std::map<std::string, std::string> pins;  // "host:port" to the resolve entry of the last dial
};

std::string HttpClient::Impl::pinFor(const Target& t) {
  std::lock_guard lk(mu);
  auto it = pins.find(t.pinHost + ":" + std::to_string(t.port));
  return it == pins.end() ? "" : it->second;
}

void HttpClient::Impl::rememberPin(const Target& t, const std::vector<std::string>& ips) {
  if (t.pinHost.empty()) return;
  std::string key = t.pinHost + ":" + std::to_string(t.port);
  std::string entry = key + ":";
  for (std::size_t i = 0; i < ips.size(); ++i) {
    const std::string& ip = ips[i];
    entry += (i ? "," : "") + (ip.find(':') != std::string::npos ? "[" + ip + "]" : ip);
  }
  std::lock_guard lk(mu);
  pins[key] = std::move(entry);
}

Result<int> HttpClient::Impl::dialFor(const Context& ctx, const Target& t, const DialPolicy& policy) {
  if (options.http3) {
    auto ips = dialQUIC(ctx, t.host, policy);
    if (!ips) return fail(ips.error());
    rememberPin(t, *ips);
    return -1;
  }
  auto conn = dial(ctx, t.host, t.port, policy);
  if (!conn) return fail(conn.error());
  rememberPin(t, {conn->ip});
  return conn->fd;
}

// One request without redirects. A connection from the cache is tried first; when libcurl needs a
// new one, the dial policy opens it and the request is handed over again with that connection.
Result<Response> HttpClient::Impl::once(const Context& ctx, const OutgoingRequest& request) {
  auto target = targetOf(request.url);
  if (!target) return fail(target.error());
  // The time limits of the request start once it has a connection of its own: a wait for room
  // beside the other requests to the host is bounded only by the request's context.
  std::string host = toLower(target->host) + ":" + std::to_string(target->port);
  auto pass = gate.enter(ctx, host);
  if (!pass) return fail(pass.error());
  std::string pin = pinFor(*target);
  // A host never dialed is dialed at once; for an address literal libcurl asks for the socket itself.
  // A request with a receive window of its own gets a TCP connection of its own, made with that
  // window; QUIC keeps its own flow control.
  DialPolicy policy = options.dial;
  if (!options.http3)
    policy.receiveBuffer = static_cast<int>(std::min<std::int64_t>(request.receiveWindow, kLargestWindow));
  bool needDial = (!target->pinHost.empty() && pin.empty()) || policy.receiveBuffer > 0;
  OutgoingRequest sent = request;
  // A QUIC connection from the cache may have been dropped by the server without a word: a
  // failure on one is tried once more on a new connection before it counts.
  auto againOnNew = [&](Transfer& t) {
    if (!options.http3 || sent.freshConnection || !t.reusedConnection()) return false;
    sent.freshConnection = true;
    needDial = true;
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    int fd = -1;
    if (needDial) {
      auto dialed = dialFor(ctx, *target, policy);
      if (!dialed) return fail(dialed.error());
      fd = *dialed;
      pin = pinFor(*target);
    }
    CurlLoop& loop = loops.pick(host);
    auto t = Transfer::create(loop, ctx, sent, fd, pin, *pass, host);
    if (needDial && options.http3) t->allowDatagrams(options.dial);
    loop.start(t);
    switch (t->awaitHead(options.limits.headWait)) {
      case Transfer::Wait::head: {
        Response r = t->head();
        r.url = request.url;
        r.body = std::make_unique<CurlBody>(std::move(t));
        return r;
      }
      case Transfer::Wait::finished:
        if (t->wantedDial()) {
          loop.forgetIdle(host);  // what it knew of idle connections there was out of date
          needDial = true;
          continue;
        }
        if (againOnNew(*t)) continue;
        return fail(t->failure());
      case Transfer::Wait::stopped:
        return fail(t->failure());
      case Transfer::Wait::timedOut:
        t->abort();
        if (againOnNew(*t)) continue;
        return fail(Error::wrap("timeout awaiting response headers", errTimedOut));
    }
  }
  return fail(options.http3 ? "Cannot reach a public download server over QUIC."
                            : "Cannot reach a public download server.");
}

HttpClient::HttpClient(ClientOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
HttpClient::~HttpClient() = default;

Result<Response> HttpClient::send(const Context& ctx, OutgoingRequest request) {
  std::vector<OutgoingRequest> via;
  for (;;) {
    auto r = impl_->once(ctx, request);
    if (!r) return r;
    std::string location = r->header("Location");
    if (!isRedirect(r->status) || location.empty()) return r;
    r->body->close();
    auto base = boost::urls::parse_uri(request.url);
    // Servers send non-ASCII and spaces in Location as they are; browsers encode them, so do we.
    std::string encoded = encodeLink(location);
    auto ref = boost::urls::parse_uri_reference(encoded);
    if (!base || !ref) return fail("bad redirect location " + location);
    boost::urls::url next;
    if (auto resolved = boost::urls::resolve(*base, *ref, next); !resolved)
      return fail("bad redirect location " + location);
    next.remove_fragment();
    OutgoingRequest hop = request;
    hop.url = std::string(next.buffer());
    // Credentials meant for one host never travel to another.
    if (!equalFold(next.host(), base->host())) {
      std::erase_if(hop.headers, [](const auto& f) {
        return equalFold(f.first, "Authorization") || equalFold(f.first, "Cookie");
      });
    }
    via.push_back(request);
    if (impl_->options.checkRedirect) {
      if (auto ok = impl_->options.checkRedirect(hop, via); !ok) return fail(ok.error());
    }
    request = std::move(hop);
  }
}

const DialPolicy& HttpClient::dialPolicy() const { return impl_->options.dial; }

ClientOptions engineClientOptions() {
  ClientOptions o;
  o.dial.allowLoopback = getEnv("MARVOLIN_ALLOW_LOOPBACK") == "1";
  o.checkRedirect = redirects;
  o.caFile = extraRootsFile();
  return o;
}

std::shared_ptr<HttpClient> makeHttpClient() { return std::make_shared<HttpClient>(engineClientOptions()); }

}  // namespace marvolin

#include "transfer/http3/quic_pool.h"

#include <curl/curl.h>

#include <boost/url/parse.hpp>

#include "base/text.h"
#include "transfer/http3/alt_svc.h"

namespace marvolin {

namespace {

using namespace std::chrono_literals;

constexpr auto kFailedMemory = 600s;
constexpr int kClients = 8;
constexpr auto kHandshake = 8s;  // bounds each QUIC connection attempt
// A QUIC path that falls silent (a network that starts dropping UDP) shows only as an answer that
// does not come. HTTP/1.1 stands behind every request here, so it is given up sooner than the
// wait a slow server gets over TCP.
constexpr auto kHeadWait = 10s;

// The parts of a request's address the pool looks at.
struct RequestHost {
  bool https = false;
  std::string host;  // host part as written, with an explicit port
  std::string port;  // the port digits; "443" when none is written
};

RequestHost hostOf(const std::string& url) {
  RequestHost o;
  auto u = boost::urls::parse_uri(url);
  if (!u) return o;
  o.https = toLower(u->scheme()) == "https";
  o.host = std::string(u->encoded_host_and_port());
  o.port = u->has_port() ? std::string(u->port()) : "443";
  return o;
}

}  // namespace

QuicPool::QuicPool(std::vector<std::shared_ptr<HttpClient>> clients, bool on)
    : clients_(std::move(clients)), on_(on) {}

bool QuicPool::usable(const OutgoingRequest& request) {
  if (!on_.load() || clients_.empty()) return false;
  RequestHost o = hostOf(request.url);
  if (!o.https) return false;
  std::lock_guard lk(mu_);
  if (!offers_.contains(o.host)) return false;
  auto failed = failed_.find(o.host);
  return failed == failed_.end() || now() - failed->second > kFailedMemory;
}

Result<Response> QuicPool::doRequest(const Context& ctx, const OutgoingRequest& request) {
  std::uint32_t n = next_.fetch_add(1) + 1;
  auto r = clients_[n % clients_.size()]->send(ctx, request);
  if (!r && !ctx.stopped()) noteFailed(request.url);
  return r;
}

void QuicPool::noteFailed(const std::string& url) {
  std::string host = hostOf(url).host;
  std::lock_guard lk(mu_);
  failed_[host] = now();
}

void QuicPool::learn(const Response& response) {
  if (response.url.empty() || response.protocol.starts_with("HTTP/3")) return;
  RequestHost o = hostOf(response.url);
  if (!o.https || !offersHttp3(response, o.port)) return;
  std::lock_guard lk(mu_);
  offers_[o.host] = true;
}

bool http3Available() { return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP3) != 0; }

std::shared_ptr<QuicPool> makeQuicPool(ClientOptions options, bool on) {
  std::vector<std::shared_ptr<HttpClient>> clients;
  options.http3 = true;
  options.limits.handshake = kHandshake;
  options.limits.headWait = kHeadWait;
  if (http3Available())
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_shared<HttpClient>(options));
  return std::make_shared<QuicPool>(std::move(clients), on);
}

}  // namespace marvolin

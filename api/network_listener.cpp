#include "api/network_listener.h"

#include <memory>
#include <thread>
#include <vector>

#include "api/handler.h"
#include "api/http_server.h"
#include "api/network_marker.h"
#include "model/sentences.h"
#include "platform/network.h"

namespace marvolin {

// The servers of the listener, one per bound address; they share one handler.
class NetworkListener {
 public:
  std::vector<std::unique_ptr<HttpServer>> servers;

  // Open connections are cut, not drained.
  void close() {
    for (auto& server : servers) server->shutdown(Clock::duration::zero());
    servers.clear();
  }
};

namespace {

Result<std::shared_ptr<NetworkListener>> listenOnEveryInterface(Engine& e) {
  auto listener = std::make_shared<NetworkListener>();
  for (const std::string& address : everyInterfaceBindAddresses()) {
    auto server = HttpServer::listen(address, e.port);
    if (!server) {
      listener->close();
      return fail(sentence::networkPortTaken);
    }
    listener->servers.push_back(std::move(*server));
  }
  std::shared_ptr<HttpHandler> marked = markEveryRequest(handler(e));
  // A failed accept leaves that address silent; the others and the loopback listener go on.
  for (auto& server : listener->servers) server->start(marked, [](const Error&) {});
  return listener;
}

}  // namespace

Result<> setNetwork(Engine& e, bool on) {
  if (on == e.pairing.open || e.port == 0) return {};
  if (on) {
    auto listener = listenOnEveryInterface(e);
    if (!listener) return fail(listener.error());
    e.pairing.network = std::move(*listener);
    e.pairing.open = true;
    return {};
  }
  e.pairing.open = false;
  e.pairing.ask.reset();
  e.pairing.code.clear();
  // Closing waits for the server threads; the caller holds the engine lock, which those need.
  std::thread([listener = std::move(e.pairing.network)] { listener->close(); }).detach();
  return {};
}

}  // namespace marvolin

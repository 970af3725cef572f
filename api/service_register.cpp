// Registration of a phone with the service: the app key when one is set, at most ten new devices
// per network address in any hour, and a device token of which only the hash is stored.

#include <algorithm>
#include <mutex>

#include "api/address_classes.h"
#include "api/service.h"
#include "api/service_steps.h"
#include "base/json_writer.h"
#include "platform/random.h"
#include "base/text.h"
#include "engine/store.h"
#include "platform/crypto.h"

namespace marvolin {

namespace {

constexpr std::int64_t windowMs = 3'600'000;
constexpr std::size_t registrationsPerWindow = 10;

}  // namespace

std::string deviceID(const std::string& token) {
  auto digest = sha256Of(token);
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Anyone who reaches the service directly could name any address in the header and register
// without limit, so it counts only when the connection comes from a proxy of our own network.
std::string networkAddress(const HttpRequest& req) {
  std::string proxied = req.header("Fly-Client-IP");
  if (!proxied.empty() && loopbackOrPrivate(req.remoteAddr)) return proxied;
  return req.remoteAddr;
}

void registerDevice(Engine& e, const HttpRequest& req, HttpResponse& res) {
  if (!e.appKey.empty() && !constantTimeEqual(req.header("X-Marvolin-App"), e.appKey))
    return res.text(401, "This app is not allowed to use this server.");
  std::string address = networkAddress(req);
  std::string token = random(24);
  std::string id = deviceID(token);

  std::lock_guard lk(e.mu);
  std::int64_t now = unixMillis(e.now());
  std::vector<std::int64_t> recent;
  if (auto it = e.registered.find(address); it != e.registered.end())
    std::copy_if(it->second.begin(), it->second.end(), std::back_inserter(recent),
                 [now](std::int64_t at) { return now - at < windowMs; });
  if (recent.size() >= registrationsPerWindow)
    return res.text(429, "Too many new devices from this network. Try again later.");
  recent.push_back(now);
  e.registered[address] = std::move(recent);
  e.state.Devices[id] = now;
  save(e);

  JsonWriter w;
  w.beginObject();
  w.key("Token");
  w.string(token);
  w.endObject();
  res.json(w.take());
}

}  // namespace marvolin

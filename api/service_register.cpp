// Registration of a phone with the service: the app key when one is set, at most ten new devices
// per network address and 300 on the whole server in any hour, and a device token of which only
// the hash is stored.

#include <algorithm>
#include <mutex>

#include "api/address_classes.h"
#include "api/service.h"
#include "api/service_steps.h"
#include "base/json_writer.h"
#include "base/text.h"
#include "engine/store.h"
#include "model/sentences.h"
#include "platform/crypto.h"
#include "platform/random.h"

namespace marvolin {

namespace {

constexpr std::int64_t windowMs = 3'600'000;
constexpr std::size_t registrationsPerWindow = 10;
// Whoever can send from many addresses is held to this many new device records an hour (a burst of
// a few hundred phones still gets in): with the records of phones unseen for 30 days swept,
// state.json holds at most some 216,000 of them (about 18 MB), and that only for a client that
// uses 30 fresh addresses every hour for a month.
constexpr std::size_t serverRegistrationsPerWindow = 300;

std::size_t recentOn(const std::vector<std::int64_t>& times, std::int64_t now) {
  return static_cast<std::size_t>(
      std::count_if(times.begin(), times.end(), [now](std::int64_t at) { return now - at < windowMs; }));
}

std::size_t recentOnServer(const Devices& devices, std::int64_t now) {
  std::size_t n = 0;
  for (const auto& [address, times] : devices.registered) n += recentOn(times, now);
  return n;
}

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
  if (!e.devices.appKey.empty() && !constantTimeEqual(req.header("X-Marvolin-App"), e.devices.appKey))
    return res.text(401, sentence::appNotAllowed);
  std::string address = networkAddress(req);
  std::string token = random(24);
  std::string id = deviceID(token);

  {
    std::lock_guard lk(e.mu);
    std::int64_t now = unixMillis(e.now());
    std::vector<std::int64_t> recent;
    if (auto it = e.devices.registered.find(address); it != e.devices.registered.end())
      std::copy_if(it->second.begin(), it->second.end(), std::back_inserter(recent),
                   [now](std::int64_t at) { return now - at < windowMs; });
    if (recent.size() >= registrationsPerWindow) return res.text(429, sentence::tooManyFromNetwork);
    if (recentOnServer(e.devices, now) >= serverRegistrationsPerWindow)
      return res.text(429, sentence::tooManyOnServer);
    recent.push_back(now);
    e.devices.registered[address] = std::move(recent);
    e.state.Devices[id] = now;
    saveChanges(e, {.devices = {id}});
  }
  // The token is handed out only once its device is on disk, so a restart never forgets it.
  // Registrations that arrive together go to disk in one write of the journal.
  awaitSaved(e);

  JsonWriter w;
  w.beginObject();
  w.key("Token");
  w.string(token);
  w.endObject();
  res.json(w.take());
}

}  // namespace marvolin

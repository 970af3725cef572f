// The routes of the phone service, for every network request in service mode.
#include <algorithm>
#include <mutex>

#include "api/file_routes.h"
#include "api/service.h"
#include "api/service_steps.h"
#include "api/state_document.h"
#include "base/json_writer.h"
#include "engine/store.h"
#include "model/sentences.h"

namespace marvolin {

namespace {

constexpr std::string_view filePrefix = "/api/file/";

void serviceHello(HttpResponse& res) {
  JsonWriter w;
  w.beginObject();
  w.key("Marvolin");
  w.boolean(true);
  w.key("Service");
  w.boolean(true);
  w.endObject();
  res.json(w.take());
}

// {"jobs": [...]}: the device's own jobs in queue order, without links, folders or owners.
void deviceState(const Engine& e, const std::string& id, HttpResponse& res) {
  JsonWriter w;
  w.beginObject();
  w.key("jobs");
  w.beginArray();
  for (const JobPtr& job : e.state.Jobs)
    if (job->Owner == id) writeShownJob(w, *job, JobView::phone);
  w.endArray();
  w.endObject();
  res.json(w.take());
}

}  // namespace

void serve(Engine& e, const HttpRequest& req, HttpResponse& res) {
  res.set("Content-Type", "application/json");
  bool fileRequest = req.method == "GET" && req.path.starts_with(filePrefix);
  if (req.method != "POST" && !fileRequest) return res.text(405, sentence::postRequired);
  if (req.path == "/api/hello") return serviceHello(res);
  if (req.path == "/api/register") return registerDevice(e, req, res);

  std::string token = req.header("X-Marvolin-Device");
  std::string id = deviceID(token);
  {
    std::lock_guard lk(e.mu);
    auto device = token.empty() ? e.state.Devices.end() : e.state.Devices.find(id);
    if (device == e.state.Devices.end()) return res.text(401, sentence::deviceNotRegistered);
    // The time a device was last seen; it reaches the disk with the next save, which is soon enough
    // for a sweep that waits 30 days.
    device->second = std::max(device->second, unixMillis(e.now()));
    if (fileRequest) return sendFile(e, req, res, id);
    if (req.path == "/api/state") return deviceState(e, id, res);
    if (req.path != "/api/do") return res.text(404, sentence::notFound);
    deviceCommand(e, id, req, res);
  }
  awaitSaved(e);  // a change is answered once it is on disk
}

}  // namespace marvolin

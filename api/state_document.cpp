#include "api/state_document.h"

#include <functional>
#include <map>
#include <string_view>
#include <type_traits>

#include "api/pairing.h"
#include "base/json_writer.h"
#include "model/records_json.h"
#include "engine/scheduler.h"
#include "media/setup.h"
#include "media/tool_options.h"
#include "media/tools.h"
#include "platform/system.h"
#include "transfer/http3/quic_pool.h"

namespace marvolin {

namespace {

constexpr std::int64_t pairedForMs = 30'000;

// Writes a job's fields without the links it carries: "URL", "Validator" and "Referer" empty,
// and for the dashboard one empty string per mirror, so the page learns how many mirrors there
// are and never the links themselves. A phone also gets "Owner" and "Dir" empty and no mirrors.
class ShownJobFields {
 public:
  ShownJobFields(JsonWriter& w, JobView view) : w_(w), fields_(w), view_(view) {}

  template <class T>
  void operator()(std::string_view name, const T& field) {
    if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      w_.key(name);
      if (view_ == JobView::phone) return w_.null();
      w_.beginArray();
      for (std::size_t i = 0; i < field.size(); ++i) w_.string("");
      w_.endArray();
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SharedString>) {
      fields_(name, hidden(name) ? std::string_view() : std::string_view(field));
    } else {
      fields_(name, field);
    }
  }

 private:
  bool hidden(std::string_view name) const {
    return name == "URL" || name == "Validator" || name == "Referer" ||
           (view_ == JobView::phone && (name == "Owner" || name == "Dir"));
  }
  JsonWriter& w_;
  FieldWriter fields_;
  JobView view_;
};

void writeJobs(JsonWriter& w, const std::vector<JobPtr>& jobs) {
  w.beginArray();
  for (const auto& job : jobs) writeShownJob(w, *job, JobView::dashboard);
  w.endArray();
}

void writePairRequest(JsonWriter& w, const Engine& e) {
  const PairRequest* ask = pending(e);
  if (!ask) return w.null();
  w.beginObject();
  w.key("ID");
  w.string(ask->ID);
  w.key("IP");
  w.string(ask->IP);
  w.key("Name");
  w.string(ask->Name);
  w.endObject();
}

void writeAddresses(JsonWriter& w, const Engine& e) {
  auto addresses = lanAddresses(e);
  if (addresses.empty()) return w.null();
  w.beginArray();
  for (const auto& a : addresses) w.string(a);
  w.endArray();
}

// The tool check, and the release of the media tool as it was last asked (the key sorts after
// every tool's name).
void writeTools(JsonWriter& w) {
  w.beginObject();
  for (const auto& [name, found] : videoTools(installed)) {
    w.key(name);
    w.boolean(found);
  }
  w.key("yt-dlpVersion");
  w.string(knownToolVersion());
  w.endObject();
}

// The setup record; while no setup runs, "manager" names the package manager a setup would use.
void writeSetup(JsonWriter& w, const Engine& e) {
  SetupState setup = e.setup ? *e.setup : SetupState{};
  if (!setup.Running) setup.Manager = packageManager(e.remote).manager;
  writeValue(w, setup);
}

// Room for the whole document, so that a large queue is written without moving it around.
std::size_t estimatedSize(const std::vector<JobPtr>& jobs) {
  std::size_t bytes = 4096;
  for (const auto& job : jobs) bytes += 768 + 64 * job->Parts.size() + job->Name.size() + job->Error.size();
  return bytes;
}

std::string portOf(const std::string& addr) {
  auto colon = addr.rfind(':');
  return colon == std::string::npos ? addr : addr.substr(colon + 1);
}

}  // namespace

void writeShownJob(JsonWriter& w, const Job& job, JobView view) {
  w.beginObject();
  describe(ShownJobFields(w, view), job);
  w.endObject();
}

std::string stateDocument(const Engine& e) {
  const State& s = e.state;
  bool paired = e.extensionSeen > 0 && unixMillis(e.now()) - e.extensionSeen < pairedForMs;
  JsonWriter w;
  w.reserve(estimatedSize(s.Jobs));
  // Each key with the writer of its value; the map puts the keys in ascending byte order.
  using Value = std::function<void()>;
  auto flag = [&w](bool b) -> Value { return [&w, b] { w.boolean(b); }; };
  auto number = [&w](std::int64_t n) -> Value { return [&w, n] { w.number(n); }; };
  auto text = [&w](std::string t) -> Value { return [&w, t = std::move(t)] { w.string(t); }; };
  const std::map<std::string_view, Value> document = {
      {"jobs", [&] { writeJobs(w, s.Jobs); }},
      {"history",
       [&] {
         w.beginArray();
         for (auto sample : e.throughput.history) w.number(sample);
         w.endArray();
       }},
      {"peak", number(e.throughput.peak)},
      {"received", number(e.throughput.received)},
      {"limit", number(s.Limit)},
      {"connections", number(s.Connections)},
      {"adaptive", flag(s.Adaptive)},
      {"rateLimit", number(s.RateLimit)},
      {"skipVerify", flag(s.SkipVerify)},
      {"autoResume", flag(s.AutoResume)},
      {"schedule", flag(s.Schedule)},
      {"from", number(s.From)},
      {"until", number(s.Until)},
      {"waiting", flag(s.Schedule && !allowed(e))},
      {"http3", flag(s.HTTP3)},
      {"http3Available", flag(e.quic && e.quic->available())},
      {"boost", flag(s.Boost)},
      {"signIn", text(s.SignIn)},
      {"lan", flag(s.LAN)},
      {"open", flag(e.pairing.open)},
      {"pairRequest", [&] { writePairRequest(w, e); }},
      {"addresses", [&] { writeAddresses(w, e); }},
      {"port", text(portOf(e.addr))},
      {"paired", flag(paired)},
      {"dir", text(e.saveDir())},
      {"home", text(e.dir)},
      {"remote", flag(e.remote)},
      {"platform", text(platformName())},
      {"warning", text(e.storageError)},
      {"tools", [&] { writeTools(w); }},
      {"setup", [&] { writeSetup(w, e); }},
  };
  w.beginObject();
  for (const auto& [key, value] : document) {
    w.key(key);
    value();
  }
  w.endObject();
  return w.take();
}

}  // namespace marvolin

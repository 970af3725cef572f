// The service keeps a phone's finished files for the phone to fetch, but not for ever: a phone job
// that ended more than 12 hours ago goes, with its work folder and its file. The record of a phone
// not seen for 30 days goes too, once it owns no job.
#include <algorithm>
#include <set>
#include <string_view>

#include "api/service.h"
#include "engine/store.h"
#include "platform/file.h"
#include "platform/path.h"

namespace marvolin {

namespace {

constexpr std::int64_t keptForMs = 43'200'000;
constexpr std::int64_t registrationWindowMs = 3'600'000;
constexpr std::int64_t deviceKeptForMs = 30LL * 86'400'000;

bool stale(const Job& job, std::int64_t now) {
  bool ended = job.Status == status::finished || job.Status == status::failed || job.Status == status::paused;
  return !job.Owner.empty() && !job.active() && ended && job.Ended > 0 && now - job.Ended > keptForMs;
}

void removeFiles(const Engine& e, const Job& job) {
  // The identifier comes from state.json: only a plain name may lead to a folder we delete.
  if (isPlainName(job.ID)) (void)removeAll(e.jobDir(job.ID));
  if (job.Status != status::finished) return;
  std::string path = e.placedPath(job);
  if (plainFileSize(path)) (void)removeFile(path);
}

// Addresses whose registrations are all older than the window count for nothing any more.
void forgetOldRegistrations(Devices& devices, std::int64_t now) {
  std::erase_if(devices.registered, [now](const auto& entry) {
    return std::all_of(entry.second.begin(), entry.second.end(),
                       [now](std::int64_t at) { return now - at >= registrationWindowMs; });
  });
}

// A phone that was not seen for 30 days, counted from the service's first sweep at the earliest:
// the time stored for it is that of its last request before the last save, and a phone may have
// been in use during a time the service was not running.
std::size_t forgetUnseenDevices(Engine& e, std::int64_t now) {
  if (e.devices.since == 0) e.devices.since = now;
  std::set<std::string_view> owners;
  for (const JobPtr& job : e.state.Jobs) owners.insert(job->Owner);
  return std::erase_if(e.state.Devices, [&](const auto& device) {
    return now - std::max(device.second, e.devices.since) > deviceKeptForMs && !owners.contains(device.first);
  });
}

}  // namespace

void sweep(Engine& e) {
  std::int64_t now = unixMillis(e.now());
  forgetOldRegistrations(e.devices, now);
  auto swept = std::erase_if(e.state.Jobs, [&](const JobPtr& job) {
    if (!stale(*job, now)) return false;
    removeFiles(e, *job);
    return true;
  });
  if (forgetUnseenDevices(e, now) + swept > 0) save(e);
}

}  // namespace marvolin

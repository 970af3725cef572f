// The service keeps a phone's finished files for the phone to fetch, but not for ever: a phone job
// that ended more than 12 hours ago goes, with its work folder and its file.
#include <algorithm>

#include "api/service.h"
#include "engine/store.h"
#include "platform/file.h"
#include "platform/path.h"

namespace marvolin {

namespace {

constexpr std::int64_t keptForMs = 43'200'000;
constexpr std::int64_t registrationWindowMs = 3'600'000;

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
void forgetOldRegistrations(Engine& e, std::int64_t now) {
  std::erase_if(e.registered, [now](const auto& entry) {
    return std::all_of(entry.second.begin(), entry.second.end(),
                       [now](std::int64_t at) { return now - at >= registrationWindowMs; });
  });
}

}  // namespace

void sweep(Engine& e) {
  std::int64_t now = unixMillis(e.now());
  forgetOldRegistrations(e, now);
  auto swept = std::erase_if(e.state.Jobs, [&](const JobPtr& job) {
    if (!stale(*job, now)) return false;
    removeFiles(e, *job);
    return true;
  });
  if (swept > 0) save(e);
}

}  // namespace marvolin

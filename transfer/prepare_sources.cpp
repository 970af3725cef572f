#include "engine/engine.h"
#include "transfer/fetch.h"
#include "transfer/sources.h"
#include "transfer/validators.h"

namespace marvolin {

void prepareSources(Engine& e, const Context& ctx, const JobPtr& job, const std::string& validator,
                    std::int64_t size) {
  std::vector<std::shared_ptr<Origin>> list;
  std::vector<std::string> mirrors;
  {
    std::lock_guard lk(e.mu);
    auto primary = std::make_shared<Origin>();
    primary->url = job->link();
    primary->tag = validator;
    primary->primary = true;
    list.push_back(primary);
    mirrors = job->Mirrors;
  }
  for (const std::string& mirror : mirrors) {
    if (ctx.stopped()) break;
    // The first byte, without "If-Range": a mirror has a validator of its own, or none.
    auto probe = fetch(e, ctx, *job, mirror, 0, 1, "");
    if (!probe) continue;  // a mirror that cannot be reached is simply not used
    bool same = matches(*probe, 0, 1, size);
    std::string tag = stamp(*probe);
    closeProbe(*probe);
    if (!same) continue;
    auto source = std::make_shared<Origin>();
    source->url = mirror;
    source->tag = tag;
    list.push_back(source);
  }
  std::lock_guard lk(e.mu);
  job->Sources = static_cast<int>(list.size());
  job->mutableRun().sources = std::move(list);
}

}  // namespace marvolin

#include "transfer/host_gate.h"

namespace marvolin {

std::shared_ptr<HostGate::Host> HostGate::join(const std::string& host) {
  std::lock_guard lk(mu_);
  auto& h = hosts_[host];
  if (!h) h = std::make_shared<Host>(perHost_);
  ++h->users;
  return h;
}

void HostGate::leave(const std::string& host, bool entered) {
  std::lock_guard lk(mu_);
  auto it = hosts_.find(host);
  if (it == hosts_.end()) return;
  if (entered) it->second->room.release();
  if (--it->second->users == 0) hosts_.erase(it);
}

Result<std::shared_ptr<HostGate::Pass>> HostGate::enter(const Context& ctx, const std::string& host) {
  auto h = join(host);
  if (!h->room.acquire(ctx)) {
    leave(host, false);
    return fail(ctx.reason());
  }
  return std::make_shared<Pass>(*this, host);
}

}  // namespace marvolin

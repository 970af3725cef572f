#include "transfer/http3/dial_quic.h"

#include "model/sentences.h"

namespace marvolin {

Result<std::vector<std::string>> dialQUIC(const Context& ctx, const std::string& host,
                                          const DialPolicy& policy) {
  auto resolved = policy.resolve(ctx, host);
  if (!resolved) return fail(resolved.error());
  std::vector<std::string> kept;
  for (const auto& a : *resolved) {
    const auto* addr = reinterpret_cast<const sockaddr*>(&a);
    if (admitted(addr, policy)) kept.push_back(addressText(addr));
  }
  if (kept.empty()) return fail(sentence::noQuicServer);
  return kept;
}

}  // namespace marvolin

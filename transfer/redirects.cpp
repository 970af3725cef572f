/*
 * Decides whether one more redirect may be followed: eight entries in `via` still pass, nine fail.
 */
#include "transfer/redirects.h"

#include "model/names.h"
#include "model/sentences.h"

namespace marvolin {

Result<> redirects(const OutgoingRequest& next, const std::vector<OutgoingRequest>& via) {
  if (via.size() > 8) return fail(sentence::tooManyRedirects);
  if (auto link = valid(next.url); !link) return fail(link.error());
  return {};
}

}  // namespace marvolin

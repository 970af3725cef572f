#include "platform/random.h"

#include "base/log.h"
#include "base/text.h"
#include "platform/crypto.h"

namespace marvolin {

std::string random(int n) {
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (n > 0 && !randomBytes(reinterpret_cast<unsigned char*>(bytes.data()), n))
    fatal("Marvolin cannot read the system's random source.");
  return hexLower(bytes);
}

bool randomBytes(unsigned char* out, int n) {
  return n <= 0 || systemRandomBytes(out, static_cast<std::size_t>(n));
}

}  // namespace marvolin

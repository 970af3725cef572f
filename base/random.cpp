#include "base/random.h"

#include <openssl/rand.h>

#include "base/log.h"
#include "base/text.h"

namespace marvolin {

std::string random(int n) {
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1)
    fatal("Marvolin cannot read the system's random source.");
  return hexLower(bytes);
}

}  // namespace marvolin

#include "base/random.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/log.h"

namespace marvolin {

std::string random(int n) {
  static constexpr char hex[] = "0123456789abcdef";
  std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
  if (n > 0 && RAND_bytes(bytes.data(), n) != 1) fatal("Marvolin cannot read the system's random source.");
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

}  // namespace marvolin

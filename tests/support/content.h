// Deterministic test data: the same bytes for the same size and seed in every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvolin::test {

// Deterministic content of `size` bytes, different for each `seed`.
inline std::string content(std::size_t size, unsigned seed = 1) {
  std::string out(size, '\0');
  std::uint32_t x = 2463534242u + seed * 7919u;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

}  // namespace marvolin::test

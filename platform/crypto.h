// The system's cryptographic random source and SHA-256.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace marvolin {

// Fills `out` with `n` bytes from the cryptographic random source; false when the source fails.
bool systemRandomBytes(unsigned char* out, std::size_t n);

// A SHA-256 digest fed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False when the system offers no SHA-256; nothing else may be called then.
  bool ready() const;
  void update(std::string_view data);
  std::array<unsigned char, 32> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The SHA-256 of `data`, as 32 bytes.
inline std::array<unsigned char, 32> sha256Of(std::string_view data) {
  Sha256 digest;
  digest.update(data);
  return digest.finish();
}

}  // namespace marvolin

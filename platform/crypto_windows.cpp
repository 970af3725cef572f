#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <climits>

#include "platform/crypto.h"

namespace marvolin {

bool systemRandomBytes(unsigned char* out, std::size_t n) {
  for (; n > 0;) {
    ULONG piece = static_cast<ULONG>(n < ULONG_MAX ? n : ULONG_MAX);
    if (BCryptGenRandom(nullptr, out, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    out += piece;
    n -= piece;
  }
  return true;
}

namespace {

// The algorithm provider, opened once for the whole process and never closed.
BCRYPT_ALG_HANDLE sha256Provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    return BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 ? h : nullptr;
  }();
  return provider;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ready = sha256Provider() && BCryptCreateHash(sha256Provider(), &hash, nullptr, 0, nullptr, 0, 0) == 0;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

bool Sha256::ready() const { return state_->ready; }

void Sha256::update(std::string_view data) {
  while (!data.empty()) {
    ULONG piece = static_cast<ULONG>(data.size() < ULONG_MAX ? data.size() : ULONG_MAX);
    BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), piece, 0);
    data.remove_prefix(piece);
  }
}

std::array<unsigned char, 32> Sha256::finish() {
  std::array<unsigned char, 32> out{};
  BCryptFinishHash(state_->hash, out.data(), static_cast<ULONG>(out.size()), 0);
  return out;
}

}  // namespace marvolin

#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace marvolin {

bool systemRandomBytes(unsigned char* out, std::size_t n) {
  for (; n > 0;) {
    int piece = static_cast<int>(n < INT_MAX ? n : INT_MAX);
    if (RAND_bytes(out, piece) != 1) return false;
    out += piece;
    n -= static_cast<std::size_t>(piece);
  }
  return true;
}

struct Sha256::State {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  bool ready = md && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1;
  ~State() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

bool Sha256::ready() const { return state_->ready; }

void Sha256::update(std::string_view data) { EVP_DigestUpdate(state_->md, data.data(), data.size()); }

std::array<unsigned char, 32> Sha256::finish() {
  std::array<unsigned char, 32> out{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->md, out.data(), &len);
  return out;
}

}  // namespace marvolin

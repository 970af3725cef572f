#include "transfer/digest.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace marvolin {

namespace {
constexpr std::size_t kPiece = 262144;
}

Result<Digest> sha256(const Context& ctx, InputFile& file) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) return fail("SHA-256 is not available.");
  std::vector<char> buf(kPiece);
  Digest d;
  for (;;) {
    if (ctx.stopped()) return fail(ctx.reason());
    auto n = file.read(buf.data(), buf.size());
    if (!n) return fail(n.error());
    if (*n == 0) break;
    EVP_DigestUpdate(md.get(), buf.data(), *n);
    d.bytes += static_cast<std::int64_t>(*n);
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(md.get(), out, &len);
  static constexpr char hex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < len; ++i) {
    d.hex += hex[out[i] >> 4];
    d.hex += hex[out[i] & 15];
  }
  return d;
}

}  // namespace marvolin

// SHA-256 of a whole file, read in 256 KiB pieces so that a stop is noticed between pieces.
#pragma once

#include <cstdint>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "transfer/input_file.h"

namespace marvolin {

struct Digest {
  std::string hex;         // 64 lowercase hexadecimal characters
  std::int64_t bytes = 0;  // bytes hashed
};

Result<Digest> sha256(const Context& ctx, InputFile& file);

class Sha256;  // platform/crypto.h

// Finishes `md`, which hashed `bytes` bytes, into their Digest.
Digest finishedDigest(Sha256& md, std::int64_t bytes);

}  // namespace marvolin

// Tokens from the operating system's cryptographic random source.
#pragma once

#include <string>

namespace marvolin {

// `n` random bytes written as 2n lowercase hexadecimal characters. Stops the process with a
// fatal error when the random source fails: no identifier or key may ever be guessable.
std::string random(int n);
// Fills `out` with `n` bytes from the cryptographic random source; false when the source fails,
// for callers that can refuse one request instead of stopping the process.
bool randomBytes(unsigned char* out, int n);

}  // namespace marvolin

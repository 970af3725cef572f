// Tokens from the operating system's cryptographic random source.
#pragma once

#include <string>

namespace marvolin {

// `n` random bytes written as 2n lowercase hexadecimal characters. Stops the process with a
// fatal error when the random source fails: no identifier or key may ever be guessable.
std::string random(int n);

}  // namespace marvolin

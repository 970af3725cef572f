// Reading files that someone else may have replaced: the work folder's own files are read only
// when they are regular files of a bounded size, so that a FIFO put in their place cannot block
// the reader and a link to an endless device cannot fill its memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace marvolin {

// Marks in the wrap chain: the path names something other than a regular file (`is(err,
// errNotRegular())`), or a file longer than the reader's limit.
const Error& errNotRegular();
const Error& errTooLarge();
// "open PATH: not a regular file", marked errNotRegular.
Error notRegularFile(const std::string& path);

// Hands the content of the regular file `path` to `piece`, a piece at a time, in order; a failing
// `piece` ends the reading with its error. Opening never waits, whatever the path names. Errors:
// the system's (errNotExist when missing), errNotRegular, errTooLarge when the file holds more
// than `maxBytes` (found before any piece is handed over when its size says so).
Result<> readRegularFileInPieces(const std::string& path, std::size_t maxBytes,
                                 const std::function<Result<>(std::string_view)>& piece);

// The whole content of the regular file `path`, with the errors above.
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace marvolin

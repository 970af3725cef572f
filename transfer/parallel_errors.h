// A failure to write the work file is the same whichever source the bytes came from, so it ends a
// segmented download at once. Such errors carry a marker of ErrorKind::workFile that keeps their
// text and their own kind unchanged.
#pragma once

#include "base/error.h"

namespace marvolin {

Error workFileFailure(const Error& err);
bool isWorkFileFailure(const Error& err);

}  // namespace marvolin

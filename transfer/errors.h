// The shared errors of the transfer engine. Each is one process-wide object of its own kind; code
// recognises them by that kind anywhere in a wrap chain (`ofKind(err, ErrorKind::stalled)`), never
// by their text.
#pragma once

#include "base/error.h"

namespace marvolin {

extern const Error errStalled;   // a response body stayed silent for its read time-out
extern const Error errNoRanges;  // the source answered a range request with the whole file
extern const Error errChanged;   // the source changed the file or ignored a byte range
extern const Error errSlow;      // a stream was much slower than the others
extern const Error errMirror;    // a mirror failed; its range moves to another source

// The error of a run that found no room, as its own failure: of ErrorKind::diskFull.
Error diskFullError();
// What the user is told of a run's failure `err`: when its chain says that the disk is full, the
// sentence above followed by the file system's own words (unless it is that sentence already);
// otherwise its own text.
std::string failureText(const Error& err);

}  // namespace marvolin

#include "transfer/errors.h"

namespace marvolin {

const Error errStalled("Source stopped sending data. Retry to resume.");
const Error errNoRanges("Source stopped serving byte ranges.");
const Error errChanged("Source changed the file or ignored a byte range. Retry to check for a new version.");
const Error errSlow("Stream was much slower than the others.");
const Error errMirror("A mirror failed. The range moves to another source.");

const char* const diskFullSentence = "Not enough disk space. Free some space and retry.";

Error diskFullError() { return Error(diskFullSentence).withKind(ErrorKind::diskFull); }

std::string failureText(const Error& err) {
  const Error* full = ofKind(err, ErrorKind::diskFull);
  if (!full) return err.text();
  if (full->text().starts_with(diskFullSentence)) return full->text();
  return std::string(diskFullSentence) + " " + full->text();
}

}  // namespace marvolin

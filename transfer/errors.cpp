#include "transfer/errors.h"

#include "model/sentences.h"

namespace marvolin {

const Error errStalled = Error(sentence::sourceStalled).withKind(ErrorKind::stalled);
const Error errNoRanges = Error(sentence::sourceNoRanges).withKind(ErrorKind::noRanges);
const Error errChanged = Error(sentence::sourceChanged).withKind(ErrorKind::changed);
const Error errSlow = Error(sentence::streamSlow).withKind(ErrorKind::slow);
const Error errMirror = Error(sentence::mirrorFailed).withKind(ErrorKind::mirror);

Error diskFullError() { return Error(sentence::diskFull).withKind(ErrorKind::diskFull); }

std::string failureText(const Error& err) {
  const Error* full = ofKind(err, ErrorKind::diskFull);
  if (!full) return err.text();
  if (full->text().starts_with(sentence::diskFull)) return full->text();
  return std::string(sentence::diskFull) + " " + full->text();
}

}  // namespace marvolin

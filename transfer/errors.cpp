#include "transfer/errors.h"

#include "model/sentences.h"

namespace marvolin {

const Error errStalled(sentence::sourceStalled);
const Error errNoRanges(sentence::sourceNoRanges);
const Error errChanged(sentence::sourceChanged);
const Error errSlow(sentence::streamSlow);
const Error errMirror(sentence::mirrorFailed);

Error diskFullError() { return Error(sentence::diskFull).withKind(ErrorKind::diskFull); }

std::string failureText(const Error& err) {
  const Error* full = ofKind(err, ErrorKind::diskFull);
  if (!full) return err.text();
  if (full->text().starts_with(sentence::diskFull)) return full->text();
  return std::string(sentence::diskFull) + " " + full->text();
}

}  // namespace marvolin

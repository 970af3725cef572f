#include "transfer/parallel_errors.h"

namespace marvolin {

namespace {
const Error& marker() {
  static const Error m = Error("The work file could not be written.").withKind(ErrorKind::workFile);
  return m;
}
}  // namespace

Error workFileFailure(const Error& err) { return Error::wrap(err.text(), marker()).withKind(err.kind()); }

bool isWorkFileFailure(const Error& err) { return ofKind(err, ErrorKind::workFile); }

}  // namespace marvolin

#include "transfer/parallel_errors.h"

namespace marvolin {

namespace {
const Error& marker() {
  static const Error m("The work file could not be written.");
  return m;
}
}  // namespace

Error workFileFailure(const Error& err) { return Error::wrap(err.text(), marker()).withKind(err.kind()); }

bool isWorkFileFailure(const Error& err) { return err.is(marker()); }

}  // namespace marvolin

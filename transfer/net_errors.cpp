#include "transfer/net_errors.h"

#include "model/sentences.h"

namespace marvolin {

const Error errLookup = Error(sentence::hostNameNotResolved).withKind(ErrorKind::lookup);
const Error errTimedOut = Error(sentence::networkTimedOut).withKind(ErrorKind::timedOut);

}  // namespace marvolin

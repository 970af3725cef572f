#include "transfer/net_errors.h"

#include "model/sentences.h"

namespace marvolin {

const Error errLookup(sentence::hostNameNotResolved);
const Error errTimedOut(sentence::networkTimedOut);

}  // namespace marvolin

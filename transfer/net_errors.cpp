#include "transfer/net_errors.h"

namespace marvolin {

const Error errLookup("The host name could not be resolved.");
const Error errTimedOut("The network operation timed out.");

}  // namespace marvolin

#include "transfer/net_errors.h"

namespace marvolin {

const Error errLookup("The host name could not be resolved.");
const Error errTimedOut("The network operation timed out.");
const char* const connectionFailed = "Connection failed. Check the URL, network or TLS certificate and retry.";

}  // namespace marvolin

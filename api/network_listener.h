// Phone access from the local network: a second listener that covers every IPv4 interface at the
// dashboard's port and marks each request it accepts as a network request.
#pragma once

#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// Switches the network listener on or off; the engine lock is held. Switching off also ends the
// pairing code on show and the waiting request. Nothing changes when the switch fails.
Result<> setNetwork(Engine& e, bool on);

}  // namespace marvolin

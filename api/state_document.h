// The state document that the dashboard reads once a second: the queue without its links, the
// throughput, the settings and the facts the dashboard shows.
#pragma once

#include <string>

#include "core/engine.h"

namespace marvolin {

// The document as compact JSON, keys sorted. Caller holds the engine lock.
std::string stateDocument(const Engine& e);

}  // namespace marvolin

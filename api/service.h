// The phone service of service mode: every phone registers itself, receives a device token and
// from then on sees and controls only the transfers it added; old phone jobs are swept away.
#pragma once

#include <string>

#include "api/http_message.h"
#include "engine/engine.h"

namespace marvolin {

// Answers one network request in service mode. Takes the engine lock itself.
void serve(Engine& e, const HttpRequest& req, HttpResponse& res);
// The identifier stored for a device token: its SHA-256 as 64 lowercase hex characters. The token
// itself is never kept.
std::string deviceID(const std::string& token);
// Removes the phone jobs, and their files, that ended more than 12 hours ago. Engine lock held.
void sweep(Engine& e);

}  // namespace marvolin

// The actions of `command` that have rules of their own, each in its own file. Every one is
// called with the engine lock held and leaves the engine as it was when it refuses.
#pragma once

#include <string_view>

#include "base/error.h"
#include "engine/engine.h"
#include "model/records.h"

namespace marvolin {

// Puts a new job for `cmd.URL` at the front of the queue (command_add.cpp).
Result<JobPtr> addJob(Engine& e, std::string_view source, const Command& cmd);
// Validates and applies the settings of `cmd` (command_settings.cpp).
Result<> applySettings(Engine& e, const Command& cmd);

}  // namespace marvolin

// The actions of `command` that have rules of their own, each in its own file. Every one is
// called with the engine lock held and leaves the engine as it was when it refuses.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/engine.h"
#include "model/records.h"

namespace marvolin {

// The refusal for an ID that names no job the caller may touch.

// Puts a new job for `cmd.URL`, owned by `actor`, at the front of the queue (command_add.cpp).
Result<JobPtr> addJob(Engine& e, std::string_view source, const Command& cmd, const std::string& actor);
// Puts a new torrent job first in the queue for the torrent file that is already in the work
// folder of `id` (engine/torrent_file.h), named after the content it names (command_add.cpp). It
// has no link: aria2c reads that file.
JobPtr addTorrentFileJob(Engine& e, std::string_view source, std::string id, std::string_view name);
// Validates and applies the settings of `cmd` (command_settings.cpp).
Result<> applySettings(Engine& e, const Command& cmd);
// Opens a finished job's file, among those `actor` may touch, with the desktop's default program
// (command_job_files.cpp).
Result<> openFinishedFile(Engine& e, const std::string& id, const std::string& actor);
// {"URL": ...}: the link a job was added with, which the state document leaves out
// (command_job_files.cpp).
Result<std::string> jobLink(const Engine& e, const std::string& id, const std::string& actor);

}  // namespace marvolin

// The engine's persistence: opening the engine from its download folder (work folder, queue,
// key, shared clients), saving the queue atomically, and checking a download folder the user
// types into the settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/engine.h"
#include "engine/state_journal.h"

namespace marvolin {

// Creates the one engine from the download folder `folder`: makes ".vorn" (0700) in it and locks
// it for the engine's life, loads and repairs the queue (engine/state_files.h), removes the work
// folders of no job, reads or creates the key. Errors are meant to end start-up.
Result<std::unique_ptr<Engine>> openEngine(const std::string& folder);

// Flushes the open output files of running jobs, then replaces state.json with the whole State
// (engine/state_files.h) and empties the journal of changes, which the new state.json holds. The
// outcome is left in e.storageError. The caller holds e.mu.
void save(Engine& e);

// Makes one change durable at the cost of what it changed: flushes the open output files of the
// jobs it touched, then queues it for the journal (engine/journal_store.h), whose writer puts it
// on disk without the engine lock. Saves the whole state instead when the journal has grown to the
// size of the state, when it cannot be written, and while the last save failed. The caller holds
// e.mu, and calls awaitSaved once it left it, before it answers for the change.
void saveChanges(Engine& e, const Changes& changes);

// Waits, without the engine lock, until the last change this thread saved is on disk. When the
// journal could not write it, saves the whole state in its place (taking the lock); false when
// that failed too.
bool awaitSaved(Engine& e);

// The periodic save while jobs run: their progress, as one change.
void saveProgress(Engine& e);

// Checks a download folder typed into the settings ("~" for the home folder, otherwise an
// absolute path): creates it and proves that files can be written there. Returns the cleaned
// path; the error's text is meant for the user.
Result<std::string> resolveFolder(std::string_view text);

}  // namespace marvolin

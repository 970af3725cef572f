// The one live object of the process. The engine lock `mu` guards every field below, and those of
// its bases, and every Job and Part reachable from `State`, except the members that say they have
// their own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "base/sync.h"
#include "engine/devices.h"
#include "engine/pairing_state.h"
#include "media/media_host.h"
#include "model/records.h"
#include "platform/path.h"

namespace marvolin {

class FolderLock;  // platform/folder_lock.h: the work folder taken by this process
class Journal;     // engine/journal.h: the changes made since state.json was written

// The fields that transfers and media see too are in TransferHost (transfer/transfer_host.h) and
// MediaHost (media/media_host.h).
struct Engine : MediaHost {
  std::string key;                         // the 48-character dashboard key
  std::string addr;                        // "127.0.0.1:" and the port
  std::int64_t extensionSeen = 0;          // when the browser extension last sent a request (Unix ms)
  std::string storageError;                // text of the last failed save; empty after a good one
  // A whole state that a save wrote but could not put in state.json's place (engine/state_files.h);
  // "" when none. It stays on disk for start-up until a later save gets through.
  std::string pendingState;
  // The changes since state.json was written (engine/journal_store.h); null while changes cannot
  // be journaled, when each one saves the whole state instead.
  std::shared_ptr<Journal> journal;
  // Counts the times `journal` was set, so that a change waiting for its entry can tell whether
  // the journal that took it is still the one in use (engine/store.cpp, `awaitSaved`).
  std::uint64_t journalTerm = 0;
  std::int64_t foldAt = 0;  // the journal's size from which the next change folds it into state.json
  std::shared_ptr<FolderLock> folderLock;  // held for the engine's life: one engine per work folder
  Mailbox shutdown;                        // a value asks the main loop to stop
  int port = 0;
  bool service = false;
  bool torrents = false;

  Pairing pairing;  // phone access from the network and pairing
  Devices devices;  // the phone service's phones in memory

  // Filled at start-up by the control API, for the commands and the tick to call with the lock held.
  std::function<Result<>(Engine&, bool on)> setNetwork;  // switches phone access from the network
  std::function<void(Engine&)> sweep;                    // clears out old phone jobs (service mode)

  // Where a finished job's file lies: its name in the job's folder, or in `dir` when it has none.
  std::string placedPath(const Job& job) const {
    return joinPath(job.Dir.empty() ? dir : job.Dir.str(), baseName(job.Name));
  }
};

}  // namespace marvolin

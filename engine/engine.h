// The one live object of the process. The engine lock `mu` guards every field below, and those of
// its bases, and every Job and Part reachable from `State`, except the members that say they have
// their own lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/sync.h"
#include "media/media_host.h"
#include "model/records.h"
#include "platform/network.h"
#include "platform/path.h"

namespace marvolin {

class NetworkListener;  // api/network_listener.h: phone access from the network
class FolderLock;       // platform/folder_lock.h: the work folder taken by this process
class Journal;          // engine/journal.h: the changes made since state.json was written

// A phone on the local network that asked to be allowed and waits for the user's answer.
struct PairRequest {
  std::string Token;    // 24 hex characters the phone presents when it polls for the answer
  std::string ID;       // 24 hex characters the dashboard shows and names in its answer
  std::string Name;     // as shown to the user, at most 40 bytes
  std::string IP;       // the phone's address
  std::int64_t at = 0;  // when it asked (Unix ms)
  std::string answer;   // "", then "allow" or "deny"
};

// The fields that transfers and media see too are in TransferHost (transfer/transfer_host.h) and
// MediaHost (media/media_host.h).
struct Engine : MediaHost {
  std::string key;       // the 48-character dashboard key
  std::string addr;      // "127.0.0.1:" and the port
  std::array<std::int64_t, 60> history{};  // bytes received in each of the last 60 s, oldest first
  std::int64_t peak = 0;                   // the largest one-second total since start
  std::int64_t extensionSeen = 0;          // when the browser extension last sent a request (Unix ms)
  std::string storageError;                // text of the last failed save; empty after a good one
  // A whole state that a save wrote but could not put in state.json's place (engine/state_files.h);
  // "" when none. It stays on disk for start-up until a later save gets through.
  std::string pendingState;
  // The changes since state.json was written (engine/journal_store.h); null while changes cannot
  // be journaled, when each one saves the whole state instead.
  std::shared_ptr<Journal> journal;
  std::int64_t foldAt = 0;  // the journal's size from which the next change folds it into state.json
  std::shared_ptr<FolderLock> folderLock;  // held for the engine's life: one engine per work folder
  Mailbox shutdown;                        // a value asks the main loop to stop
  // The addresses of the machine's interfaces, which phones are told to reach; replaceable, as
  // they differ from machine to machine.
  std::function<std::vector<std::string>()> interfaces = [] { return interfaceAddresses(); };
  int port = 0;
  bool service = false;
  bool torrents = false;
  std::string appKey;
  int sweepTick = 0;

  // Phone access from the network and pairing.
  bool open = false;                         // the network listener is up
  std::shared_ptr<NetworkListener> network;  // the network listener while it is up
  std::string pairCode;                      // the six digits on show; empty when none
  std::int64_t pairUntil = 0;                // the code is refused after this instant (Unix ms)
  int pairTries = 0;                         // wrong codes entered since the code was made
  std::optional<PairRequest> ask;            // the one request that waits for the user
  // Phone service: registration times (Unix ms) per network address, in memory only.
  std::map<std::string, std::vector<std::int64_t>> registered;
  std::int64_t devicesSince = 0;  // the service's first sweep since start: no phone counts unseen before

  // Changes that must be on disk before their caller answers (engine/store.h, `saveThrough`).
  std::uint64_t changesNoted = 0;  // engine lock
  std::mutex saveTurn;             // own lock: taken before the engine lock, never while holding it
  std::uint64_t changesSaved = 0;  // guarded by saveTurn

  // Filled at start-up by the control API, for the commands and the tick to call with the lock held.
  std::function<Result<>(Engine&, bool on)> setNetwork;  // switches phone access from the network
  std::function<void(Engine&)> sweep;                    // clears out old phone jobs (service mode)

  // Where a finished job's file lies: its name in the job's folder, or in `dir` when it has none.
  std::string placedPath(const Job& job) const {
    return joinPath(job.Dir.empty() ? dir : job.Dir.str(), baseName(job.Name));
  }
};

}  // namespace marvolin

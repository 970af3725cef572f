// The one live object of the process. The engine lock `mu` guards every field below and every Job
// and Part reachable from `State`, except the members that say they have their own lock.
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
#include "model/records.h"
#include "platform/path.h"

namespace marvolin {

class HttpClient;       // transfer/client.h: the shared HTTP/1.1 client of all downloads
class Limiter;          // transfer/limiter.h: the global speed limiter, with its own lock
class QuicPool;         // transfer/http3/quic_pool.h: the HTTP/3 clients and hosts, with their own lock
struct SetupState;      // media/setup.h: progress of the video tool setup
class NetworkListener;  // api/network_listener.h: phone access from the network
struct Capture;         // media/capture.h: one browser capture in progress
class FolderLock;       // platform/folder_lock.h: the work folder taken by this process
class Journal;          // engine/journal.h: the changes made since state.json was written

// A phone on the local network that asked to be allowed and waits for the user's answer.
struct pairRequest {
  std::string Token;    // 24 hex characters the phone presents when it polls for the answer
  std::string Name;     // as shown to the user, at most 40 bytes
  std::string IP;       // the phone's address
  std::int64_t at = 0;  // when it asked (Unix ms)
  std::string answer;   // "", then "allow" or "deny"
};

struct Engine {
  std::mutex mu;  // the engine lock

  State state;           // the persisted settings and queue ("State")
  std::string dir;       // absolute download folder given at start; parent of the work folder
  std::string key;       // the 48-character dashboard key
  std::string addr;      // "127.0.0.1:" and the port
  bool remote = false;   // started with server or service: quit and folder actions are refused
  bool closing = false;  // shutdown has begun; the scheduler starts nothing more
  std::shared_ptr<SetupState> setup;
  std::shared_ptr<HttpClient> client;
  std::array<std::int64_t, 60> history{};  // bytes received in each of the last 60 s, oldest first
  std::int64_t peak = 0;                   // the largest one-second total since start
  std::int64_t received = 0;               // bytes received by all jobs since start
  std::int64_t pairing = 0;                // when the browser extension last sent a request (Unix ms)
  std::string storageError;                // text of the last failed save; empty after a good one
  // A whole state that a save wrote but could not put in state.json's place (engine/state_files.h);
  // "" when none. It stays on disk for start-up until a later save gets through.
  std::string pendingState;
  // The changes since state.json was written (engine/journal_store.h); null while changes cannot
  // be journaled, when each one saves the whole state instead.
  std::shared_ptr<Journal> journal;
  std::int64_t foldAt = 0;  // the journal's size from which the next change folds it into state.json
  std::shared_ptr<FolderLock> folderLock;  // held for the engine's life: one engine per work folder
  WaitGroup wg;                            // the job runners that are alive
  Mailbox shutdown;                        // a value asks the main loop to stop
  Semaphore slots{64};                     // one token per open byte-range stream of any job
  std::int64_t carry = 0;                  // bytes credited by runs that ended since the last tick
  std::shared_ptr<Limiter> limit;          // own lock
  std::shared_ptr<QuicPool> quic;          // own lock
  std::function<WallClock::time_point()> now = [] { return WallClock::now(); };  // replaceable clock
  int port = 0;
  bool service = false;
  bool torrents = false;
  std::string appKey;
  std::string acting;  // device on whose behalf the current command runs; empty for the local user
  int sweepTick = 0;
  std::int64_t blocked = 0;  // until when video sites are taken to ask for proof of a real viewer (Unix ms)
  // Browser captures in progress, by capture identifier.
  std::map<std::string, std::shared_ptr<Capture>> captures;

  // Phone access from the network and pairing.
  bool open = false;                         // the network listener is up
  std::shared_ptr<NetworkListener> network;  // the network listener while it is up
  std::string pairCode;                      // the six digits on show; empty when none
  std::int64_t pairUntil = 0;                // the code is refused after this instant (Unix ms)
  int pairTries = 0;                         // wrong codes entered since the code was made
  std::optional<pairRequest> ask;            // the one request that waits for the user
  // Phone service: registration times (Unix ms) per network address, in memory only.
  std::map<std::string, std::vector<std::int64_t>> registered;

  // Filled at start-up by the control API, for the commands and the tick to call with the lock held.
  std::function<Result<>(Engine&, bool on)> setNetwork;  // switches phone access from the network
  std::function<void(Engine&)> sweep;                    // clears out old phone jobs (service mode)
  std::mutex lookupGate;       // own lock, held only to reserve the next video-site lookup
  std::int64_t lastLookup = 0;  // the latest reserved lookup slot (Unix ms); guarded by lookupGate

  // The download folder in use: State "Folder" when set, else `dir`.
  std::string saveDir() const { return state.Folder.empty() ? dir : state.Folder; }
  // The hidden work folder ".vorn" in `dir`, and one job's work folder inside it.
  std::string workDir() const { return dir + "/.vorn"; }
  std::string jobDir(const std::string& id) const { return workDir() + "/" + id; }
  // Where a finished job's file lies: its name in the job's folder, or in `dir` when it has none.
  std::string placedPath(const Job& job) const {
    return joinPath(job.Dir.empty() ? dir : job.Dir.str(), baseName(job.Name));
  }
};

}  // namespace marvolin

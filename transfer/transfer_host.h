// What every transfer of the process shares with the engine, which fills it when it opens: the
// engine lock that guards the jobs' progress, the settings, the folders, the HTTP clients, the
// speed limiter, the stream slots and the clock. Transfers see the engine only through this.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/sync.h"
#include "model/records.h"

namespace marvolin {

class HttpClient;  // transfer/client.h: the shared HTTP/1.1 client of all downloads
class Limiter;     // transfer/limiter.h: the global speed limiter, with its own lock
class QuicPool;    // transfer/http3/quic_pool.h: the HTTP/3 clients and hosts, with their own lock

struct TransferHost {
  std::mutex mu;  // the engine lock

  State state;      // the persisted settings and queue ("State")
  std::string dir;  // absolute download folder given at start; parent of the work folder
  std::shared_ptr<HttpClient> client;
  Semaphore slots{64};               // one token per open byte-range stream of any job
  std::shared_ptr<Limiter> limiter;  // own lock
  std::shared_ptr<QuicPool> quic;    // own lock
  std::function<WallClock::time_point()> now = [] { return WallClock::now(); };  // replaceable clock

  // The download folder in use: State "Folder" when set, else `dir`.
  std::string saveDir() const { return state.Folder.empty() ? dir : state.Folder; }
  // The hidden work folder ".vorn" in `dir`, and one job's work folder inside it.
  std::string workDir() const { return dir + "/.vorn"; }
  std::string jobDir(const std::string& id) const { return workDir() + "/" + id; }
};

}  // namespace marvolin

// What media shares with the engine, which fills it when it opens: the transfers' share, the
// figures of received bytes, the runners' wait group, the captures, the pacing of video-site
// lookups, the tool setup, and the hooks through which media reaches the queue. Media sees the
// engine only through this.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/sync.h"
#include "media/pacing_state.h"
#include "media/throughput.h"
#include "model/records.h"
#include "transfer/transfer_host.h"

namespace marvolin {

struct SetupState;  // media/setup.h: progress of the video tool setup
struct Capture;     // media/capture.h: one browser capture in progress

// The queue's operations that media calls, filled by the engine when it opens, and `schedule` by
// start-up, which starts the queue: until then it starts nothing. All but `removeWorkFolder` are
// called with the engine lock held.
struct QueueHooks {
  std::function<void()> schedule = [] {};            // starts queued jobs while there is room
  std::function<void()> save;                        // writes the queue to state.json
  std::function<bool(const Job&)> finishedOnDisk;    // finished, and saved as such
  std::function<void(const Job&)> removeWorkFolder;  // the job's work folder and staged copy go
};

struct MediaHost : TransferHost {
  bool remote = false;   // started with server or service: quit and folder actions are refused
  bool closing = false;  // shutdown has begun; the scheduler starts nothing more
  std::shared_ptr<SetupState> setup;
  Throughput throughput;  // the figures of received bytes
  Pacing pacing;          // the guards of video-site lookups; partly under a lock of its own
  WaitGroup wg;           // the job runners that are alive
  // Browser captures in progress, by capture identifier.
  std::map<std::string, std::shared_ptr<Capture>> captures;
  QueueHooks queue;
};

}  // namespace marvolin

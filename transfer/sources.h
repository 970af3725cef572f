// The sources of a file job's segmented run: its own link and the mirrors that serve the same file.
// Streams are shared out by measured speed; a failing mirror is dropped without failing the download.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "model/records.h"

namespace marvolin {

struct Engine;

// One source of one run. Written only under the engine lock.
struct Origin {
  std::string url;       // the address to fetch
  std::string tag;       // its own validator, sent as "If-Range"; may be empty for a mirror
  bool primary = false;  // the job's own link, never dropped
  int active = 0;        // streams on it now
  int fails = 0;         // consecutive failed streams
  bool dead = false;     // dropped for the rest of the run
  double rate = 0;       // smoothed bytes per second of one stream; 0 until measured
};

// Probes every mirror for the first byte and keeps those that serve a file of `size` bytes, after
// the job's own link. Publishes the list in the job's `sources` and `Sources`. Never fails.
void prepareSources(Engine& e, const Context& ctx, const JobPtr& job, const std::string& validator,
                    std::int64_t size);

// The source for the next stream, or none when the job has no sources (the stream then uses the
// job's link and Validator). Engine lock held; the caller raises the chosen source's `active`.
std::shared_ptr<Origin> pick(const Job& job);

// What one ended stream tells about its source: `moved` bytes written in `seconds`, its outcome and
// whether its stop context had ended. Returns the outcome the stream reports: a failed mirror's
// error becomes errMirror, so that the range moves to another source. Engine lock held.
Result<> account(Job& job, Origin& source, std::int64_t moved, double seconds, const Result<>& outcome,
                 bool stopped);

}  // namespace marvolin

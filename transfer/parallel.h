// The segmented download: several streams at once, each fetching one reserved stretch of one Part
// with its own range request and writing it at its own offset in the work file. The number of
// streams follows the tuner; failures back off and halve it; free streams take over half of the
// largest remaining work so that the end of a file is shared instead of waiting for one stream.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "model/records.h"
#include "transfer/reserve.h"

namespace marvolin {

struct TransferHost;
class OutputFile;
class SharedWorkFile;

// Streams of one Part given up for slowness or silence that are forgiven; from then on a slow
// stream on that Part counts as a failure, and its speed is no longer judged.
inline constexpr int kForgivenSlowStreams = 2;

// Moves every missing byte of the job's Parts into `file`, which already has the full size, the
// streams taking the file in `order`. Success means Done equals Size. No stream writes the file
// after this has returned.
Result<> parallel(TransferHost& e, const Context& ctx, const JobPtr& job,
                  const std::shared_ptr<OutputFile>& file, int connections, Order order = Order::spread);

// One stream: takes one of the engine's range-stream slots, chooses a source, fetches `r` from it
// and accounts for the source afterwards.
Result<> pull(TransferHost& e, const Context& ctx, const JobPtr& job, SharedWorkFile& file,
              const RequestRange& r);

// One range request for `r` from `url`, guarded by `validator`, written into `file`. Stops early
// when another stream took over the upper part of the stretch, or when the speed limit changed
// (the rest of the stretch is then left unreserved).
Result<> pullFrom(TransferHost& e, const Context& ctx, const JobPtr& job, SharedWorkFile& file,
                  const RequestRange& r, const std::string& url, const std::string& validator);

}  // namespace marvolin

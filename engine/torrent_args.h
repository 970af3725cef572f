// The command line of one aria2c run for a torrent job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvolin {

// aria2c's arguments for downloading `url` into `outDir`: seeding ends at once, one summary line
// a second in plain numbers, resuming from the data already in `outDir`, the torrent file held in
// memory, and the speed limit `rateLimit` (bytes per second; 0 adds no limit).
std::vector<std::string> aria2Arguments(const std::string& outDir, std::int64_t rateLimit,
                                        const std::string& url);

}  // namespace marvolin

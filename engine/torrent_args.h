// The command line of one aria2c run for a torrent job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvolin {

// aria2c's arguments for downloading `url` into `outDir`: seeding ends at once, one summary line
// a second in plain numbers, resuming from the data already in `outDir`, the torrent file held in
// memory, the speed limit `rateLimit` (bytes per second; 0 adds no limit), then `network` (see
// aria2NetworkArguments) before the link.
std::vector<std::string> aria2Arguments(const std::string& outDir, std::int64_t rateLimit,
                                        const std::vector<std::string>& network, const std::string& url);

// What aria2c may reach: every HTTP(S), FTP and SFTP connection (the torrent file, web seeds, HTTP
// trackers, metalinks) through a tunnel of the tools' proxy at `proxyUrl` (credentials included),
// and no looking for peers on the local network.
std::vector<std::string> aria2NetworkArguments(const std::string& proxyUrl);

// `args` of aria2Arguments with aria2c told to check the data already in its folder against the
// torrent's piece hashes first, keeping every piece that matches.
std::vector<std::string> withPieceCheck(std::vector<std::string> args);

// `url` as aria2c takes it: it knows the magnet scheme, the parameter names and the namespace of
// the exact topic only in small letters.
std::string aria2Link(const std::string& url);

}  // namespace marvolin

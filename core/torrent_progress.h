// aria2c's one-second summary lines, "[#2089b0 557056B/3145851B(17%) CN:1 SD:0 DL:523057B]", and
// what they do to a torrent job's progress.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/records.h"

namespace marvolin {

struct TorrentSummary {
  std::int64_t done = 0;   // bytes completed
  std::int64_t total = 0;  // bytes in all
  int connections = 0;     // 0 when the line names none
};

// The first summary in `line`: "[#", an identifier of letters, digits and underscores, a space,
// done bytes with an optional "B", "/", total bytes with an optional "B", an optional "(n%)" and
// an optional " CN:" with the connection count. A number too large to read counts as 0.
std::optional<TorrentSummary> parseSummary(std::string_view line);

// Takes one summary into the job (engine lock held). A total below what the job already knows is
// a line about something else (the metadata of a magnet link, a stale count) and leaves `Size`
// and `Done` alone, so neither ever shrinks. A magnet link shows "Finding peers" until its total
// passes 4 MiB, a torrent-file link "Downloading torrent" from the first line.
void applySummary(Job& job, const TorrentSummary& summary);

}  // namespace marvolin

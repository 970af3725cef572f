#include "media/fast_tracks.h"

#include <algorithm>

#include "model/names.h"
#include "media/tool_path.h"

namespace marvolin {

namespace {

bool plainFile(const MediaTrack& t) { return (t.Protocol == "https" || t.Protocol == "http") && valid(t.URL); }

}  // namespace

std::optional<TrackPlan> planTracks(const MediaInfo& info, bool ffmpeg) {
  if (info.Downloads.size() != 1) return std::nullopt;
  const MediaDownload& d = info.Downloads.front();
  TrackPlan plan{clean(lastPrintedElement(d.Filename)), d.Tracks};
  if (plan.tracks.empty()) plan.tracks.push_back(d.file);
  if (plan.tracks.size() > 2 || (plan.tracks.size() == 2 && !ffmpeg)) return std::nullopt;
  if (!std::all_of(plan.tracks.begin(), plan.tracks.end(), plainFile)) return std::nullopt;
  if (plan.name == "download") return std::nullopt;
  std::stable_partition(plan.tracks.begin(), plan.tracks.end(), [](const MediaTrack& t) { return t.audioOnly(); });
  return plan;
}

std::string trackFileName(std::size_t position, const MediaTrack& track) {
  return "track" + std::to_string(position) + "-" + clean(track.FormatID) + "." + clean(track.Ext);
}

}  // namespace marvolin

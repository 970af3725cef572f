// Which tracks of a description the fast path can fetch itself, and where each one lies in the
// job's work folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "media/media_info.h"

namespace marvolin {

struct TrackPlan {
  std::string name;                // the result's file name
  std::vector<MediaTrack> tracks;  // audio-only ones first, at most two
};

// The plan for the one download of `info`, or nothing when the fast path cannot take it: more
// than two tracks, two without ffmpeg to join them, a track that is not a plain HTTP(S) file at a
// valid link, a download without a usable name, or, where only the audio is wanted
// (`audioWanted`), a track with video in it.
std::optional<TrackPlan> planTracks(const MediaInfo& info, bool ffmpeg, bool audioWanted = false);

// "track%d-%s.%s": the track's position and its format and extension, each made a safe name.
std::string trackFileName(std::size_t position, const MediaTrack& track);

}  // namespace marvolin

// Test media made on the spot with the real ffmpeg (a few seconds of testsrc and sine), and the
// check of a result with the real ffprobe.
#pragma once

#include <string>
#include <vector>

namespace marvolin::test {

enum class Clip {
  both,       // a progressive MP4: H.264 video and AAC audio in one file
  video,      // an MP4 with the video only
  audio,      // an M4A with the audio only
  webmVideo,  // a WebM with VP9 video only
  webmAudio,  // a WebM with Opus audio only
};

// A DASH manifest with one file per track, beside it: "v.mp4" (H.264 video) and "a.m4a" (AAC audio).
extern const char* const dashManifest;

// Writes a 2-second clip of that kind to `path`; false (and a test failure) when ffmpeg fails.
bool makeClip(const std::string& path, Clip kind);
// Writes an HLS playlist `dir`/`name`.m3u8 with its segments beside it: "`name`0.ts" and "`name`1.ts".
bool makeHls(const std::string& dir, const std::string& name);
// Runs ffmpeg with these arguments after "-nostdin -y -loglevel error".
bool runFfmpeg(const std::vector<std::string>& args);
// The number of streams of `type` ("v" or "a") that ffprobe finds in `path`; -1 when it fails.
int streamCount(const std::string& path, const std::string& type);
// The duration in seconds that ffprobe gives for the whole of `path`; -1 when it fails.
double mediaDuration(const std::string& path);

}  // namespace marvolin::test

#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/context.h"
#include "platform/process.h"

namespace marvolin::test {

const char* const dashManifest = R"(<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT2S" minBufferTime="PT1S"
     profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period>
  <AdaptationSet mimeType="video/mp4">
   <Representation id="v" bandwidth="100000" codecs="avc1.64000d" width="160" height="120">
    <BaseURL>v.mp4</BaseURL><SegmentBase indexRange="0-0"/>
   </Representation>
  </AdaptationSet>
  <AdaptationSet mimeType="audio/mp4" lang="en">
   <Representation id="a" bandwidth="64000" codecs="mp4a.40.2" audioSamplingRate="44100">
    <BaseURL>a.m4a</BaseURL><SegmentBase indexRange="0-0"/>
   </Representation>
  </AdaptationSet>
 </Period>
</MPD>
)";

namespace {

const std::vector<std::string> testVideo = {"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10"};
const std::vector<std::string> testAudio = {"-f", "lavfi", "-i", "sine=duration=2"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

bool runFfmpeg(const std::vector<std::string>& args) {
  std::string output;
  auto ran = runProcess(
      Context(),
      ProcessLaunch{"ffmpeg", std::vector<std::string>{"-nostdin", "-y", "-loglevel", "error"} + args},
      [&](std::string_view line) { output.append(line).append("\n"); });
  EXPECT_TRUE(ran && ran->success()) << (ran ? output : ran.error().text());
  return ran && ran->success();
}

bool makeClip(const std::string& path, Clip kind) {
  switch (kind) {
    case Clip::both:
      return runFfmpeg(testVideo + testAudio +
                       std::vector<std::string>{"-pix_fmt", "yuv420p", "-shortest", path});
    case Clip::video:
      return runFfmpeg(testVideo + std::vector<std::string>{"-pix_fmt", "yuv420p", path});
    case Clip::audio:
      return runFfmpeg(testAudio + std::vector<std::string>{"-c:a", "aac", path});
    case Clip::webmVideo:
      return runFfmpeg(testVideo + std::vector<std::string>{"-c:v", "libvpx-vp9", "-deadline", "realtime",
                                                            "-cpu-used", "8", "-f", "webm", path});
    case Clip::webmAudio:
      return runFfmpeg(testAudio + std::vector<std::string>{"-c:a", "libopus", "-f", "webm", path});
  }
  return false;
}

bool makeHls(const std::string& dir, const std::string& name) {
  // A key frame every second, so that the playlist has one segment per second.
  return runFfmpeg(testVideo + testAudio +
                   std::vector<std::string>{"-pix_fmt", "yuv420p", "-g", "10", "-shortest", "-f", "hls",
                                            "-hls_time", "1", "-hls_segment_filename", dir + "/" + name + "%d.ts",
                                            dir + "/" + name + ".m3u8"});
}

int streamCount(const std::string& path, const std::string& type) {
  int count = 0;
  auto ran = runProcess(Context(),
                        ProcessLaunch{"ffprobe",
                                    {"-v", "error", "-select_streams", type, "-show_entries", "stream=index",
                                     "-of", "csv=p=0", path}},
                        [&](std::string_view) { ++count; });
  return ran && ran->success() ? count : -1;
}

double mediaDuration(const std::string& path) {
  std::string seconds;
  auto ran = runProcess(
      Context(),
      ProcessLaunch{"ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}},
      [&](std::string_view line) { seconds = line; });
  if (!ran || !ran->success() || seconds.empty()) return -1;
  return std::strtod(seconds.c_str(), nullptr);
}

}  // namespace marvolin::test

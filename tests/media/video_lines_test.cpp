// The pure parts of video jobs: the argument list, the progress lines, the error lines, the
// description request and the choice of tracks.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/fast_tracks.h"
#include "media/fast_video.h"
#include "media/video_args.h"
#include "media/video_failure.h"
#include "media/video_progress.h"
#include "model/sentences.h"

namespace marvolin {
namespace {

using Args = std::vector<std::string>;

// The value after `option`, or "" when the option is absent.
std::string valueOf(const Args& args, const std::string& option) {
  auto it = std::find(args.begin(), args.end(), option);
  // An option in last place has no value after it and also gives "", so the iterator is not read
  // past the end. Only the first occurrence counts, which is why repeated options are checked with
  // std::count.
  return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

TEST(VideoArgs, RowsInOrderWithTheOptionalOnes) {
  // The 64 connections asked for are capped at 16 in "-N"; the 3 in the second list pass
  // unchanged.
  Args plain = videoArguments({.connections = 64, .quality = "best", .ffmpeg = true});
  EXPECT_EQ(Args(plain.begin(), plain.begin() + 5),
            (Args{"--ignore-config", "--no-plugin-dirs", "--no-playlist", "--playlist-items", "1"}));
  EXPECT_EQ(valueOf(plain, "-N"), "16");
  EXPECT_EQ(valueOf(plain, "-o"), "%(title).130B_%(id).20B.%(ext)s");
  EXPECT_EQ(Args(plain.end() - 2, plain.end()), (Args{"-f", "bv*+ba/b"}));
  EXPECT_EQ(valueOf(plain, "--limit-rate"), "");
  EXPECT_EQ(valueOf(plain, "--js-runtimes"), "");
  EXPECT_EQ(valueOf(plain, "--proxy"), "");
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "--print"), 3);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "--abort-on-unavailable-fragments"), 1);

  Args full = videoArguments({.connections = 3, .rateLimit = 500000, .cookies = {"--cookies", "/c.txt"},
                              .nodeRuntime = true, .quality = "audio", .ffmpeg = false});
  EXPECT_EQ(valueOf(full, "-N"), "3");
  // The optional rows keep a fixed order and sit just before the format choice, which closes the
  // list. Without ffmpeg "audio" is a plain "ba", with no "-x" to extract it.
  EXPECT_EQ(Args(full.end() - 8, full.end()),
            (Args{"--limit-rate", "500000", "--cookies", "/c.txt", "--js-runtimes", "node", "-f", "ba"}));

  // A release that does not know "--no-plugin-dirs" gets the list without it.
  Args older = videoArguments({.connections = 64, .quality = "best", .ffmpeg = true, .noPluginDirs = false});
  // Index 1 is "--no-plugin-dirs", as checked at the top. Comparing the whole lists then proves
  // that nothing else depends on that switch.
  plain.erase(plain.begin() + 1);
  EXPECT_EQ(older, plain);

  // With the run's proxy every connection of the tool goes through it.
  Args proxied = videoArguments({.connections = 64, .quality = "best", .ffmpeg = true, .noPluginDirs = false,
                                 .proxy = "http://marvolin:s@127.0.0.1:9"});
  EXPECT_EQ(valueOf(proxied, "--proxy"), "http://marvolin:s@127.0.0.1:9");
  // With the option and its value taken out, the list must equal the one without a proxy, so the
  // proxy changes no other row.
  std::erase(proxied, "--proxy");
  std::erase(proxied, "http://marvolin:s@127.0.0.1:9");
  EXPECT_EQ(proxied, plain);
}

TEST(VideoArgs, FormatChoiceByQualityAndFfmpeg) {
  // In yt-dlp's format language "+" merges two tracks, "/" falls back to the next choice and "<=?"
  // also accepts an unknown height. Merging and extracting need ffmpeg, so the rows without it ask
  // only for single files, and "720" shrinks to "b[height<=?720]".
  struct Case {
    std::string quality;
    bool ffmpeg;
    Args args;
  } cases[] = {
      {"mobile", true,
       {"--merge-output-format", "mp4", "-f",
        "bv*[vcodec^=avc1][height<=1080]+ba[ext=m4a]/b[ext=mp4]/bv*[height<=1080]+ba/b"}},
      {"mobile", false, {"-f", "b[ext=mp4]/b"}},
      {"audio", true, {"-f", "ba/b", "-x"}},
      {"audio", false, {"-f", "ba"}},
      {"720", true, {"-f", "bv*[height<=?720]+ba/b[height<=?720]"}},
      {"720", false, {"-f", "b[height<=?720]"}},
      {"1080", true, {"-f", "bv*[height<=?1080]+ba/b[height<=?1080]"}},
      {"best", true, {"-f", "bv*+ba/b"}},
      {"", false, {"-f", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(formatChoice(c.quality, c.ffmpeg), c.args) << c.quality << c.ffmpeg;
}

TEST(VideoProgress, BytesAsTheToolPrintsThem) {
  // Fractions are cut, not rounded, so "1234.9" gives 1234, and exponents are read. Whatever is
  // not a whole, finite, non-negative number gives 0, as does 9223372036854775808, one more than a
  // signed 64-bit integer holds.
  struct Case {
    std::string text;
    std::int64_t bytes;
  } cases[] = {{"5000", 5000}, {"1234.9", 1234}, {"NA", 0},   {"", 0},    {"-5", 0},
               {"nan", 0},     {"inf", 0},       {"1e3", 1000}, {"12x", 0}, {"9223372036854775808", 0}};
  for (const auto& c : cases) EXPECT_EQ(mediaBytes(c.text), c.bytes) << c.text;
}

TEST(VideoProgress, PlanLinesSetTheSizeAndTrackCount) {
  Job job;
  MediaProgress one;
  one.update(job, "PLAN 5000 NA NA NA");
  EXPECT_EQ(one.trackCount, 1);
  EXPECT_EQ(job.Size, 5000);
  EXPECT_EQ(job.Phase, "Preparing media");
  MediaProgress two;
  // No total is given, so the size is the sum of the two tracks, 3000 + 2000 = 5000. The last
  // field, 251, is the format identifier that the progress lines use for the second track.
  two.update(job, "PLAN NA 3000 2000 251");
  EXPECT_EQ(two.trackCount, 2);
  EXPECT_EQ(job.Size, 5000);
  MediaProgress ignored;
  // A wrong number of fields, a longer first word or ordinary tool output must leave the count at
  // 0. One object takes all four lines, so a single one accepted by mistake would show.
  for (const char* line : {"PLAN 1 2 3", "PLANS 1 2 3 4", "PLAN", "[download] 5%"}) ignored.update(job, line);
  EXPECT_EQ(ignored.trackCount, 0);
}

TEST(VideoProgress, ProgressLinesCountPerTrackAndNameThePhase) {
  Job job;
  MediaProgress p;
  p.update(job, "PLAN NA 3000 2000 251");
  // The byte count is NA, but a finished track counts with its total, 4000, even though the plan
  // said 3000. One of two planned tracks is done, hence "Next track".
  p.update(job, "PROG NA 4000 NA 137 avc1 finished");
  EXPECT_EQ(p.perTrack["137"], 4000);
  EXPECT_EQ(job.Phase, "Next track");
  EXPECT_EQ(job.Done, 4000);
  // The codec "none" marks the audio track. Done adds up the tracks: 4000 + 1000 = 5000.
  p.update(job, "PROG 1000 2000 NA 251 none downloading");
  EXPECT_EQ(job.Phase, "Downloading audio");
  EXPECT_EQ(job.Done, 5000);
  // Both planned tracks are now finished, so merging comes next. The real totals replace the
  // planned size of 5000: 4000 + 2000 = 6000.
  p.update(job, "PROG 2000 2000 NA 251 none finished");
  EXPECT_EQ(job.Phase, "Merging tracks");
  EXPECT_EQ(job.Size, 6000);
  EXPECT_EQ(job.Done, 6000);
}

TEST(VideoProgress, ASingleFormatFollowsItsReportedTotal) {
  Job job;
  MediaProgress p;
  // A short line without an identifier is counted under "media", and without a codec it is taken
  // for video.
  p.update(job, "PROG 100 NA NA");
  EXPECT_EQ(p.perTrack["media"], 100);
  EXPECT_EQ(job.Phase, "Downloading video");
  p.update(job, "PROG 200 9000 NA 18 avc1 downloading");
  EXPECT_EQ(job.Size, 0) << "two formats reported: no single total";
  // A fresh job and tracker, since the first pair has already seen two formats. With only format
  // 18 reported, its total of 9000 can serve as the job's size.
  Job other;
  MediaProgress q;
  q.update(other, "PROG 200 9000 NA 18 avc1 downloading");
  EXPECT_EQ(other.Size, 9000);
  q.update(other, "PROG 9000 9000 NA 18 avc1 finished");
  // With a single format there is nothing to merge, so the last phase is "Processing media"
  // instead of "Merging tracks".
  EXPECT_EQ(other.Phase, "Processing media");
  EXPECT_EQ(other.Done, 9000);
}

TEST(VideoFailure, ErrorLinesInRuleOrder) {
  // The order of the rules matters where a line could fit several: "Sign in to confirm you're not
  // a bot" must give the viewer check, not the sentence about a signed-in viewer. An empty start
  // stands for a line that has no sentence of its own.
  struct Case {
    std::string line, start;
  } cases[] = {
      {"ERROR: HTTP Error 429: Too Many Requests", "The video site is limiting requests (HTTP 429)."},
      {"ERROR: unable to download video data: HTTP Error 403: Forbidden", "Video access was denied (HTTP 403)."},
      {"ERROR: [youtube] x: Sign in to confirm you're not a bot", "The video site wants proof you are a real viewer."},
      {"ERROR: could not find chrome cookies database", "Marvolin could not read that browser's sign-in."},
      {"ERROR: Failed to decrypt with DPAPI cookie", "Marvolin could not read that browser's sign-in."},
      {"ERROR: This video is private. Login required", "This video needs a signed-in viewer."},
      {"ERROR: Requested format is not available", "This video has no matching format."},
      {"ERROR: fragment 2 not found, unable to continue", "Part of this video could not be downloaded"},
      {"ERROR: [download] Got error: HTTP Error 404: File not found. Giving up after 10 retries", ""},
      {"ERROR: [Errno 28] No space left on device", "Not enough disk space."},
      {"ERROR: The read operation timed out", "The video source timed out."},
      {"ERROR: Postprocessing: ffmpeg not found", "Media processing failed."},
      {"ERROR: Unsupported URL: http://127.0.0.1/x", ""},
      // The status codes count as numbers of their own, not as digits of a port or an identifier.
      {"ERROR: Unsupported URL: http://127.0.0.1:34295/none.html", ""},
      {"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404: Not "
       "Found>) http://127.0.0.1:40312/x", ""},
      {"ERROR: [youtube] ab4031x: Video unavailable", ""},
      {"ERROR: [youtube] x: HTTP Error 403", "Video access was denied (HTTP 403)."},
      {"ERROR: 429", "The video site is limiting requests (HTTP 429)."},
  };
  for (const auto& c : cases) {
    std::string message = mediaFailure(c.line).text();
    EXPECT_EQ(message.substr(0, c.start.size()), c.start) << c.line;
    // Every text begins with an empty start, so the comparison above proves nothing for these
    // rows; here the whole message has to be empty.
    if (c.start.empty()) {
      EXPECT_EQ(message, "");
    }
  }
  EXPECT_NE(std::string(sentence::viewerProof).find("proof you are a real viewer"), std::string::npos);
  // The job runner retries on the kind, which only the viewer check carries.
  EXPECT_TRUE(ofKind(mediaFailure("ERROR: [youtube] x: Sign in to confirm you're not a bot"),
                     ErrorKind::viewerCheck));
  // A rate limit is also a refusal by the site, but it must not carry the kind that the runner
  // retries on.
  EXPECT_FALSE(ofKind(mediaFailure("ERROR: HTTP Error 429: Too Many Requests"), ErrorKind::viewerCheck));
}

TEST(FastVideo, TheDescriptionRequestDropsTheDownloadOptions) {
  // The request is derived from the full list of a real run, so the quality, cookies and proxy are
  // the same in the lookup and the download.
  Args args = videoArguments({.connections = 8, .rateLimit = 100, .cookies = {"--cookies", "/c"},
                              .quality = "720", .ffmpeg = true, .proxy = "http://marvolin:s@127.0.0.1:9"});
  Args described = descriptionArguments(args, "https://example.com/v");
  EXPECT_EQ(valueOf(described, "--proxy"), "http://marvolin:s@127.0.0.1:9") << "the lookup goes through it too";
  // These options steer or report a download, and a lookup that only prints the description has
  // none.
  for (const char* gone : {"-N", "--print", "--limit-rate", "--progress-template", "--newline", "--continue",
                           "--progress", "--no-simulate", "--no-overwrites"})
    EXPECT_EQ(std::count(described.begin(), described.end(), gone), 0) << gone;
  // "--no-color" follows directly after "--playlist-items 1", so what stood between them in the
  // full list went together with its values.
  EXPECT_EQ(Args(described.begin(), described.begin() + 6),
            (Args{"--ignore-config", "--no-plugin-dirs", "--no-playlist", "--playlist-items", "1", "--no-color"}));
  EXPECT_EQ(valueOf(described, "--cookies"), "/c");
  // The "--" ends the options, so a link that begins with a dash is not read as one.
  EXPECT_EQ(Args(described.end() - 5, described.end()),
            (Args{"-f", "bv*[height<=?720]+ba/b[height<=?720]", "--dump-single-json", "--", "https://example.com/v"}));
}

// A codec of "none" stands for a track without video. The identifier also ends the address, so
// each track gets an address of its own.
MediaTrack track(std::string id, std::string vcodec, std::string protocol = "https") {
  return MediaTrack{"https://cdn.example.com/" + id, "mp4", std::move(protocol), id, std::move(vcodec), {}};
}

// The download itself is format 18 with video, and the listed tracks are what it is made of. With
// an empty list only format 18 is left to plan with.
MediaInfo infoWith(std::vector<MediaTrack> tracks, std::string filename = "/w/My clip.mp4") {
  MediaInfo info;
  info.Downloads.push_back(MediaDownload{track("18", "avc1"), std::move(filename), std::move(tracks)});
  return info;
}

TEST(FastVideo, TrackRules) {
  // The video is listed first on purpose, to show that the plan reorders the tracks. The second
  // argument says whether ffmpeg is there to join them, and the name loses its folder.
  auto two = planTracks(infoWith({track("137", "avc1"), track("140", "none")}), true);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->name, "My clip.mp4");
  EXPECT_EQ(two->tracks[0].FormatID, "140") << "audio first";
  EXPECT_EQ(trackFileName(0, two->tracks[0]), "track0-140.mp4");
  // Without listed tracks the download itself is the one track. Nothing has to be joined, so it
  // works without ffmpeg.
  auto single = planTracks(infoWith({}), false);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->tracks.size(), 1u);
  EXPECT_EQ(single->tracks[0].FormatID, "18");

  EXPECT_FALSE(planTracks(infoWith({track("137", "avc1"), track("140", "none")}), false)) << "no ffmpeg";
  // A join takes one video and one audio track; a third track leaves the job to the media tool.
  EXPECT_FALSE(planTracks(infoWith({track("1", "avc1"), track("2", "none"), track("3", "none")}), true));
  EXPECT_FALSE(planTracks(infoWith({track("137", "avc1", "m3u8_native")}), true));
  // The track calls its protocol "https" while its address is a local file, so the address has to
  // be checked as well.
  EXPECT_FALSE(planTracks(infoWith({MediaTrack{"file:///etc/passwd", "mp4", "https", "1", "avc1", {}}}), true));
  EXPECT_FALSE(planTracks(infoWith({}, ""), true)) << "no name";
  // The third argument asks for audio only. Format 18 has video in it and would need extracting,
  // which the fast path leaves to the tool; the audio track below is accepted.
  EXPECT_FALSE(planTracks(infoWith({}), true, true)) << "audio wanted from a file with video";
  auto audio = planTracks(infoWith({track("140", "none")}), true, true);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->tracks[0].FormatID, "140");
  MediaInfo none;
  EXPECT_FALSE(planTracks(none, true));
  // The identifier and the extension both come from the site's description. A slash left in either
  // would let the track's file land outside the work folder.
  MediaTrack odd = track("../x", "avc1");
  odd.Ext = "mp4/../../y";
  EXPECT_EQ(trackFileName(1, odd).find('/'), std::string::npos);
}

}  // namespace
}  // namespace marvolin

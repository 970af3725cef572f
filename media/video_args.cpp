#include "media/video_args.h"

#include <algorithm>

namespace marvolin {

namespace {

constexpr int maxToolConnections = 16;

}  // namespace

std::vector<std::string> formatChoice(const std::string& quality, bool ffmpeg) {
  if (quality == "mobile") {
    if (!ffmpeg) return {"-f", "b[ext=mp4]/b"};
    return {"--merge-output-format", "mp4", "-f",
            "bv*[vcodec^=avc1][height<=1080]+ba[ext=m4a]/b[ext=mp4]/bv*[height<=1080]+ba/b"};
  }
  // Where the site offers no audio of its own, the audio comes out of a combined file, which
  // takes ffmpeg.
  if (quality == "audio") {
    if (!ffmpeg) return {"-f", "ba"};
    return {"-f", "ba/b", "-x"};
  }
  if (quality == "720" || quality == "1080") {
    // "<=?" keeps formats of unknown height (a plain file, a page's <video>): they are the
    // nearest match there is, where "<=" would leave no format at all.
    std::string height = "[height<=?" + quality + "]";
    return {"-f", ffmpeg ? "bv*" + height + "+ba/b" + height : "b" + height};
  }
  return {"-f", ffmpeg ? "bv*+ba/b" : "b"};
}

std::vector<std::string> videoArguments(const VideoArgsInput& in) {
  std::vector<std::string> args = {"--ignore-config"};
  // Plugins from the user's folders stay out of our runs wherever the tool can be told so.
  if (in.noPluginDirs) args.push_back("--no-plugin-dirs");
  args.insert(args.end(), {
      "--no-playlist", "--playlist-items", "1", "--no-simulate",
      "--continue", "--no-overwrites", "--no-color", "--newline", "--progress", "--no-warnings",
      "--restrict-filenames", "--trim-filenames", "160", "--socket-timeout", "25",
      "-N", std::to_string(std::min(in.connections, maxToolConnections)),
      "-o", "%(title).130B_%(id).20B.%(ext)s",
      "--progress-template",
      "download:PROG %(progress.downloaded_bytes)s %(progress.total_bytes)s %(progress.total_bytes_estimate)s "
      "%(info.format_id)s %(info.vcodec)s %(progress.status)s",
      "--print",
      "before_dl:PLAN %(filesize,filesize_approx)s %(requested_formats.0.filesize,requested_formats.0.filesize_approx)s "
      "%(requested_formats.1.filesize,requested_formats.1.filesize_approx)s %(requested_formats.1.format_id)s",
      "--print", "before_dl:NAME %(filename)s",
      "--print", "after_move:FILE %(filepath)s"});
  // A piece of a playlist that cannot be fetched fails the run: skipped, as the tool would by
  // default, it leaves a shorter video that passes for a complete one.
  args.push_back("--abort-on-unavailable-fragments");
  // Every connection of the tool, and of the ffmpeg it starts, goes through the engine's proxy.
  if (!in.proxy.empty()) args.insert(args.end(), {"--proxy", in.proxy});
  if (in.rateLimit > 0) args.insert(args.end(), {"--limit-rate", std::to_string(in.rateLimit)});
  args.insert(args.end(), in.cookies.begin(), in.cookies.end());
  if (in.nodeRuntime) args.insert(args.end(), {"--js-runtimes", "node"});
  auto format = formatChoice(in.quality, in.ffmpeg);
  args.insert(args.end(), format.begin(), format.end());
  return args;
}

}  // namespace marvolin

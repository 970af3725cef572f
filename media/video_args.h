// The media tool's argument list of a video run: fixed options, our own progress and print
// templates, the speed limit, cookies, script runtime and the format choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvolin {

// What the list depends on, gathered at the start of a run.
struct VideoArgsInput {
  int connections = 1;           // the run's connection limit; the tool gets at most 16
  std::int64_t rateLimit = 0;    // bytes per second; 0 is unlimited
  std::vector<std::string> cookies;  // the cookie options already chosen (see SessionCookies)
  bool nodeRuntime = false;      // tell the tool to run site scripts with Node.js
  std::string quality;           // the job's "Quality"
  bool ffmpeg = false;           // ffmpeg is installed, so separate tracks can be joined
  bool noPluginDirs = true;      // the tool takes "--no-plugin-dirs" (older releases refuse it)
  std::string proxy;             // the tools' proxy with its credentials; "" for none
};

// The list without the link or description at its end, which the caller appends.
std::vector<std::string> videoArguments(const VideoArgsInput& in);

// The format options for a quality choice.
std::vector<std::string> formatChoice(const std::string& quality, bool ffmpeg);

}  // namespace marvolin

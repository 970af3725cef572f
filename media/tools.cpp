#include "media/tools.h"

#include "platform/file.h"
#include "platform/programs.h"

namespace marvolin {

bool installed(const std::string& name) { return !findProgram(name).empty(); }

bool fileExists(const std::string& path) { return plainFileSize(path).has_value(); }

std::map<std::string, bool> videoTools(const std::function<bool(const std::string&)>& has) {
  std::map<std::string, bool> tools;
  for (const char* name : {"yt-dlp", "ffmpeg", "ffprobe", "deno"}) tools[name] = has(name);
  tools["runtime"] = tools["deno"] || has("node");
  tools["aria2"] = has("aria2c");
  return tools;
}

}  // namespace marvolin

// The external media tools as the engine sees them: whether each is on the search path now.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace marvolin {

// The program `name` is found on the search path now. Looked up afresh on every call.
bool installed(const std::string& name);
// `path` exists and is a regular file (not a folder, link, device, pipe or socket).
bool fileExists(const std::string& path);

// The tool check behind the dashboard's "tools": "yt-dlp", "ffmpeg", "ffprobe", "deno", "runtime"
// (Deno, else Node.js) and "aria2" (the BitTorrent client aria2c), each looked up through `has`.
std::map<std::string, bool> videoTools(const std::function<bool(const std::string&)>& has);

}  // namespace marvolin

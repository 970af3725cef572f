#include "media/tool_options.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/process.h"
#include "platform/programs.h"

namespace marvolin {

namespace {

std::mutex askedMu;
std::map<std::string, ToolOptions>& asked() {  // program path -> what it offers; guarded by askedMu
  static std::map<std::string, ToolOptions> answers;
  return answers;
}

}  // namespace

ToolOptions offeredOptions(const Context& ctx) {
  std::string path = findProgram("yt-dlp");
  if (path.empty()) return {};
  {
    std::lock_guard lk(askedMu);
    if (auto it = asked().find(path); it != asked().end()) return it->second;
  }
  ToolOptions offered{.jsRuntimes = false, .noPluginDirs = false};
  auto ran = runProcess(ctx, ProcessLaunch{path, {"--help"}}, [&](std::string_view line) {
    if (line.find("--js-runtimes") != std::string_view::npos) offered.jsRuntimes = true;
    if (line.find("--no-plugin-dirs") != std::string_view::npos) offered.noPluginDirs = true;
  });
  if (!ran || !ran->success() || ctx.stopped()) return {};  // not asked to the end: ask again next time
  std::lock_guard lk(askedMu);
  asked()[path] = offered;
  return offered;
}

}  // namespace marvolin

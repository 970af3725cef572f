#include "media/tool_options.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/process.h"
#include "platform/programs.h"

namespace marvolin {

namespace {

std::mutex askedMu;
std::map<std::string, bool>& asked() {  // program path -> offers the option; guarded by askedMu
  static std::map<std::string, bool> answers;
  return answers;
}

}  // namespace

bool offersJsRuntimes(const Context& ctx) {
  std::string path = findProgram("yt-dlp");
  if (path.empty()) return false;
  {
    std::lock_guard lk(askedMu);
    if (auto it = asked().find(path); it != asked().end()) return it->second;
  }
  bool offered = false;
  auto ran = runProcess(ctx, ProcessSpec{path, {"--help"}}, [&](std::string_view line) {
    if (line.find("--js-runtimes") != std::string_view::npos) offered = true;
  });
  if (!ran || ctx.stopped()) return false;  // not asked to the end: ask again next time
  std::lock_guard lk(askedMu);
  asked()[path] = offered;
  return offered;
}

}  // namespace marvolin
